/*
 * Checks the files that the run writes whole before any of them is opened. WholeFileOutputs
 * gathers the --png, --png-end and --gif paths in that order. RefusedOutput walks them and checks
 * each against the recording that --replay plays and every output before it, then against the
 * --frames folder, then asks fileio whether it can be written there; the first refusal ends the
 * walk. SameFile decides when two paths name one file: by device and inode where either exists, by
 * the resolved path where neither does yet.
 */
#include "panel/output_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "emulator/frame_folder.h"
#include "fileio/whole_file.h"
#include "portio/port_setting.h"

namespace panel {
namespace {

namespace fs = std::filesystem;

// Where path leads: a dangling link followed to its target, made absolute
// and resolved as far as it exists.
fs::path Resolved(const std::string& path) {
  std::error_code error;
  fs::path leads(path);
  // weakly_canonical on a dangling link would stop at the link itself, so the target is followed
  // by hand, a relative one from the link's folder; two links to one target that does not exist
  // yet then compare equal.
  if (fs::is_symlink(fs::symlink_status(leads, error)) && !fs::exists(leads, error)) {
    const fs::path target = fs::read_symlink(leads, error);
    if (!error) leads = target.is_absolute() ? target : leads.parent_path() / target;
  }
  const fs::path absolute = fs::absolute(leads, error).lexically_normal();
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  // error is left by the last call, weakly_canonical; where it fails, the lexically normal
  // absolute path stands in.
  return error ? absolute : resolved;
}

// Whether a and b name one file: the same file where both exist, the same
// place where neither does yet.
bool SameFile(const std::string& a, const std::string& b) {
  // Standard output has no file to stat: it matches only a path that fileio counts as standard
  // output.
  if (a == fileio::kStandardOutput) return fileio::IsStandardOutput(b);
  if (b == fileio::kStandardOutput) return fileio::IsStandardOutput(a);
  struct stat x {};
  struct stat y {};
  const bool aExists = ::stat(a.c_str(), &x) == 0;
  const bool bExists = ::stat(b.c_str(), &y) == 0;
  // Where only one exists they cannot be one file; where both do, device and inode match hard
  // links and other spellings of the same path.
  if (aExists || bExists) return aExists && bExists && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
  // Neither exists: they are one file if they would be created in the same place.
  return Resolved(a) == Resolved(b);
}

}  // namespace

std::vector<portio::WholeFileOutput> WholeFileOutputs(const replay::HeadlessOutputs& outputs) {
  std::vector<portio::WholeFileOutput> files;
  if (!outputs.png.empty()) files.push_back({"--png", outputs.png});
  if (!outputs.pngEnd.empty()) files.push_back({"--png-end", outputs.pngEnd});
  if (!outputs.gif.empty()) files.push_back({"--gif", outputs.gif});
  return files;
}

std::string RefusedOutput(const CommandLine& command) {
  // What an output may not be, as messages name it.
  std::vector<std::pair<std::string, std::string>> taken;
  if (!command.replay.empty()) {
    taken.emplace_back("the recording that --replay plays", command.replay);
  }
  const std::string& frames = command.outputs.frames;
  for (const portio::WholeFileOutput& output : WholeFileOutputs(command.outputs)) {
    const std::string shown = portio::Abbreviated(output.path);
    std::string refusal = output.option + " " + shown + ": ";
    // For example, with --png a.png and --gif a.png, the --gif path meets the entry "--png a.png"
    // added below and is refused, naming it.
    for (const auto& [what, path] : taken) {
      if (SameFile(output.path, path)) {
        return refusal.append("it is the same file as ")
            .append(what)
            .append(", which it would overwrite. Give each a file of its own.");
      }
    }
    if (!frames.empty() && emulator::FrameFolder::IsFrameOf(frames, output.path)) {
      return refusal.append("it names a frame that --frames ")
          .append(portio::Abbreviated(frames))
          .append(" writes, which it would overwrite. Give the picture a file of its own.");
    }
    // An empty cause means fileio finds the file writable where it is to go.
    if (const std::string cause = fileio::CheckWholeFile(output.path); !cause.empty()) {
      return std::string("cannot write ")
          .append(shown)
          .append(": ")
          .append(cause)
          .append(". Give ")
          .append(output.option)
          .append(" a file that you may write, in a folder that exists.");
    }
    // Later outputs are checked against this one too, so no two outputs share a file.
    taken.emplace_back(output.option + " " + shown, output.path);
  }
  return {};
}

bool WritesStandardOutput(const replay::HeadlessOutputs& outputs) {
  const std::vector<portio::WholeFileOutput> files = WholeFileOutputs(outputs);
  return std::any_of(files.begin(), files.end(), [](const portio::WholeFileOutput& file) {
    return fileio::IsStandardOutput(file.path);
  });
}

}  // namespace panel
