#pragma once

#include <string>
#include <string_view>

namespace portio {

// The file a recording back end writes to. Opening it is refused with a
// PortError naming the path, the reason and the fix; a write that fails later
// is reported once through ReportWriteFailure, and the record goes on.
class RecordFile {
 public:
  enum class Mode { kAppend, kReplace };

  // who names the back end in messages ("trace:/tmp/run.txt").
  RecordFile(std::string who, const std::string& path, Mode mode);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void WriteAll(std::string_view bytes);

 private:
  std::string who_;
  int fd_;
  bool failureReported_ = false;
};

}  // namespace portio
