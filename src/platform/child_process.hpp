#pragma once
// Another program run beside this one, without a shell, as the renderer runs its encoder:
// found on the PATH, fed through a pipe, its words on standard error kept for the one line
// a failure is told in, waited for, killed. The same face on every system; each system's
// side is a room of its own (platform/posix/, platform/windows/).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vespera {

// Is there a runnable file of this name where starting the program would look for it (the
// folders of the PATH, or the system's default path without one)?
bool program_on_path(const std::string& name);

// Where a program that is not there comes from, in this system's words: "Debian package
// ffmpeg", or on Windows the .exe on the PATH.
std::string where_to_get(const std::string& name);

// How a child ended.
struct ChildEnd {
  bool exited = false;  // on its own, with a status (not killed)
  int status = -1;      // its exit status when it exited
  // Killed by the system for writing beyond the limit on the size of files it may write.
  bool over_file_size_limit = false;
  std::string killed_by;  // when it was killed: the system's name for what did it ("Killed")
  bool succeeded() const { return exited && status == 0; }
};

class ChildProcess {
 public:
  // Asked while the child is waited for or fed: true ends the wait, and the child with it
  // (a stop signal has come). A plain function: nothing is allocated to hold it.
  using GiveUp = bool (*)();

  explicit ChildProcess(GiveUp give_up);
  ~ChildProcess();  // a child still running is killed and waited for
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0], found as program_on_path finds it. Its standard output goes nowhere;
  // with `input` its standard input is a pipe that send() writes, else it reads nothing.
  // False when it could not be started. A child started before is killed first. The
  // child's environment is ours, with `settings` ("NAME=value") set in it.
  bool start(const std::vector<std::string>& argv, bool input, const std::vector<std::string>& settings = {});
  bool running() const;

  // How many bytes the pipe to the child holds before a send waits (0 when unknown).
  std::size_t input_capacity() const;

  enum class Sent { all, given_up, closed };
  // Writes all the bytes, waiting for the child to read them: `all`, or `given_up` when
  // GiveUp said so, or `closed` when the child no longer reads (it has ended or is
  // ending; wait() tells how). With by_reference, the system may hand the child the pages
  // themselves instead of copies (where it cannot, it copies): the bytes must then stay
  // as they are until the child has read them, which is certain once input_capacity()
  // more bytes have been sent after them.
  Sent send(const void* bytes, std::size_t size, bool by_reference);
  // The end of the input: the child reads to its end.
  void end_input();

  // Waits until the child has ended; GiveUp kills it, and it counts as killed.
  ChildEnd wait();
  // Kills the child at once, if it runs, and waits for it to go.
  void kill();

  // What the child wrote on its standard error, its last 16 KB, once it has ended (or
  // could not be started): read as it comes, so that the child never waits on a full
  // pipe whatever it says, and through a pipe, not a file, so that neither a full disk nor
  // a limit on the size of files keeps the words out.
  const std::string& said();

 private:
  struct State;
  GiveUp give_up_;
  std::unique_ptr<State> state_;
};

}  // namespace vespera
