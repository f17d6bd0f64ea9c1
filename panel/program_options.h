#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <string>

namespace panel {

struct CommandLine;

// The runs a command line can ask for, as a set of bits; an option that asks
// for one makes it the run, the earlier bit winning over the later.
enum ProgramRun : unsigned {
  kReplayRun = 1U << 0U,
  kSendRun = 1U << 1U,
  kListPortsRun = 1U << 2U,
  kDoRun = 1U << 3U,
  kPanelRun = 1U << 4U,  // asked for by no option: the panel's window
};

// One option of the program: how it is written, what the help says of it,
// which runs it goes with and what its value sets.
struct ProgramOption {
  QStringList names{};    // "h", "help": a one-letter name first, the long name last
  QString valueName{};    // "FILE"; empty for a switch
  QString description{};  // for the help
  unsigned goesWith = 0;  // the ProgramRuns it goes with
  unsigned asks = 0;      // the ProgramRun it asks for; 0 for none
  // For an option that asks for a run, what its run does, as refusals of
  // options that do not go with it say: "drives the panel already running".
  QString doing{};
  bool repeats = false;     // may be given more than once, the values all read
  bool takesEmpty = false;  // an empty value means something
  bool hidden = false;      // for other programs (the shell's completion), left out of the help
  // Reads a value (each byte one Latin-1 character) into command; the
  // complaint when it cannot be used. A switch's is called with none; null
  // for a switch that sets nothing.
  std::optional<QString> (*read)(const QString& value, CommandLine& command) = nullptr;

  [[nodiscard]] const QString& Name() const { return names.back(); }
  // "--port SETTING", as the usage line shows it.
  [[nodiscard]] QString Synopsis() const;
};

// Every option, in the order the help lists them.
std::span<const ProgramOption> ProgramOptions();

// A value of the command line, where each byte is one Latin-1 character, as
// the system's bytes again, as text to show, or as text a message echoes, its
// control characters escaped.
std::string ArgumentBytes(const QString& value);
QString ShownArgument(const QString& value);
QString EchoedArgument(const QString& value);

}  // namespace panel
