/*
 * Decides where the bytes for a given name go, then writes them there. The find_ functions check a
 * name before anything is written and return an OutputTarget with its kind, path and identity, or
 * the reason it cannot be used. OutputFile acts on that kind: a replaced target is written to a
 * temporary file in the same folder and takes its name in finish, while the other kinds are
 * written directly. Calls run open, write, finish; without a successful finish the destructor
 * removes the temporary file.
 */
#include "render/output_file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/os_files.hpp"

namespace vespera {
namespace {

using Kind = FileFacts::Kind;

std::size_t last_separator(const std::string& path) { return path.find_last_of(folder_separators()); }

// The folder a path names its file in: "." for a bare name.
std::string folder_of(const std::string& path) {
  const auto slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  // For "/a.png" the part before the slash is empty, so the root is named outright.
  if (slash == 0) return "/";
  // A drive's root ("C:\\") is a folder of its own; "C:" is the drive's current folder.
  if (path[slash - 1] == ':') return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Failure error_failure(int error) { return Failure(std::strerror(error)); }

// The file a chain of symlinks ends at (which need not exist yet).
Checked<std::string> final_target(std::string path) {
  // Links that lead round in a circle would never end, so after 40 hops the answer is ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    const LinkTarget link = read_link(path);
    if (link.error != 0) return error_failure(link.error);
    if (!link.target) return path;
    const std::string& to = *link.target;
    // A relative link counts from the folder the link is in: "out/a.png" pointing to "b.png" leads
    // to "out/b.png".
    path = to.front() == '/' ? to : folder_of(path) + "/" + to;
  }
  return error_failure(ELOOP);
}

// Is this file one of the process's standard output or error? Which one, else -1.
int standard_stream_of(const FileFacts& file) {
  for (const int stream : {1, 2}) {
    // A closed stream is passed over, since it has no file to compare with.
    const FileFacts open = look_at_standard_stream(stream);
    if (open.kind != Kind::missing && open.identity == file.identity) return stream;
  }
  return -1;
}

// Can files be made in this folder?
Failure check_folder(const std::string& folder) {
  const FileFacts f = look_at(folder, true);
  if (f.error != 0) return error_failure(f.error);
  if (f.kind == Kind::missing) return error_failure(ENOENT);
  if (f.kind != Kind::folder) return error_failure(ENOTDIR);
  if (const int error = check_writable(folder, true)) return error_failure(error);
  return Failure();
}

// The name must not be empty, as back() needs a character; the callers check that first.
bool ends_in_separator(const std::string& name) { return std::strchr(folder_separators(), name.back()) != nullptr; }

}  // namespace

// For example "cannot write a.png (--frames): is a folder"; with no option the brackets are left
// out.
Failure write_fault(const std::string& name, const std::string& option, const std::string& why) {
  const std::string shown = name == "-" ? "standard output" : quote_if_needed(name);
  return Failure("cannot write " + shown + (option.empty() ? "" : " (" + option + ")") + ": " + why);
}

Checked<OutputTarget> find_output(const std::string& name, bool dash_is_stdout) {
  OutputTarget t;
  t.name = name;
  if (name.empty()) return Failure("no file name");
  if (dash_is_stdout && name == "-") {
    const FileFacts out = look_at_standard_stream(1);
    if (out.kind == Kind::missing) return Failure("standard output is closed");
    t.kind = OutputTarget::Kind::descriptor;
    t.descriptor = 1;
    t.identity = out.identity;
    return t;
  }
  if (ends_in_separator(name)) return Failure("names a folder");
  const FileFacts named = look_at(name, true);
  if (named.error != 0) return error_failure(named.error);
  if (named.kind != Kind::missing) {
    if (named.kind == Kind::folder) return Failure("is a folder");
    t.identity = named.identity;
    // A name such as /dev/stdout can lead to a stream the process already holds. This comes before
    // the socket test, so standard output that is a socket is still accepted under such a name.
    if (const int stream = standard_stream_of(named); stream >= 0) {
      t.kind = OutputTarget::Kind::descriptor;
      t.descriptor = stream;
      return t;
    }
    if (named.kind == Kind::socket) return Failure("is a socket");
    // A device or pipe is written in place: renaming a file over it would put a regular file where
    // it was.
    if (named.kind != Kind::regular) {
      if (const int error = check_writable(name, false)) return error_failure(error);
      t.kind = OutputTarget::Kind::in_place;
      t.path = name;
      return t;
    }
  }
  // The path becomes the end of the links, so the rename in finish replaces the file pointed to
  // and leaves the link itself standing.
  Checked<std::string> final = final_target(name);
  if (!final.ok()) return final.failure();
  t.path = final.value();
  const std::string folder = folder_of(t.path);
  if (Failure f = check_folder(folder)) return f;
  // A file that does not exist yet is identified by its folder and last name, so "a.png" and
  // "sub/../a.png" come out the same when both mean one folder.
  if (t.identity.empty()) {
    const FileFacts in = look_at(folder, true);
    if (in.error != 0) return error_failure(in.error);
    t.identity = in.identity + "/" + base_of(t.path);
  }
  return t;
}

Checked<OutputTarget> find_output_folder(const std::string& name) {
  OutputTarget t;
  t.name = name;
  t.path = name;
  if (name.empty()) return Failure("no folder name");
  const FileFacts named = look_at(name, true);
  if (named.error != 0) return error_failure(named.error);
  if (named.kind != Kind::missing) {
    if (named.kind != Kind::folder) return Failure("is not a folder");
    if (const int error = check_writable(name, true)) return error_failure(error);
    t.identity = named.identity;
    return t;
  }
  // The folder is not there yet and is not made here; its parent must exist and be writable.
  // Closing separators go first, so "frames//" has the last name "frames", and a lone "/" is kept.
  std::string bare = name;
  while (bare.size() > 1 && ends_in_separator(bare)) bare.pop_back();
  const std::string folder = folder_of(bare);
  if (Failure f = check_folder(folder)) return f;
  const FileFacts in = look_at(folder, true);
  if (in.error != 0) return error_failure(in.error);
  t.identity = in.identity + "/" + base_of(bare);
  return t;
}

Checked<OutputTarget> find_output_in_folder(const std::string& folder, const std::string& file) {
  OutputTarget t;
  t.name = folder + "/" + file;
  t.path = t.name;
  // With false a link is reported as a link instead of being followed, which is what lets the test
  // below refuse it.
  const FileFacts named = look_at(t.path, false);
  if (named.error != 0) return error_failure(named.error);
  if (named.kind != Kind::missing) {
    if (named.kind == Kind::link) return Failure("is a symbolic link, and nothing is written through one here");
    if (named.kind == Kind::folder) return Failure("is a folder");
    if (named.kind != Kind::regular) return Failure("is not a regular file");
    t.identity = named.identity;
  }
  return t;
}

// The path's letters are lowered but the extension's are not, so it must be given in lower case:
// ".png" matches "A.PNG".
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
  // The stream is closed before its file is removed. A failed rename in finish also leaves
  // finished_ false, so that temporary file goes here too; the other kinds have no temp_ and
  // nothing of theirs is removed.
  if (file_ != nullptr) std::fclose(file_);
  if (!finished_ && !temp_.empty()) remove_file(temp_);
}

