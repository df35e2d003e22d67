#pragma once
// Running the real programs from tests: environment, standard input, captured output,
// exit status and a time limit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
  int status = -1;  // exit status, or -1 when killed at the time limit
  std::string out, err;
  double seconds = 0;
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

class Process {
 public:
  // extra_fd, when not -1, is handed to the child as descriptor passed_fd.
  Process(std::vector<std::string> argv, const EnvChanges& env, const std::string& stdin_path = "/dev/null",
          int extra_fd = -1)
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
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, passed_fd);
    start_ = std::chrono::steady_clock::now();
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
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

  // Waits for the end, at most timeout seconds; then kills it.
  ProcessResult wait(double timeout_seconds) {
    ProcessResult r;
    if (pid_ <= 0) return r;
    int status = 0;
    const auto limit = start_ + std::chrono::duration<double>(timeout_seconds);
    for (;;) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > limit) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done_ = true;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    r.out = read_file(out_path());
    r.err = read_file(err_path());
    return r;
  }

  pid_t pid() const { return pid_; }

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
                                 const std::string& stdin_path = "/dev/null") {
  Process p(std::move(argv), env, stdin_path);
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
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

}  // namespace vespera::test
