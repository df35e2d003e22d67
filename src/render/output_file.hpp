#pragma once
// Output files are written whole or not at all: to a temporary name beside the
// target, renamed into place when complete.
#include <string>

namespace vespera {

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& temp_path() const { return temp_; }
  const std::string& path() const { return path_; }
  // Renames the finished temporary file to the target; false with errno on failure.
  bool commit();

 private:
  std::string path_;
  std::string temp_;
  bool committed_ = false;
};

// Does the file name end in this extension (".wav"), whatever its letter case?
bool has_extension(const std::string& path, const char* extension);

// Whether a file can be created at path (checked before anything is rendered):
// empty when it can, else the reason.
std::string check_writable(const std::string& path);

// Writes bytes to path through an OutputFile; the reason on failure, else empty.
std::string write_file(const std::string& path, const std::string& bytes);

}  // namespace vespera
