#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fileio {

// The path that names standard output where a file is written whole.
inline constexpr std::string_view kStandardOutput = "-";

// Makes path (the system's bytes, whatever their encoding) hold bytes, the one
// way every file the program writes whole (a picture) is written, as shell
// redirection and cp treat what they are given:
// - links are resolved by the kernel, as open(2) resolves them, so that its
//   protections hold: a link's target is written, a dangling link's target
//   is created;
// - a FIFO or a character device is written into as it is, never replaced; a
//   FIFO that nobody reads is refused rather than waited for;
// - a folder, a block device (a disk) and a socket are refused;
// - a regular file is written only where the user may open it for writing.
//   It is replaced through a new file beside it, renamed over it once the
//   bytes are all there, so that a failure leaves it as it was; the new file
//   keeps its mode and group. A file with other names (hard links) or of
//   another owner, or one in a folder that takes no new file, is rewritten in
//   place instead, so that those stay as they are;
// - a file that a HeldFile holds is refused, and left as it is.
// "-" is standard output. Returns "" once path holds bytes, or why it does
// not, to follow "cannot write PATH: ".
std::string WriteWholeFile(const std::string& path, std::string_view bytes);

// Why WriteWholeFile could not write path, said as it would say it, or ""
// when it could: told before anything of a run is opened, leaving nothing
// behind. A regular file is opened for writing and closed again, so that the
// kernel checks access as it will for the write; a FIFO or a device is not
// opened, since its reader or driver would take that for the write. A file
// to be created needs a folder in which a new entry can be made.
std::string CheckWholeFile(const std::string& path);

// Why no new entry can be made in folder, tried by making one and removing it
// again: a mode that allows it is not enough, as root may write where nothing
// can be created (/proc, /sys). Empty when one can.
std::string NewEntryRefused(const std::string& folder);

// Whether path names this process's standard output: "-", or a path such as
// /dev/stdout that leads to the same file.
bool IsStandardOutput(const std::string& path);

// Keeps WriteWholeFile off a file that the run writes in another way, such as
// a record, for as long as it lives.
class HeldFile {
 public:
  // Holds the file open as fd; what names it in the refusal ("this run's
  // record trace:/tmp/run.txt").
  HeldFile(int fd, std::string what);
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&&) = delete;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

 private:
  std::uint64_t id_ = 0;  // 0: holds nothing, once moved from
};

}  // namespace fileio
