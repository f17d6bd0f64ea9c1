/*
 * Plays a sigrok session zip, read by libzip through a ByteSource. The constructor opens the zip
 * and reads the "metadata" file. It takes from it the device section's samplerate, unitsize and
 * probeN channel names, matches those names to connector lines as one bit each, and lists the
 * numbered chunks that hold the samples. Play unpacks the current chunk into buffer_ block by
 * block, PlaySamples decodes whole samples of unit_ bytes, and Feed hands each change on the
 * mapped lines to the display. EndChunk checks a finished chunk's length and CRC before OpenChunk
 * opens the next. Position writes chunk, offset in it, last sample and levels as text, and Resume
 * reads that back and reopens the chunk, skipping the bytes already played.
 */
#include "replay/sigrok_player.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "parport/quoted.h"
#include "replay/capture_lines.h"
#include "replay/replay_error.h"

namespace replay {
namespace {

using parport::Quoted;

// 64 KiB, i.e. 65536 bytes. buffer_ is this plus kWidestUnit, so the partial sample kept at its
// front (fewer than unit_ bytes) and one full block read after it always fit.
constexpr std::size_t kBufferSize = std::size_t{64} << 10;
// A metadata file is a few lines; one larger than this is not sigrok's.
constexpr zip_uint64_t kLargestMetadata = zip_uint64_t{1} << 20;

// Trims spaces, tabs and CRs from both ends; text of only those gives an empty string.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The time one sample lasts, from the metadata's samplerate ("24 MHz",
// "500 kHz", "100 Hz"); 0 for a rate in no such form, whose samples then
// have no time.
double SecondsPerSample(std::string_view rate) {
  double count = 0;
  const auto [end, error] = std::from_chars(rate.data(), rate.data() + rate.size(), count);
  // The !(count > 0) test also turns away zero, negative counts and NaN.
  if (error != std::errc() || !(count > 0)) return 0;
  // For "24 MHz" count is 24 and the rest trims to "MHz", so the result is 1 / 24e6, about 41.7
  // ns; the unit is matched with case, so "mhz" gives 0.
  const std::string unit = Trimmed(rate.substr(static_cast<std::size_t>(end - rate.data())));
  struct Unit {
    std::string_view name;
    double hertz;
  };
  for (const Unit u : {Unit{"Hz", 1}, Unit{"kHz", 1e3}, Unit{"MHz", 1e6}, Unit{"GHz", 1e9}}) {
    if (unit == u.name) return 1 / (count * u.hertz);
  }
  return 0;
}

// Lets libzip read the zip through a ByteSource, which can go back and forth
// in a file or in memory. What goes wrong with the source is kept to tell,
// since no exception may pass through libzip.
struct SourceReader {
  // Referenced, not owned: the ByteSource must outlive the reader.
  ByteSource& source;
  // The position libzip last moved to, kept here because TELL and SEEK are answered from it.
  std::uint64_t at = 0;
  // libzip's error for this source, handed over on ZIP_SOURCE_ERROR.
  zip_error_t error{};
  // The message of a ReplayError caught from the source; non-empty means the source, not the zip,
  // failed.
  std::string failure{};

  // libzip calls this with self as the &reader_ given to zip_source_function_create.
  static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<SourceReader*>(self)->Do(data, length, command);
  }