Failure OutputFile::fault(const char* what) const { return write_fault(target_.name, target_.option, what); }

// Callers set errno to 0 before the operation, so 0 here means that it failed without giving a
// reason.
Failure OutputFile::fault() const { return fault(errno != 0 ? std::strerror(errno) : "the file could not take it"); }

Failure OutputFile::open() {
  switch (target_.kind) {
    case OutputTarget::Kind::replaced: {
      // A short name of our own, so that a target name near the length limit still fits;
      // new (O_EXCL), so never a link or a file of someone else's. Frames are written on
      // several threads at once.
      static std::atomic<unsigned> serial{0};
      const std::string folder = folder_of(target_.path);
      for (int tries = 0; file_ == nullptr; ++tries) {
        temp_ = folder + "/.vespera-render-" + std::to_string(process_number()) + "-" + std::to_string(serial++);
        file_ = create_new_file(temp_);
        // EEXIST means the name is taken, and the next serial number is tried; another error, or
        // too many tries, ends the search. temp_ is cleared so that the destructor does not remove
        // a file that was not made here.
        if (file_ == nullptr && (errno != EEXIST || tries > 100)) {
          temp_.clear();
          return fault(std::strerror(errno));
        }
      }
      break;
    }
    case OutputTarget::Kind::in_place: file_ = open_for_writing(target_.path); break;
    // A stream of its own, so that closing it leaves standard output open.
    case OutputTarget::Kind::descriptor: file_ = open_standard_stream(target_.descriptor); break;
  }
  if (file_ == nullptr) return fault(std::strerror(errno));
  opened_ = true;
  return Failure();
}

Failure OutputFile::write(const void* bytes, std::size_t size) {
  if (file_ == nullptr) return fault("the file is not open");
  errno = 0;
  if (std::fwrite(bytes, 1, size, file_) != size) return fault();
  return Failure();
}

// Buffered bytes may reach the disk only at fclose, so its result counts as much as an earlier
// write error, which must be read while the stream exists. file_ is null afterwards even on
// failure, so nothing closes it twice and another call does nothing.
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
  // Closing comes before the rename, so a file whose last bytes could not be written does not
  // replace the target.
  if (Failure f = close()) return f;
  if (target_.kind == OutputTarget::Kind::replaced) {
    if (const int error = replace_file(temp_, target_.path)) return fault(std::strerror(error));
  }
  finished_ = true;
  return Failure();
}

Failure write_output(const OutputTarget& target, const std::string& bytes) {
  // On an early return below, the destructor of out closes the stream and clears away the
  // temporary file.
  OutputFile out(target);
  if (Failure f = out.open()) return f;
  if (Failure f = out.write(bytes.data(), bytes.size())) return f;
  return out.finish();
}

}  // namespace vespera
