#pragma once

// How the running panel is reached on the session bus; the same names are in
// data/org.lcdpanel.lcdpanel.Panel.xml.

namespace panel {

inline constexpr char kBusService[] = "org.lcdpanel.lcdpanel";
inline constexpr char kBusPath[] = "/org/lcdpanel/lcdpanel";
inline constexpr char kBusInterface[] = "org.lcdpanel.lcdpanel.Panel";

// The errors a call can end with, under org.lcdpanel.lcdpanel.Error.
inline constexpr char kBusUsageError[] = "org.lcdpanel.lcdpanel.Error.UsageError";
inline constexpr char kBusBadPicture[] = "org.lcdpanel.lcdpanel.Error.BadPicture";
inline constexpr char kBusCannotSave[] = "org.lcdpanel.lcdpanel.Error.CannotSave";
inline constexpr char kBusWritesLost[] = "org.lcdpanel.lcdpanel.Error.WritesLost";
inline constexpr char kBusBadPort[] = "org.lcdpanel.lcdpanel.Error.BadPort";
// An exit signal ended the panel part-way through a Do.
inline constexpr char kBusStopped[] = "org.lcdpanel.lcdpanel.Error.Stopped";

}  // namespace panel
