#pragma once
// Where an output goes and how it is written. A regular file (or a new one) is written
// whole or not at all: to a temporary name beside it, renamed onto it when complete;
// through a symlink, the link's target is replaced and the link stays. A device or a
// FIFO is written in place, as is this process's own standard output or error, whatever
// name reaches it ("-", /dev/stdout, /proc/self/fd/1).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "render/failure.hpp"

namespace vespera {

struct OutputTarget {
  enum class Kind : std::uint8_t {
    replaced,    // a regular file or a new one
    in_place,    // a device or a FIFO, opened as it is
    descriptor,  // standard output or standard error, written through the open descriptor
  };
  Kind kind = Kind::replaced;
  std::string name;      // as the command line gave it, for messages
  std::string option;    // the option that asked for it ("--trace"), for messages
  std::string path;      // what is opened or renamed onto: a symlink's final target
  int descriptor = -1;   // for Kind::descriptor: 1 or 2
  std::string identity;  // the same for two names of one file
};

// The one wording of an output that cannot be written, at the check or in the run:
// "cannot write NAME (--option): why", "-" named as standard output.
Failure write_fault(const std::string& name, const std::string& option, const std::string& why);

// Decides where name goes, only looking at the file system (nothing is made, opened or
// changed): the folder must exist and be writable, a device or FIFO writable; a folder,
// a socket or a name ending in '/' is refused. With dash_is_stdout, "-" is standard output.
Checked<OutputTarget> find_output(const std::string& name, bool dash_is_stdout);

// The same for a folder of outputs (--frames): an existing folder, or one that can be
// made in an existing writable folder.
Checked<OutputTarget> find_output_folder(const std::string& name);

// A file of our own naming in a folder of outputs (a frame): a new name or a regular
// file, replaced whole. A symlink there, or anything else but a regular file, is refused
// with the reason: nothing is ever written through a link planted in the folder. The
// refusal is the message, the replacement is the safety: it writes a new file under a
// name of its own (made with O_EXCL, never through a link) and renames it onto the name,
// which replaces a link planted after the look and never follows it.
Checked<OutputTarget> find_output_in_folder(const std::string& folder, const std::string& file);

// Does the file name end in this extension (".wav"), whatever its letter case?
bool has_extension(const std::string& path, const char* extension);

class OutputFile {
 public:
  explicit OutputFile(OutputTarget target);
  ~OutputFile();  // an unfinished replacement leaves nothing behind
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the temporary file beside a replaced file, or the file itself.
  Failure open();
  Failure write(const void* bytes, std::size_t size);
  // The open file as a stdio stream, for an encoder that writes to one; after it
  // failed, fault() says why.
  std::FILE* stream() { return file_; }
  Failure fault() const;
  // The one wording of a write that failed, for this file (write_fault's). Also
  // for another program's failure to write it (ffmpeg writing the temporary by name).
  Failure fault(const char* what) const;
  // Everything written: closes it and, for a replaced file, renames it into place.
  Failure finish();
  // Closes it and leaves a replaced file's temporary as it is, for another program to
  // read or write by name; it is removed with this object unless finish() follows.
  Failure close();

  const OutputTarget& target() const { return target_; }
  // The temporary file of a replaced target, for a program that writes it by name.
  const std::string& temp_path() const { return temp_; }

 private:
  OutputTarget target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool opened_ = false;
  bool finished_ = false;
};

// Writes bytes to target: the reason on failure.
Failure write_output(const OutputTarget& target, const std::string& bytes);

}  // namespace vespera
