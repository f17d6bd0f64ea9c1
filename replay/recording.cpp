#include "replay/recording.h"

#include <algorithm>

#include "replay/replay_error.h"
#include "replay/sigrok_player.h"
#include "replay/trace_player.h"
#include "replay/vcd_player.h"

namespace replay {
namespace {

constexpr std::size_t kLookedAt = 512;
constexpr std::size_t kPart = std::size_t{1} << 20;

// A zip file's first bytes.
constexpr std::string_view kZipMagic = "PK\x03\x04";

// A sigrok session is a zip file, and named .sr: a file of that name that is
// not a zip is refused as a session, not read as text.
bool IsSigrokSession(const std::string& name, std::string_view head) {
  const bool named = name.size() > 3 && (name.ends_with(".sr") || name.ends_with(".SR"));
  return named || head == kZipMagic;
}

bool IsText(unsigned char c) { return c >= 0x20 || (c >= '\t' && c <= '\r'); }

// The kind of recording that head, the first bytes of the file, begin. A
// trace is all "0x378 0xfe" lines; a VCD opens with $ keywords.
Format Recognise(const ByteSource& source, std::string_view head) {
  if (head.empty()) {
    throw ReplayError(source.Name(), 0,
                      "is empty: there is no port write and no VCD header to replay");
  }
  if (!std::all_of(head.begin(), head.end(),
                   [](char c) { return IsText(static_cast<unsigned char>(c)); }) ||
      head.find('\x7F') != std::string_view::npos) {
    throw ReplayError(source.Name(), 0,
                      "is a binary file, neither a trace of port writes nor a VCD file");
  }
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  auto skipSpace = [&](std::string_view t) {
    return t.substr(std::min(t.find_first_not_of(kSpace), t.size()));
  };
  const std::string_view text = skipSpace(head);
  if (head.starts_with(VcdPlayer::kSigrokMeta) &&
      skipSpace(text.substr(std::min(text.find('\n'), text.size()))).starts_with('$')) {
    return Format::kVcd;
  }
  if (text.starts_with('$')) return Format::kVcd;
  if (text.starts_with("0x") || text.starts_with(TracePlayer::kTimeMark)) return Format::kTrace;
  const std::string_view blank = head.substr(0, head.size() - text.size());
  const auto line = 1 + static_cast<std::uint64_t>(std::count(blank.begin(), blank.end(), '\n'));
  throw ReplayError(
      source.Name(), line,
      "is neither a trace (lines such as `0x378 0xfe`) nor a VCD file (which "
      "begins with $ keywords such as `$timescale`): " +
          (text.empty() ? std::string("it begins with nothing but white space")
                        : "it begins with " + Quoted(text.substr(0, text.find_first_of(kSpace)))));
}

}  // namespace

std::unique_ptr<Player> OpenRecording(std::unique_ptr<ByteSource> source,
                                      const std::optional<SignalNames>& signalNames,
                                      emulator::EmulatedDisplay& display) {
  TextReader reader(*source);
  if (IsSigrokSession(source->Name(), reader.Peek(kZipMagic.size()))) {
    source->Seek(0);
    return std::make_unique<SigrokPlayer>(std::move(source), signalNames, display);
  }
  const Format format = Recognise(*source, reader.Peek(kLookedAt));
  if (format == Format::kTrace) {
    return std::make_unique<TracePlayer>(std::move(source), std::move(reader), display);
  }
  return std::make_unique<VcdPlayer>(std::move(source), std::move(reader), signalNames, display);
}

std::unique_ptr<Player> OpenRecording(const std::string& path,
                                      const std::optional<SignalNames>& signalNames,
                                      emulator::EmulatedDisplay& display) {
  return OpenRecording(std::make_unique<FileSource>(path), signalNames, display);
}

void PlayRecording(Player& player, const Progress& progress) {
  while (player.Play(kPart)) {
    if (progress && !progress(player.BytesDone(), player.BytesTotal())) break;
  }
  if (progress) progress(player.BytesDone(), player.BytesTotal());
}

void PlayRecording(const std::string& path, const std::optional<SignalNames>& signalNames,
                   emulator::EmulatedDisplay& display, const Progress& progress) {
  PlayRecording(*OpenRecording(path, signalNames, display), progress);
}

}  // namespace replay
