#pragma once
// Running the real programs from tests: environment, standard input, captured output,
// exit status and a time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vespera::test {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when killed at the time limit or by a signal
  int signal = 0;   // the signal that ended it
  bool timed_out = false;
  std::string out, err;
  double seconds = 0;
  std::chrono::steady_clock::time_point ended{};
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Environment changes: a value sets the variable, an empty optional removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// The child's descriptor that Process's extra_fd becomes.
inline constexpr int passed_fd = 3;

// Where one of the child's standard descriptors comes from: a file it opens (standard
// input's default is /dev/null), a descriptor of the test's, closed, or captured to a
// file that wait() reads (the default for standard output and error).
struct Stream {
  enum class Kind { path, descriptor, closed, captured };
  Stream(std::string p) : kind(Kind::path), path(std::move(p)) {}  // NOLINT: a path reads as a stream
  Stream(const char* p) : Stream(std::string(p)) {}                // NOLINT
  static Stream from_descriptor(int fd) { return Stream(Kind::descriptor, fd); }
  static Stream closed() { return Stream(Kind::closed, -1); }
  static Stream captured() { return Stream(Kind::captured, -1); }

  Kind kind = Kind::captured;
  std::string path;
  int fd = -1;

 private:
  Stream(Kind k, int d) : kind(k), fd(d) {}
};

class Process {
 public:
  // The child starts with the default action for the signals the tests send, whatever
  // this process inherited; those in blocked_signals start blocked. extra_fd, when not
  // -1, is handed to the child as descriptor passed_fd. It starts in directory cwd
  // when one is given.
  Process(std::vector<std::string> argv, const EnvChanges& env, const Stream& in = "/dev/null",
          const Stream& out = Stream::captured(), const Stream& err = Stream::captured(),
          const std::vector<int>& blocked_signals = {}, int extra_fd = -1, const std::string& cwd = {})
      : tag_(std::to_string(getpid()) + "-" + std::to_string(counter()++)) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string kv = *e;
      const auto eq = kv.find('=');
      if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
      if (v) {
        vars[k] = *v;
      } else {
        vars.erase(k);
      }
    }
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : argv) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string captured[3] = {"", out_path(), err_path()};
    const Stream* streams[3] = {&in, &out, &err};
    for (int fd = 0; fd < 3; ++fd) {
      const Stream& st = *streams[fd];
      switch (st.kind) {
        case Stream::Kind::path:
          posix_spawn_file_actions_addopen(&actions, fd, st.path.c_str(), fd == 0 ? O_RDONLY : O_WRONLY, 0);
          break;
        case Stream::Kind::descriptor: posix_spawn_file_actions_adddup2(&actions, st.fd, fd); break;
        case Stream::Kind::closed: posix_spawn_file_actions_addclose(&actions, fd); break;
        case Stream::Kind::captured:
          posix_spawn_file_actions_addopen(&actions, fd, captured[fd].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          break;
      }
    }
    if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, passed_fd);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, blocked;
    sigemptyset(&defaults);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, number);
    sigemptyset(&blocked);
    for (const int number : blocked_signals) sigaddset(&blocked, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    start_ = std::chrono::steady_clock::now();
    if (posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0 && !done_) {
      // Asked first, so that a server can take its lock files with it.
      kill(pid_, SIGTERM);
      for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(10'000);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unlink(out_path().c_str());
    unlink(err_path().c_str());
  }

  // Waits for the end, at most timeout seconds from now; then kills it.
  ProcessResult wait(double timeout_seconds) {
    ProcessResult r;
    if (pid_ <= 0) return r;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    for (;;) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        break;
      }
      if (std::chrono::steady_clock::now() > limit) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        r.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r.ended = std::chrono::steady_clock::now();
    done_ = true;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    r.out = read_file(out_path());
    r.err = read_file(err_path());
    return r;
  }

  pid_t pid() const { return pid_; }
  // Still running (an ended child is left for wait to collect)?
  bool running() const {
    siginfo_t info{};
    return pid_ > 0 && !done_ && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  // Standard error so far, while it runs.
  std::string err_so_far() const { return read_file(err_path()); }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string out_path() const { return "/tmp/vespera-test-" + tag_ + ".out"; }
  std::string err_path() const { return "/tmp/vespera-test-" + tag_ + ".err"; }

  std::string tag_;
  pid_t pid_ = -1;
  bool done_ = false;
  std::chrono::steady_clock::time_point start_;
};

inline ProcessResult run_process(std::vector<std::string> argv, const EnvChanges& env, double timeout_seconds,
                                 const Stream& in = "/dev/null", const Stream& out = Stream::captured()) {
  Process p(std::move(argv), env, in, out);
  return p.wait(timeout_seconds);
}

// Polls condition every few milliseconds until it holds, at most timeout seconds;
// returns whether it held.
template <class Condition>
bool wait_until(Condition&& condition, double timeout_seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Whether the process has a handler of its own for signal number sig (Linux's
// /proc/PID/status lists them as a hexadecimal mask, SigCgt).
inline bool catches_signal(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0;
  }
  return false;
}

inline bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string binary(const std::string& name) { return std::string(VESPERA_BINARY_DIR) + "/" + name; }

}  // namespace vespera::test

namespace vespera::test {

// A pseudo terminal: its far end can stand in for a terminal on standard input.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  const std::string& path() const { return path_; }

  // What the far end has written so far (the terminal turns each newline into CR LF).
  std::string read_available() const {
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

  // Types these bytes at the terminal, as its keyboard would.
  bool type(const std::string& bytes) const {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Whether the terminal gathers lines and echoes what is typed, as a shell leaves it.
  bool in_line_mode() const {
    termios t{};
    return tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
  }

  // The terminal's settings as `stty -g` prints them.
  std::string settings() const {
    std::string text;
    if (FILE* f = popen(("stty -g < " + path_).c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, f) != nullptr) text += buffer;
      pclose(f);
    }
    return text;
  }

 private:
  int master_ = -1;
  std::string path_;
};

// A file holding one Escape, for standard input: the show quits at its first poll and
// writes the quit text.
class EscapeInput {
 public:
  EscapeInput() { std::ofstream(path_, std::ios::binary) << '\x1b'; }
  ~EscapeInput() { unlink(path_.c_str()); }
  EscapeInput(const EscapeInput&) = delete;
  EscapeInput& operator=(const EscapeInput&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_ = "/tmp/vespera-escape-input-" + std::to_string(getpid());
};

// Standard input as a pipe the test holds open and never writes: the show waits for
// bytes, keeping its window alive, until something else ends it.
class SilentPipe {
 public:
  SilentPipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~SilentPipe() {
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  SilentPipe(const SilentPipe&) = delete;
  SilentPipe& operator=(const SilentPipe&) = delete;
  Stream read_end() const { return Stream::from_descriptor(fds_[0]); }
  void close_write_end() {
    close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace vespera::test
