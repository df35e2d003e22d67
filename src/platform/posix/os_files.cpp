/*
 * Wraps POSIX file calls so that callers get plain results instead of errno handling. Calls that
 * return an int give 0 for success or the errno value. Calls that open a file share one path from
 * descriptor to stdio stream, and give null with errno still telling why.
 */
#include "platform/os_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vespera {
namespace {

// Device and inode together name the file itself, so two hard links to it get the same identity.
// Only a regular file has its size filled in.
FileFacts facts_of(const struct stat& st) {
  FileFacts f;
  f.identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  if (S_ISREG(st.st_mode)) {
    f.kind = FileFacts::Kind::regular;
    f.size = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    f.kind = FileFacts::Kind::folder;
  } else if (S_ISLNK(st.st_mode)) {
    f.kind = FileFacts::Kind::link;
  } else if (S_ISSOCK(st.st_mode)) {
    f.kind = FileFacts::Kind::socket;
  } else {
    f.kind = FileFacts::Kind::other;
  }
  return f;
}

// Takes ownership of fd: closing the stream closes it, and a failed fdopen closes it here.
std::FILE* stream_on(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    // close may overwrite errno, so fdopen's reason is kept across it.
    const int why = errno;
    ::close(fd);
    errno = why;
  }
  return file;
}

}  // namespace

FileFacts look_at(const std::string& path, bool follow_links) {
  struct stat st {};
  if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0) return facts_of(st);
  // A missing path gives error 0, which sets it apart from one that could not be examined, such as
  // EACCES.
  return FileFacts::not_seen(errno == ENOENT ? 0 : errno);
}

FileFacts look_at_standard_stream(int stream) {
  struct stat st {};
  if (fstat(stream, &st) == 0) return facts_of(st);
  return FileFacts::not_seen(errno);
}

LinkTarget read_link(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  char link[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  if (n < 0) {
    LinkTarget failed;
    failed.error = errno;
    return failed;
  }
  // readlink writes no terminating zero, so the length has to come from n.
  return {.target = std::string(link, static_cast<std::size_t>(n))};
}

int check_writable(const std::string& path, bool folder) {
  // Making or renaming entries in a folder takes search permission as well as write.
  return access(path.c_str(), folder ? W_OK | X_OK : W_OK) == 0 ? 0 : errno;
}

std::FILE* create_new_file(const std::string& path) {
  // O_EXCL makes an existing name, even a dangling link, fail with EEXIST.
  return stream_on(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

std::FILE* open_for_writing(const std::string& path) {
  // Without O_CREAT or O_TRUNC, a missing path fails and old content stays until overwritten.
  return stream_on(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
}

// The stream gets a duplicate numbered 3 or higher, so closing it leaves the standard descriptor
// open.
std::FILE* open_standard_stream(int stream) { return stream_on(fcntl(stream, F_DUPFD_CLOEXEC, 3)); }

int replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void remove_file(const std::string& path) { unlink(path.c_str()); }

int make_folder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

std::span<const int> no_room_errors() {
  static constexpr int errors[] = {ENOSPC, EDQUOT, EFBIG};
  return errors;
}

unsigned long process_number() { return static_cast<unsigned long>(getpid()); }

void settle_standard_streams() {}

bool is_terminal(int stream) { return isatty(stream) == 1; }

const char* folder_separators() { return "/"; }

}  // namespace vespera
