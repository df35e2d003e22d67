#include "platform/os_files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace vespera {
namespace {

// File names are UTF-8 in the program; Windows takes them in UTF-16.
std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

HANDLE standard_handle(int stream) {
  const DWORD which = stream == 0 ? STD_INPUT_HANDLE : stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  return GetStdHandle(which);
}

// The volume and the file's number on it: the same for every name and handle of a file.
FileFacts facts_of_handle(HANDLE h) {
  FileFacts f;
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (GetFileInformationByHandle(h, &info) == 0) return FileFacts::not_seen(errno_of(GetLastError()));
      f.identity = std::to_string(info.dwVolumeSerialNumber) + ":" +
                   std::to_string((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        f.kind = FileFacts::Kind::link;
      } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        f.kind = FileFacts::Kind::folder;
      } else {
        f.kind = FileFacts::Kind::regular;
        f.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
      }
      return f;
    }
    // A console, a printer or NUL; a pipe. Written in place, as a device or a FIFO.
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE:
      f.kind = FileFacts::Kind::other;
      f.identity = "handle:" + std::to_string(reinterpret_cast<std::uintptr_t>(h));
      return f;
    default: return FileFacts::not_seen(EIO);
  }
}

// A stream on a handle of ours; the handle is closed when it cannot be had.
std::FILE* stream_on(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) {
    errno = errno_of(GetLastError());
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    const int why = errno;
    _close(fd);
    errno = why;
  }
  return file;
}

}  // namespace

FileFacts look_at(const std::string& path, bool follow_links) {
  // Opened for no access at all, which any file allows; a folder needs backup semantics.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int error = errno_of(GetLastError());
    return FileFacts::not_seen(error == ENOENT ? 0 : error);
  }
  FileFacts f = facts_of_handle(h);
  CloseHandle(h);
  return f;
}

FileFacts look_at_standard_stream(int stream) {
  HANDLE h = standard_handle(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return FileFacts::not_seen(EBADF);
  return facts_of_handle(h);
}

// Windows opens a link's target for every name here; the link itself is not kept apart.
LinkTarget read_link(const std::string&) { return {}; }

int check_writable(const std::string& path, bool folder) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return errno_of(GetLastError());
  // A folder's read-only mark means nothing for the files made in it; the file system's
  // permissions are found out by the write itself, which says so.
  if (!folder && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
  return 0;
}

std::FILE* create_new_file(const std::string& path) {
  // Not inheritable (no security attributes): a child started later does not hold it.
  return stream_on(CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::FILE* open_for_writing(const std::string& path) {
  return stream_on(CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::FILE* open_standard_stream(int stream) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE process = GetCurrentProcess();
  if (DuplicateHandle(process, standard_handle(stream), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    copy = INVALID_HANDLE_VALUE;
  }
  return stream_on(copy);
}

int replace_file(const std::string& from, const std::string& to) {
  // One step on the volume: the old file is there until the new one takes its name.
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
  return errno_of(GetLastError());
}

void remove_file(const std::string& path) { DeleteFileW(wide(path).c_str()); }

int make_folder(const std::string& path) {
  return CreateDirectoryW(wide(path).c_str(), nullptr) != 0 ? 0 : errno_of(GetLastError());
}

// Windows has no EDQUOT: a quota's ERROR_DISK_FULL is ENOSPC.
std::span<const int> no_room_errors() {
  static constexpr int errors[] = {ENOSPC, EFBIG};
  return errors;
}

unsigned long process_number() { return GetCurrentProcessId(); }

void settle_standard_streams() { std::setvbuf(stderr, nullptr, _IONBF, 0); }

bool is_terminal(int stream) {
  DWORD mode = 0;
  return GetConsoleMode(standard_handle(stream), &mode) != 0;
}

const char* folder_separators() { return "/\\"; }

}  // namespace vespera
