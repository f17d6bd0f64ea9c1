#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace replay {

// Where the bytes of a recording come from, a part at a time.
class ByteSource {
 public:
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // Fills up to size bytes of to; 0 at the end. Throws ReplayError when the
  // bytes cannot be read.
  virtual std::size_t Read(char* to, std::size_t size) = 0;
  // Reads on from offset bytes into the source. Throws ReplayError when it
  // cannot go there, as in a pipe.
  virtual void Seek(std::uint64_t offset) = 0;

  // How many bytes there are in all; 0 when that is not known beforehand.
  [[nodiscard]] std::uint64_t Size() const { return size_; }
  // What messages call the source: the path as it was given.
  [[nodiscard]] const std::string& Name() const { return name_; }

 protected:
  ByteSource(std::string name, std::uint64_t size) : name_(std::move(name)), size_(size) {}

 private:
  std::string name_;
  std::uint64_t size_;
};

// A file, read as it is played; its size is known when it is a regular file.
class FileSource final : public ByteSource {
 public:
  // Throws ReplayError when path cannot be opened or is a folder.
  explicit FileSource(const std::string& path);
  ~FileSource() override;

  std::size_t Read(char* to, std::size_t size) override;
  void Seek(std::uint64_t offset) override;

 private:
  FileSource(const std::string& path, int fd);

  int fd_;
};

// Bytes in memory, handed out at most largestRead at a time so that readers
// can be tried on every way a file may arrive in parts.
class MemorySource final : public ByteSource {
 public:
  MemorySource(std::string name, std::string_view bytes,
               std::size_t largestRead = std::numeric_limits<std::size_t>::max())
      : ByteSource(std::move(name), bytes.size()),
        all_(bytes),
        bytes_(bytes),
        largestRead_(largestRead) {}

  std::size_t Read(char* to, std::size_t size) override;
  void Seek(std::uint64_t offset) override {
    bytes_ = all_.substr(std::min<std::uint64_t>(offset, all_.size()));
  }

 private:
  std::string_view all_;
  std::string_view bytes_;
  std::size_t largestRead_;
};

}  // namespace replay
