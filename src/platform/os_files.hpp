#pragma once
// What the operating system says of files and of the standard streams, in its own words
// on each side (platform/posix/, platform/windows/; CMake builds one). File names
// are UTF-8 on both.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace vespera {

// What a name or an open stream is.
struct FileFacts {
  enum class Kind : std::uint8_t { missing, regular, folder, link, socket, other };
  Kind kind = Kind::missing;
  // The same for two names of one file, and for a name and a stream open on it.
  std::string identity;
  std::uint64_t size = 0;  // in bytes, of a regular file
  int error = 0;           // errno when it could not be looked at (kind is then missing)

  static FileFacts not_seen(int error) {
    FileFacts f;
    f.error = error;
    return f;
  }
};
// With follow_links, a symbolic link is looked through to what it names.
FileFacts look_at(const std::string& path, bool follow_links);
// Standard input, output or error (0, 1, 2); kind missing when it is closed.
FileFacts look_at_standard_stream(int stream);

// The name a symbolic link holds, or nothing when path is no link (or links are not kept
// apart from their files here); errno on a failure to read one.
struct LinkTarget {
  std::optional<std::string> target;
  int error = 0;
};
LinkTarget read_link(const std::string& path);

// Can this process write the file, or make files in the folder? errno when not.
int check_writable(const std::string& path, bool folder);

// A new file under this name, never one that is there (EEXIST) nor a link's target;
// kept from the child processes started later. nullptr with errno set on failure.
std::FILE* create_new_file(const std::string& path);
// A file that is there, opened as it is (a device, a FIFO) for writing.
std::FILE* open_for_writing(const std::string& path);
// A stream of its own on standard output or error (1, 2): closing it leaves the stream open.
std::FILE* open_standard_stream(int stream);

// Puts from in to's place in one step, replacing a file of that name; errno on failure.
int replace_file(const std::string& from, const std::string& to);
void remove_file(const std::string& path);
// Makes a folder; errno on failure (EEXIST when something has the name).
int make_folder(const std::string& path);

// The errno values of a write that found no room: a full file system, a quota, a file
// larger than may be (what of ENOSPC, EDQUOT and EFBIG the system has).
std::span<const int> no_room_errors();

// This process's number, for names of its own.
unsigned long process_number();

// Standard error as C has it, unbuffered, wherever it goes: the Windows C runtime buffers
// it when it is a file or a pipe, which would hold a line back until exit (or lose it).
void settle_standard_streams();

// Is standard input, output or error (0, 1, 2) a terminal (a console window) that a
// person types at or reads?
bool is_terminal(int stream);

// The characters that end a folder's name in a path: "/", and on Windows also "\\".
const char* folder_separators();

}  // namespace vespera
