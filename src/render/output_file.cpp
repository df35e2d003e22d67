#include "render/output_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vespera {

OutputFile::OutputFile(std::string path) : path_(std::move(path)), temp_(path_ + ".tmp-" + std::to_string(getpid())) {}

OutputFile::~OutputFile() {
  if (!committed_) std::remove(temp_.c_str());
}

bool OutputFile::commit() {
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

bool has_extension(const std::string& path, const char* extension) {
  const std::size_t n = std::strlen(extension);
  if (path.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = path[path.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

std::string check_writable(const std::string& path) {
  OutputFile probe(path);
  std::FILE* f = std::fopen(probe.temp_path().c_str(), "wb");
  if (f == nullptr) return std::strerror(errno);
  std::fclose(f);
  return {};
}

std::string write_file(const std::string& path, const std::string& bytes) {
  OutputFile out(path);
  std::FILE* f = std::fopen(out.temp_path().c_str(), "wb");
  if (f == nullptr) return std::strerror(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) return std::strerror(errno);
  if (!out.commit()) return std::strerror(errno);
  return {};
}

}  // namespace vespera