  zip_int64_t Do(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    try {
      switch (command) {
        // Opening rewinds, so a reopened source starts at its front.
        case ZIP_SOURCE_OPEN:
          source.Seek(0);
          at = 0;
          return 0;
        case ZIP_SOURCE_READ: {
          std::size_t got = 0;
          auto* to = static_cast<char*>(data);
          // The source may return fewer bytes than asked, so this reads until length is filled or
          // a read gives 0; a short count tells libzip the data has ended.
          while (got < length) {
            const std::size_t n = source.Read(to + got, static_cast<std::size_t>(length) - got);
            if (n == 0) break;
            got += n;
          }
          at += got;
          return static_cast<zip_int64_t>(got);
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
          return 0;
        case ZIP_SOURCE_STAT: {
          auto* stat = static_cast<zip_stat_t*>(data);
          // Only the size is given, and only its valid flag is set.
          zip_stat_init(stat);
          stat->size = source.Size();
          stat->valid |= ZIP_STAT_SIZE;
          return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
          return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_SEEK: {
          // Turns libzip's offset and whence, held in data, into an absolute offset against at and
          // the size; a negative result means the offset was bad and error is already set.
          const zip_int64_t to =
              zip_source_seek_compute_offset(at, source.Size(), data, length, &error);
          if (to < 0) return -1;
          source.Seek(static_cast<std::uint64_t>(to));
          at = static_cast<std::uint64_t>(to);
          return 0;
        }
        case ZIP_SOURCE_TELL:
          return static_cast<zip_int64_t>(at);
        case ZIP_SOURCE_SUPPORTS:
          // The commands answered here; -1 ends the list.
          return zip_source_make_command_bitmap(
              ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
              ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
          zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
          return -1;
      }
    } catch (const ReplayError& e) {
      failure = e.what();
      zip_error_set(&error, ZIP_ER_READ, 0);
      return -1;
    }
  }
};

}  // namespace

// An open zip file, read through a ByteSource.
class ZipArchive {
 public:
  explicit ZipArchive(ByteSource& source) : reader_{source} {
    zip_error_init(&reader_.error);
    zip_error_t error;
    zip_error_init(&error);
    // The callback gets &reader_, a member; copying is deleted, so that address stays valid for as
    // long as the zip is open.
    zip_source_t* zipSource = zip_source_function_create(&SourceReader::Call, &reader_, &error);
    if (zipSource != nullptr) {
      zip_ = zip_open_from_source(zipSource, ZIP_RDONLY, &error);
      // On success the zip owns zipSource; on failure it must be freed here.
      if (zip_ == nullptr) zip_source_free(zipSource);
    }
    if (zip_ == nullptr) {
      const int code = zip_error_code_zip(&error);
      const std::string cause = zip_error_strerror(&error);
      zip_error_fini(&error);
      // A failure of the source itself is reported before libzip's code, which would only say that
      // reading failed.
      if (!reader_.failure.empty()) throw ReplayError(source.Name(), 0, Cause());
      if (code == ZIP_ER_NOZIP) {
        throw ReplayError(source.Name(), 0,
                          "is not a zip file, so not a sigrok session (.sr), which is one");
      }
      throw ReplayError(source.Name(), 0, "cannot be read as a zip file: " + cause);
    }
    zip_error_fini(&error);
  }
  ~ZipArchive() {
    // zip_discard closes without writing anything back, which suits a zip opened read-only.
    zip_discard(zip_);
    zip_error_fini(&reader_.error);
  }
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  [[nodiscard]] zip_t* Get() const { return zip_; }
  // Why the last call failed: the source's own message, or libzip's.
  [[nodiscard]] std::string Cause() const {
    // The source's message comes first, as in the constructor.
    if (!reader_.failure.empty()) return reader_.failure;
    return zip_strerror(zip_);
  }

 private:
  SourceReader reader_;
  zip_t* zip_ = nullptr;
};

// A file in the zip, unpacked as it is read.
class ZipEntry {
 public:
  // Members are built in declared order, file_ and name_ before entry_, so the error message below
  // can use them.
  ZipEntry(const ZipArchive& zip, std::uint64_t index, std::string file, std::string name)
      : file_(std::move(file)),
        name_(std::move(name)),
        entry_(zip_fopen_index(zip.Get(), index, 0)) {
    if (entry_ == nullptr) throw ReplayError(file_, 0, "cannot read " + name_ + ": " + zip.Cause());
  }
  ~ZipEntry() { zip_fclose(entry_); }
  ZipEntry(const ZipEntry&) = delete;
  ZipEntry& operator=(const ZipEntry&) = delete;

  // Up to size bytes; 0 at the end of the entry.
  std::size_t Read(unsigned char* to, std::size_t size) {
    // May give fewer bytes than asked; a negative result is a read or unpacking error, and a CRC
    // mismatch shows up here too.
    const zip_int64_t n = zip_fread(entry_, to, size);
    if (n < 0) {
      throw ReplayError(file_, 0,
                        "cannot read " + name_ + ": " + zip_file_strerror(entry_) +
                            "; the file is cut short or damaged");
    }
    return static_cast<std::size_t>(n);
  }

 private:
  std::string file_;
  std::string name_;
  zip_file_t* entry_;
};

// Base classes are built first, so source->Name() is read before source_ takes the pointer;
// source_ is declared before zip_, so *source_ exists when the archive opens.
SigrokPlayer::SigrokPlayer(std::unique_ptr<ByteSource> source,
                           const std::optional<SignalNames>& signalNames,
                           emulator::EmulatedDisplay& display)
    : Player(Format::kSigrok, source->Name(), display),
      source_(std::move(source)),
      zip_(std::make_unique<ZipArchive>(*source_)),
      buffer_(kBufferSize + kWidestUnit) {
  ReadMetadata(signalNames);
  // Opens chunk 0, so Play can read from entry_ right away.
  OpenChunk();
}

SigrokPlayer::~SigrokPlayer() = default;

void SigrokPlayer::ReadMetadata(const std::optional<SignalNames>& signalNames) {
  zip_stat_t stat;
  const zip_int64_t index = zip_name_locate(zip_->Get(), "metadata", 0);
  if (index < 0 || zip_stat_index(zip_->Get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    throw ReplayError(Name(), 0,
                      "is a zip file but not a sigrok session: it has no metadata file, which "
                      "names the channels");
  }
  // The size must be known and no more than 1 MiB before a string of that size is allocated.
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kLargestMetadata) {
    throw ReplayError(Name(), 0, "its metadata file is too large to be a sigrok session's");
  }
  std::string text(stat.size, '\0');
  ZipEntry entry(*zip_, static_cast<std::uint64_t>(index), Name(), "metadata");
  std::size_t got = 0;
  // Reads until the directory's size is filled or the entry ends; the resize drops any unfilled
  // tail.
  while (got < text.size()) {
    const std::size_t n =
        entry.Read(reinterpret_cast<unsigned char*>(text.data()) + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  text.resize(got);

  // The section of the device, the one that names the capture file.
  std::map<std::string, std::string> device;
  // Keys of the section being read; endSection keeps the first section that has a capturefile key.
  std::map<std::string, std::string> section;
  std::size_t start = 0;
  auto endSection = [&] {
    if (section.contains("capturefile") && device.empty()) device = section;
    section.clear();
  };
  // The <= also takes a last line without a newline. After "a\n" (size 2) it takes one more empty
  // line (start 2) and stops with start at 3.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = Trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    // A header starts a new section; key=value lines before the first header form a section of
    // their own.
    if (line.starts_with('[')) {
      endSection();
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      // A key given twice in a section keeps its last value.
      section[Trimmed(line.substr(0, equals))] = Trimmed(line.substr(equals + 1));
    }
  }
  endSection();
  if (device.empty()) {
    throw ReplayError(Name(), 0,
                      "has no logic data: its metadata names no capture file (capturefile=)");
  }

  if (device.contains("samplerate")) secondsPerSample_ = SecondsPerSample(device["samplerate"]);

  // unitsize defaults to 1 byte; the conditional yields a std::string temporary, kept alive by the
  // reference.
  const std::string& unit = device.contains("unitsize") ? device["unitsize"] : "1";
  int unitSize = 0;
  const auto [end, error] = std::from_chars(unit.data(), unit.data() + unit.size(), unitSize);
  // The whole value must be a number of at least 1, so "2x" and "0" are refused.
  if (error != std::errc() || end != unit.data() + unit.size() || unitSize < 1) {
    throw ReplayError(Name(), 0, "its metadata gives `unitsize=" + unit + "`, not a size in bytes");
  }
  if (unitSize > kWidestUnit) {
    throw ReplayError(Name(), 0,
                      "its samples are " + unit + " bytes wide (unitsize); more than " +
                          std::to_string(kWidestUnit) + " bytes (" +
                          std::to_string(kWidestUnit * 8) + " channels) cannot be read");
  }
  unit_ = static_cast<std::size_t>(unitSize);

  // probe1=D0: channel 1 is bit 0 of a sample.
  std::vector<std::pair<int, std::string>> channels;
  // device is a std::map, so keys come sorted; only probe plus a whole number of 1 or more counts,
  // and other keys such as "probe" alone are skipped.
  for (const auto& [key, value] : device) {
    if (!key.starts_with("probe")) continue;
    int number = 0;
    const auto [numberEnd, numberError] =
        std::from_chars(key.data() + 5, key.data() + key.size(), number);
    if (numberError != std::errc() || numberEnd != key.data() + key.size() || number < 1) continue;
    channels.emplace_back(number, value);
  }
  // Sorted by channel number, then name, so the find below takes the lowest-numbered channel of a
  // name.
  std::sort(channels.begin(), channels.end());

  const SignalNames names = signalNames ? *signalNames : OurSignalNames();
  CaptureLines lines;
  for (std::size_t line = 0; line < names.size(); ++line) {
    if (names[line].empty()) continue;
    const auto found = std::find_if(channels.begin(), channels.end(), [&](const auto& channel) {
      return SameName(channel.second, names[line]);
    });
    if (found == channels.end()) {
      lines.notFound.push_back(names[line] + " for " + DescribeLine(static_cast<int>(line)));
      continue;
    }
    // A channel needs a bit inside the sample: with unitsize 1 (8 bits), probe9 is refused.
    if (found->first > unitSize * 8) {
      throw ReplayError(Name(), 0,
                        "channel " + std::to_string(found->first) + ", " + found->second +
                            ", lies outside the samples of " + unit + " bytes");
    }
    // Probe n is bit n-1: probe1 is 0x1, probe8 is 0x80, and probe64 at most 1 << 63.
    lineBits_[line] = std::uint64_t{1} << static_cast<unsigned>(found->first - 1);
    // mask_ gathers the used bits, so PlaySamples ignores changes on channels that carry no line.
    mask_ |= lineBits_[line];
    lines.present[line] = true;
  }
  std::vector<std::string> listed;
  listed.reserve(channels.size());
  for (const auto& channel : channels) listed.push_back(channel.second);
  RequireLines(Name(), lines, signalNames.has_value(),
               listed.empty() ? "no channels at all" : JoinNames(listed));
  levels_ = StartLevels(lines);
  notes_ = MissingLineNotes(Name(), lines);
  // device holds capturefile, since only a section with that key is kept.
  FindChunks(device["capturefile"]);
}

void SigrokPlayer::FindChunks(const std::string& capturefile) {
  if (capturefile.empty()) {
    throw ReplayError(Name(), 0,
                      "has no logic data: the capture file that its metadata names is empty "
                      "(`capturefile=`)");
  }
  zip_t* zip = zip_->Get();
  // Records a chunk with its directory size and adds that size to total_, which BytesTotal
  // reports.
  auto add = [&](const std::string& name, zip_uint64_t index) {
    zip_stat_t stat;
    if (zip_stat_index(zip, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      throw ReplayError(Name(), 0, "cannot read " + Quoted(name) + ": " + zip_->Cause());
    }
    chunks_.push_back({name, index, stat.size});
    total_ += stat.size;
  };
  // logic-1-1, logic-1-2, ...: every entry of that form, by its number.
  const std::string stem = capturefile + "-";
  std::map<std::uint64_t, std::vector<zip_uint64_t>> numbered;
  const zip_int64_t entries = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr || !std::string_view(name).starts_with(stem)) continue;
    const std::string_view digits = std::string_view(name).substr(stem.size());
    // Only digits may follow the stem; a name such as "logic-1-1.bak" is skipped.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    // Digits that no chunk number is written as would drop their samples.
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The round trip refuses leading zeros ("logic-1-01") and numbers beyond 64 bits, which would
    // otherwise read as a chunk they are not.
    if (error != std::errc() || std::to_string(number) != digits) {
      throw ReplayError(Name(), 0,
                        "is damaged: it holds " + Quoted(name) +
                            ", which is no chunk's name (chunks are numbered 1, 2, 3 ...), so "
                            "its samples would be left out");
    }
    // Indices are gathered per number so that a duplicate can be reported below.
    numbered[number].push_back(static_cast<zip_uint64_t>(i));
  }
  // An older session has one file, logic-1.
  if (numbered.empty()) {
    // Looks up the capture file's own name as the whole data.
    const zip_int64_t index = zip_name_locate(zip, capturefile.c_str(), 0);
    if (index < 0) {
      throw ReplayError(Name(), 0,
                        "has no logic data: its metadata names the capture file " +
                            Quoted(capturefile) + ", but the zip holds neither " +
                            Quoted(stem + "1") + " nor " + Quoted(capturefile));
    }
    add(capturefile, static_cast<zip_uint64_t>(index));
    return;
  }
  // The chunks are played by their numbers, whatever order the zip keeps
  // them in; a gap or a chunk twice would play as a capture it is not.
  std::uint64_t expected = 1;
  for (const auto& [number, indices] : numbered) {
    const std::string name = stem + std::to_string(number);
    if (number != expected) {
      throw ReplayError(Name(), 0,
                        "is damaged: it holds " + Quoted(name) + " but not " +
                            Quoted(stem + std::to_string(expected)) +
                            ", so its samples have a gap");
    }
    if (indices.size() > 1) {
      throw ReplayError(
          Name(), 0,
          "is damaged: it holds " + Quoted(name) + " " + std::to_string(indices.size()) + " times");
    }
    add(name, indices.front());
    ++expected;
  }
}

void SigrokPlayer::OpenChunk(std::uint64_t skip) {
  // The old entry is closed and any held bytes dropped before the next one opens.
  entry_.reset();
  held_ = 0;
  chunkDone_ = 0;
  // Past the last chunk, entry_ stays null; Play checks chunk_ against chunks_.size() before
  // touching it.
  if (chunk_ >= chunks_.size()) return;
  const Chunk& chunk = chunks_[chunk_];
  entry_ = std::make_unique<ZipEntry>(*zip_, chunk.index, Name(), chunk.name);
  // A zip entry is unpacked front to back: the bytes before are read again.
  while (chunkDone_ < skip) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(skip - chunkDone_, kBufferSize));
    const std::size_t n = entry_->Read(buffer_.data(), want);
    if (n == 0) break;
    chunkDone_ += n;
  }
}

void SigrokPlayer::EndChunk(std::uint64_t read) {
  const Chunk& chunk = chunks_[chunk_];
  // The entry ended before its directory size: read counts the bytes played plus those held.
  if (read < chunk.size) {
    throw ReplayError(Name(), 0,
                      chunk.name + " is cut short: it holds " + std::to_string(read) + " of the " +
                          std::to_string(chunk.size) + " bytes that the zip's directory gives it");
  }
  // Reading on to the entry's end is what checks its CRC.
  unsigned char beyond = 0;
  // A byte past the directory size means the entry holds more than it claims.
  if (entry_->Read(&beyond, 1) != 0) {
    throw ReplayError(Name(), 0,
                      chunk.name + " is damaged: it holds more than the " +
                          std::to_string(chunk.size) + " bytes that the zip's directory gives it");
  }
  // Bytes left over that are less than one whole sample mean the chunk was cut inside a sample.
  if (held_ != 0) {
    throw ReplayError(Name(), 0,
                      chunk.name + " is cut: it ends " + std::to_string(held_) +
                          " bytes into a sample of " + std::to_string(unit_) + " bytes");
  }
  ++chunk_;
  OpenChunk();
}

void SigrokPlayer::Feed(std::uint64_t value, std::size_t at) {
  // last_ is kept masked, so PlaySamples can skip samples whose mapped lines did not change.
  last_ = value;
  fedAny_ = true;
  for (std::size_t line = 0; line < lineBits_.size(); ++line) {
    // Only mapped lines are set; unmapped lines keep the levels that StartLevels gave them.
    if (lineBits_[line] != 0) levels_[line] = (value & lineBits_[line]) != 0 ? '1' : '0';
  }
  if (secondsPerSample_ > 0) {
    // With unit 2, done_ = 100 and at = 6 this is sample 53, at 53 times secondsPerSample_.
    const std::uint64_t sample = (done_ + at) / unit_;  // at starts a whole sample
    display_.SetRecordedTime(static_cast<double>(sample) * secondsPerSample_);
  }
  display_.Sample(parport::ConnectorLevels::FromRecorded(levels_));
}

template <std::size_t kUnit>
std::size_t SigrokPlayer::PlaySamples(std::size_t end) {
  const unsigned char* data = buffer_.data();
  std::size_t at = 0;
  const std::uint64_t mask = mask_;
  // Only whole samples; fewer than kUnit bytes at the end are left for the caller to hold.
  for (; at + kUnit <= end; at += kUnit) {
    std::uint64_t value = 0;
    std::memcpy(&value, data + at, kUnit);  // the samples are little-endian, as is the machine
    // Drops channels that carry no line, so their changes do not count as changes.
    value &= mask;
    // The first sample is always fed, even when its value equals the initial last_ of 0.
    if (value == last_ && fedAny_) continue;
    Feed(value, at);
    // Stops just after the sample that reached the target; the samples after it stay in buffer_ as
    // held bytes.
    if (Reached()) return at + kUnit;
  }
  return at;
}

// Plays until done_ has grown by bytes (true) or until a stop is reached or the chunks run out
// (false).
bool SigrokPlayer::Play(std::size_t bytes) {
  const std::uint64_t until = done_ + bytes;
  while (done_ < until) {
    if (Reached() || chunk_ >= chunks_.size()) return false;
    // Held bytes from the last round sit at the front of buffer_.
    std::size_t end = held_;
    // New bytes are read only when less than one sample is held; after a stop, the held samples
    // are played first.
    if (held_ < unit_) {
      // A chunk gives the bytes that the zip's directory says it has, no
      // more, so that the progress never passes the file's size.
      const Chunk& chunk = chunks_[chunk_];
      // The bytes taken from the entry so far: those played plus those still held.
      const std::uint64_t read = chunkDone_ + held_;
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size - read, kBufferSize));
      // want is 0 once the directory's size is reached, so no further read is made, and EndChunk
      // does the read that checks the end.
      const std::size_t n = want == 0 ? 0 : entry_->Read(buffer_.data() + held_, want);
      if (n == 0) {
        // EndChunk throws or opens the next chunk; the loop then checks chunk_ again.
        EndChunk(read);
        continue;
      }
      end += n;
    }
    std::size_t played = 0;
    // unit_ is 1 to 8 after ReadMetadata, so the default serves a unit of 8 bytes.
    switch (unit_) {
      case 1:
        played = PlaySamples<1>(end);
        break;
      case 2:
        played = PlaySamples<2>(end);
        break;
      case 3:
        played = PlaySamples<3>(end);
        break;
      case 4:
        played = PlaySamples<4>(end);
        break;
      case 5:
        played = PlaySamples<5>(end);
        break;
      case 6:
        played = PlaySamples<6>(end);
        break;
      case 7:
        played = PlaySamples<7>(end);
        break;
      default:
        played = PlaySamples<8>(end);
        break;
    }
    // What is left is part of a sample, or the samples after a stop.
    held_ = end - played;
    // The unplayed bytes move to the front; memmove because the ranges may overlap.
    std::memmove(buffer_.data(), buffer_.data() + played, held_);
    // Only played bytes count, so held bytes are not counted twice.
    done_ += played;
    chunkDone_ += played;
  }
  return true;
}

