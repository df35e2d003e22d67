// Another program run beside ours: found as starting it finds it, fed through its pipe
// (by reference and by copy), its standard error kept, its ending told, and killed when a
// stop comes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "scratch.hpp"

namespace vespera {
namespace {

using test::Scratch;

bool never() { return false; }
std::atomic<bool> stop_now{false};
bool stop_asked() { return stop_now.load(); }

// Sets PATH for one scope.
class PathSet {
 public:
  explicit PathSet(const char* value) {
    if (const char* old = std::getenv("PATH")) old_ = old, had_ = true;
    if (value != nullptr) {
      setenv("PATH", value, 1);
    } else {
      unsetenv("PATH");
    }
  }
  ~PathSet() {
    if (had_) {
      setenv("PATH", old_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

void make_file(const std::string& path, mode_t mode) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("#!/bin/sh\n", f);
  std::fclose(f);
  chmod(path.c_str(), mode);
}

TEST(ProgramOnPath, OnlyARunnableFileCounts) {
  Scratch tmp;
  mkdir((tmp / "a").c_str(), 0777);
  mkdir((tmp / "b").c_str(), 0777);
  make_file(tmp / "a/tool", 0755);
  make_file(tmp / "a/plain", 0644);
  mkdir((tmp / "a/folder").c_str(), 0777);
  make_file(tmp / "b/later", 0755);
  const std::string both = tmp / "a" + ":" + tmp / "b";
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"tool", true}, {"later", true}, {"plain", false}, {"folder", false}, {"missing", false}};
  PathSet path(both.c_str());
  for (const auto& c : cases) EXPECT_EQ(program_on_path(c.name), c.found) << c.name;
}

TEST(ProgramOnPath, WithoutPathTheSystemsDefaultPath) {
  PathSet path(nullptr);
  EXPECT_TRUE(program_on_path("sh"));
  EXPECT_FALSE(program_on_path("no-such-program-here"));
}

// A megabyte through the pipe, both ways of sending; the child's exit status and what it
// said on standard error come back.
TEST(ChildProcess, FedThroughItsPipeItsWordsAndStatusKept) {
  std::signal(SIGPIPE, SIG_IGN);  // as the programs that run children have it
  for (const bool by_reference : {true, false}) {
    SCOPED_TRACE(by_reference);
    ChildProcess child(never);
    ASSERT_TRUE(child.start({"sh", "-c", "wc -c >&2; echo out; exit 3"}, true));
    EXPECT_TRUE(child.running());
    EXPECT_GT(child.input_capacity(), 0u);
    std::vector<char> bytes(1 << 20, 'x');
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(child.send(bytes.data() + i * (1 << 18), 1 << 18, by_reference), ChildProcess::Sent::all);
    }
    const ChildEnd end = child.wait();
    EXPECT_FALSE(child.running());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 3);
    EXPECT_FALSE(end.succeeded());
    EXPECT_EQ(child.said(), "1048576\n") << "standard error kept, standard output nowhere";
  }
}

// The child's environment is ours with the settings put in: one replacing a variable of
// ours, one new; the rest of ours as it is.
TEST(ChildProcess, SettingsPutIntoItsEnvironment) {
  setenv("VESPERA_TEST_KEPT", "kept", 1);
  setenv("VESPERA_TEST_SET", "ours", 1);
  ChildProcess child(never);
  ASSERT_TRUE(child.start({"sh", "-c",
                           "printf '%s %s %s' \"$VESPERA_TEST_KEPT\" \"$VESPERA_TEST_SET\" \"$VESPERA_TEST_NEW\" >&2; "
                           "env | grep -c '^VESPERA_TEST_SET=' >&2"},
                          false, {"VESPERA_TEST_SET=theirs", "VESPERA_TEST_NEW=a=b"}));
  EXPECT_TRUE(child.wait().succeeded());
  EXPECT_EQ(child.said(), "kept theirs a=b1\n") << "once each";
  unsetenv("VESPERA_TEST_KEPT");
  unsetenv("VESPERA_TEST_SET");
}

TEST(ChildProcess, EndingsTold) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_DFL);  // the system's own action, as a program starts with
  Scratch tmp;
  {
    ChildProcess child(never);
    ASSERT_TRUE(child.start({"sh", "-c", "exit 0"}, false));
    EXPECT_TRUE(child.wait().succeeded());
  }
  {
    // Over the limit on the size of files: killed by the system, and said so.
    ChildProcess child(never);
    ASSERT_TRUE(
        child.start({"sh", "-c", "ulimit -f 1; exec head -c 100000 /dev/zero > '" + (tmp / "big") + "'"}, false));
    const ChildEnd end = child.wait();
    EXPECT_FALSE(end.exited);
    EXPECT_TRUE(end.over_file_size_limit);
    EXPECT_EQ(end.killed_by, strsignal(SIGXFSZ));
  }
  {
    // A child that reads nothing and ends: the sending is told it is closed.
    ChildProcess child(never);
    ASSERT_TRUE(child.start({"sh", "-c", "exec 0<&-; echo gone >&2"}, true));
    std::vector<char> bytes(4 << 20, 'x');
    EXPECT_EQ(child.send(bytes.data(), bytes.size(), true), ChildProcess::Sent::closed);
    EXPECT_TRUE(child.wait().succeeded());
    EXPECT_EQ(child.said(), "gone\n");
  }
  {
    ChildProcess child(never);
    EXPECT_FALSE(child.start({"no-such-program-here"}, true));
    EXPECT_FALSE(child.running());
    EXPECT_FALSE(child.wait().exited);
    EXPECT_EQ(child.said(), "");
  }
}

// A stop ends a wait and a send at once, and the child with it.
TEST(ChildProcess, AStopKillsItAtOnce) {
  std::signal(SIGPIPE, SIG_IGN);
  ChildProcess child(stop_asked);
  ASSERT_TRUE(child.start({"sh", "-c", "exec sleep 30"}, true));
  std::vector<char> bytes(4 << 20, 'x');
  stop_now = true;
  EXPECT_EQ(child.send(bytes.data(), bytes.size(), false), ChildProcess::Sent::given_up);
  const auto before = std::chrono::steady_clock::now();
  const ChildEnd end = child.wait();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_FALSE(end.exited);
  EXPECT_FALSE(end.over_file_size_limit);
  stop_now = false;
}

}  // namespace
}  // namespace vespera
