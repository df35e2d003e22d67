#include "render/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vespera {
namespace {

std::string identity_of(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

// The folder a path names its file in: "." for a bare name.
std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Failure errno_failure() { return Failure(std::strerror(errno)); }

// The file a chain of symlinks ends at (which need not exist yet).
Checked<std::string> final_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return errno_failure();
    const std::string to(link, static_cast<std::size_t>(n));
    path = to.front() == '/' ? to : folder_of(path) + "/" + to;
  }
  return Failure(std::strerror(ELOOP));
}

// Is this open file one of the process's standard output or error? Which one, else -1.
int standard_descriptor_of(const struct stat& st) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open_st {};
    if (fstat(fd, &open_st) == 0 && open_st.st_dev == st.st_dev && open_st.st_ino == st.st_ino) return fd;
  }
  return -1;
}

// Can files be made in this folder?
Failure check_folder(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return errno_failure();
  if (!S_ISDIR(st.st_mode)) return Failure(std::strerror(ENOTDIR));
  if (access(folder.c_str(), W_OK | X_OK) != 0) return errno_failure();
  return Failure();
}

}  // namespace

Failure write_fault(const std::string& name, const std::string& option, const std::string& why) {
  const std::string shown = name == "-" ? "standard output" : quote_if_needed(name);
  return Failure("cannot write " + shown + (option.empty() ? "" : " (" + option + ")") + ": " + why);
}

Checked<OutputTarget> find_output(const std::string& name, bool dash_is_stdout) {
  OutputTarget t;
  t.name = name;
  if (name.empty()) return Failure("no file name");
  if (dash_is_stdout && name == "-") {
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0) return Failure("standard output is closed");
    t.kind = OutputTarget::Kind::descriptor;
    t.descriptor = STDOUT_FILENO;
    t.identity = identity_of(st);
    return t;
  }
  if (name.back() == '/') return Failure("names a folder");
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Failure("is a folder");
    t.identity = identity_of(st);
    if (const int fd = standard_descriptor_of(st); fd >= 0) {
      t.kind = OutputTarget::Kind::descriptor;
      t.descriptor = fd;
      return t;
    }
    if (S_ISSOCK(st.st_mode)) return Failure("is a socket");
    if (!S_ISREG(st.st_mode)) {
      if (access(name.c_str(), W_OK) != 0) return errno_failure();
      t.kind = OutputTarget::Kind::in_place;
      t.path = name;
      return t;
    }
  } else if (errno != ENOENT) {
    return errno_failure();
  }
  Checked<std::string> final = final_target(name);
  if (!final.ok()) return final.failure();
  t.path = final.value();
  const std::string folder = folder_of(t.path);
  if (Failure f = check_folder(folder)) return f;
  if (t.identity.empty()) {
    struct stat folder_st {};
    if (stat(folder.c_str(), &folder_st) != 0) return errno_failure();
    t.identity = identity_of(folder_st) + "/" + base_of(t.path);
  }
  return t;
}

Checked<OutputTarget> find_output_folder(const std::string& name) {
  OutputTarget t;
  t.name = name;
  t.path = name;
  if (name.empty()) return Failure("no folder name");
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return Failure("is not a folder");
    if (access(name.c_str(), W_OK | X_OK) != 0) return errno_failure();
    t.identity = identity_of(st);
    return t;
  }
  if (errno != ENOENT) return errno_failure();
  std::string bare = name;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  const std::string folder = folder_of(bare);
  if (Failure f = check_folder(folder)) return f;
  struct stat folder_st {};
  if (stat(folder.c_str(), &folder_st) != 0) return errno_failure();
  t.identity = identity_of(folder_st) + "/" + base_of(bare);
  return t;
}

Checked<OutputTarget> find_output_in_folder(const std::string& folder, const std::string& file) {
  OutputTarget t;
  t.name = folder + "/" + file;
  t.path = t.name;
  struct stat st {};
  if (lstat(t.path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return Failure("is a symbolic link, and nothing is written through one here");
    if (S_ISDIR(st.st_mode)) return Failure("is a folder");
    if (!S_ISREG(st.st_mode)) return Failure("is not a regular file");
    t.identity = identity_of(st);
  } else if (errno != ENOENT) {
    return errno_failure();
  }
  return t;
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

OutputFile::OutputFile(OutputTarget target) : target_(std::move(target)) {}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!finished_ && !temp_.empty()) unlink(temp_.c_str());
}

Failure OutputFile::fault(const char* what) const { return write_fault(target_.name, target_.option, what); }

Failure OutputFile::fault() const { return fault(errno != 0 ? std::strerror(errno) : "the file could not take it"); }

Failure OutputFile::open() {
  int fd = -1;
  switch (target_.kind) {
    case OutputTarget::Kind::replaced: {
      // A short name of our own, so that a target name near the length limit still fits;
      // new (O_EXCL), so never a link or a file of someone else's. Frames are written on
      // several threads at once.
      static std::atomic<unsigned> serial{0};
      const std::string folder = folder_of(target_.path);
      for (int tries = 0; fd < 0; ++tries) {
        temp_ = folder + "/.vespera-render-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || tries > 100)) {
          temp_.clear();
          return fault(std::strerror(errno));
        }
      }
      break;
    }
    case OutputTarget::Kind::in_place: fd = ::open(target_.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); break;
    // A copy of the descriptor, so that closing the stream leaves standard output open.
    case OutputTarget::Kind::descriptor: fd = fcntl(target_.descriptor, F_DUPFD_CLOEXEC, 3); break;
  }
  if (fd < 0) return fault(std::strerror(errno));
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int why = errno;
    ::close(fd);
    return fault(std::strerror(why));
  }
  opened_ = true;
  return Failure();
}

Failure OutputFile::write(const void* bytes, std::size_t size) {
  if (file_ == nullptr) return fault("the file is not open");
  errno = 0;
  if (std::fwrite(bytes, 1, size, file_) != size) return fault();
  return Failure();
}

Failure OutputFile::close() {
  if (file_ == nullptr) return Failure();
  errno = 0;
  const bool written = std::ferror(file_) == 0;
  const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
  if (!written || !closed) return fault();
  return Failure();
}

Failure OutputFile::finish() {
  if (!opened_) return fault("the file is not open");
  if (Failure f = close()) return f;
  if (target_.kind == OutputTarget::Kind::replaced) {
    if (std::rename(temp_.c_str(), target_.path.c_str()) != 0) return fault(std::strerror(errno));
  }
  finished_ = true;
  return Failure();
}

Failure write_output(const OutputTarget& target, const std::string& bytes) {
  OutputFile out(target);
  if (Failure f = out.open()) return f;
  if (Failure f = out.write(bytes.data(), bytes.size())) return f;
  return out.finish();
}

}  // namespace vespera