PlayerPosition SigrokPlayer::Position() const {
  // Samples still held after a stop are read again from the chunk.
  std::string state = std::to_string(chunk_) + ' ' + std::to_string(chunkDone_) + ' ' +
                      std::to_string(last_) + ' ' + (fedAny_ ? '1' : '0');
  state.append(levels_.begin(), levels_.end());
  return {done_, 0, std::move(state)};
}

void SigrokPlayer::Resume(const PlayerPosition& position) {
  const std::string& state = position.state;
  const char* end = state.data() + state.size();
  std::uint64_t chunk = 0;
  std::uint64_t skip = 0;
  // Each next + 1 steps over one separating space, following the layout that Position writes.
  const char* next = std::from_chars(state.data(), end, chunk).ptr;
  next = std::from_chars(next + 1, end, skip).ptr;
  next = std::from_chars(next + 1, end, last_).ptr;
  // After last_, next points at the space, so next[1] is the flag and the levels start at next +
  // 2.
  fedAny_ = next[1] == '1';
  std::copy_n(next + 2, levels_.size(), levels_.begin());
  // chunk_ must be set before OpenChunk, which opens chunk_ and skips to the saved byte; held_
  // starts again at 0.
  chunk_ = static_cast<std::size_t>(chunk);
  done_ = position.offset;
  OpenChunk(skip);
}

}  // namespace replay
