// The child process on POSIX systems: posix_spawnp, pipes, waitpid. Frames are handed to
// the pipe by reference (vmsplice) where Linux allows it.
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace vespera {

bool program_on_path(const std::string& name) {
  // The folders posix_spawnp searches: PATH, or the system's default path without one.
  std::string dirs;
  if (const char* path = std::getenv("PATH")) {
    dirs = path;
  } else {
    dirs.resize(confstr(_CS_PATH, nullptr, 0));
    if (!dirs.empty()) confstr(_CS_PATH, dirs.data(), dirs.size());
    dirs = dirs.c_str();
  }
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    // A folder of that name is searchable, not runnable: only a file counts.
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string where_to_get(const std::string& name) { return "Debian package " + name; }

struct ChildProcess::State {
  pid_t pid = -1;
  int input = -1;   // the write end of the child's standard input
  int errors = -1;  // the read end of its standard error
  std::thread reader;
  std::string said;
  bool copies_only = false;  // the input took no pages by reference

  // Reads the child's standard error on a thread of its own, keeping its last 16 KB.
  void read_errors() {
    // The stop signals are the main thread's to take, to end its waits: the reader runs
    // with every signal blocked.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    reader = std::thread([this] {
      constexpr std::size_t keep = 16384;
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(errors, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
        if (said.size() > 2 * keep) said.erase(0, said.size() - keep);
      }
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void close_input() {
    if (input >= 0) close(std::exchange(input, -1));
  }

  void end_reader() {
    if (reader.joinable()) reader.join();
    if (errors >= 0) close(std::exchange(errors, -1));
  }
};

ChildProcess::ChildProcess(GiveUp give_up) : give_up_(give_up), state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  kill();
  state_->end_reader();
}

bool ChildProcess::running() const { return state_->pid > 0; }

namespace {

// Our environment with the settings put in, each replacing a variable of its name.
std::vector<char*> environment_with(const std::vector<std::string>& settings) {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
      const std::size_t name = setting.find('=');
      return entry.size() > name && entry.compare(0, name + 1, setting, 0, name + 1) == 0;
    });
    if (!replaced) env.push_back(*e);
  }
  for (const std::string& setting : settings) env.push_back(const_cast<char*>(setting.c_str()));
  env.push_back(nullptr);
  return env;
}

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& argv, bool input, const std::vector<std::string>& settings) {
  kill();
  State& s = *state_;
  s.end_reader();
  s.said.clear();
  s.copies_only = false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int in[2] = {-1, -1}, err[2] = {-1, -1};
  if (input && pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    if (input) {
      close(in[0]);
      close(in[1]);
    }
    return false;
  }
  s.errors = err[0];
  s.read_errors();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  std::vector<char*> env = environment_with(settings);
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The child alone holds its ends now: its standard error ends when it does.
  close(err[1]);
  if (input) {
    close(in[0]);
    if (pid < 0) {
      close(in[1]);
    } else {
      // A frame is megabytes: the largest pipe an unprivileged process may ask for
      // takes far fewer trips between the two programs than the 64 KB default.
      fcntl(in[1], F_SETPIPE_SZ, 1 << 20);
      s.input = in[1];
    }
  }
  s.pid = pid;
  return pid > 0;
}

std::size_t ChildProcess::input_capacity() const {
  if (state_->input < 0) return 0;
  const long capacity = fcntl(state_->input, F_GETPIPE_SZ);
  return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
}

ChildProcess::Sent ChildProcess::send(const void* bytes, std::size_t size, bool by_reference) {
  State& s = *state_;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  // Blocking writes of the whole: the stop signals come without SA_RESTART, so a write
  // that waits for the child returns early when one arrives.
  std::size_t done = 0;
  while (done < size) {
    if (give_up_()) return Sent::given_up;
    if (s.input < 0) return Sent::closed;
    ssize_t n = 0;
    if (by_reference && !s.copies_only) {
      iovec part{const_cast<std::uint8_t*>(from + done), size - done};
      n = vmsplice(s.input, &part, 1, 0);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        s.copies_only = true;  // not a pipe after all: copies from here on
        continue;
      }
    } else {
      n = write(s.input, from + done, size - done);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      s.close_input();
      return Sent::closed;
    }
    done += static_cast<std::size_t>(n);
  }
  return Sent::all;
}

void ChildProcess::end_input() { state_->close_input(); }

namespace {

void nap() {
  const timespec ten_ms{0, 10'000'000};
  nanosleep(&ten_ms, nullptr);
}

void reap(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

ChildEnd ChildProcess::wait() {
  State& s = *state_;
  s.close_input();
  ChildEnd end;
  if (s.pid <= 0) return end;
  const pid_t pid = std::exchange(s.pid, -1);
  int status = 0;
  for (;;) {
    if (give_up_()) {
      ::kill(pid, SIGKILL);
      reap(pid, status);
      return end;
    }
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return end;
    nap();
  }
  if (WIFEXITED(status)) {
    end.exited = true;
    end.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.over_file_size_limit = WTERMSIG(status) == SIGXFSZ;
    if (const char* name = strsignal(WTERMSIG(status))) end.killed_by = name;
  }
  return end;
}

void ChildProcess::kill() {
  State& s = *state_;
  s.close_input();
  if (s.pid > 0) {
    ::kill(s.pid, SIGKILL);
    int status = 0;
    reap(std::exchange(s.pid, -1), status);
  }
}

const std::string& ChildProcess::said() {
  state_->end_reader();
  return state_->said;
}

}  // namespace vespera
