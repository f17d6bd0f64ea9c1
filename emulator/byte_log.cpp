/*
 * Names log entries as text, and keeps ByteLog's ring of the last 64 entries, folding an event
 * equal to the newest entry into its count.
 */
#include "emulator/byte_log.h"

#include <cstdio>

namespace emulator {

const char* KindName(LogEntry::Kind kind) {
  switch (kind) {
    case LogEntry::Kind::kCommand:
      return "command";
    case LogEntry::Kind::kData:
      return "data";
    case LogEntry::Kind::kUnselected:
      return "unselected";
    case LogEntry::Kind::kReset:
      return "reset";
    case LogEntry::Kind::kDroppedBits:
      return "dropped";
  }
  // A Kind value outside the listed five gets an empty name.
  return "";
}

std::string Describe(const LogEntry& entry, Charset charset) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", entry.value);
  std::string text = KindName(entry.kind);
  switch (entry.kind) {
    case LogEntry::Kind::kCommand:
      text += std::string(" ") + hex + " " + Describe(MeaningOf(entry.value, entry.set));
      break;
    case LogEntry::Kind::kData:
    case LogEntry::Kind::kUnselected:
      text += std::string(" ") + hex;
      break;
    case LogEntry::Kind::kReset:
      break;
    case LogEntry::Kind::kDroppedBits:
      // Here value is a count written in decimal: 1 gives "dropped 1 bit", 3 gives "dropped 3
      // bits".
      text += " " + std::to_string(entry.value) + (entry.value == 1 ? " bit" : " bits");
      break;
  }
  if (entry.count > 1) {
    text += (charset == Charset::kUtf8 ? " \u00D7 " : " x ") + std::to_string(entry.count);
  }
  return text;
}

void ByteLog::Add(const LogPlace& place, LogEntry::Kind kind, std::uint8_t value, CommandSet set) {
  if (size_ != 0) {
    LogEntry& newest = entries_[newest_];
    // Place is not compared, so a folded run keeps the place of its first event.
    if (newest.kind == kind && newest.value == value && newest.set == set) {
      ++newest.count;
      return;
    }
    // The newest entry is closed before the slot moves on; once 64 are held, the move overwrites
    // the oldest.
    if (closed_) closed_(newest);
    newest_ = (newest_ + 1) % kCapacity;
  }
  entries_[newest_] = {kind, value, set, 1, place};
  if (size_ < kCapacity) ++size_;
}

}  // namespace emulator
