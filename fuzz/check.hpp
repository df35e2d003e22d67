#pragma once
// What the fuzz targets share: a finding stops the run with its reason, so that
// libFuzzer keeps the input that caused it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/error.hpp"

namespace vespera::fuzz {

[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// A rule of the target: the reason is only put together when the rule is broken.
#define FUZZ_REQUIRE(ok, what)                 \
  do {                                         \
    if (!(ok)) ::vespera::fuzz::finding(what); \
  } while (false)

// Loops over every pixel in the targets' own checks and models: no coverage hooks, which
// would cost more than the services under test and guide nothing.
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))

// An empty folder of the target's own under /tmp (name: a mkdtemp pattern), where its
// command lines are read; removed at exit, which it can only be while it stays empty.
inline std::string empty_folder(std::string name) {
  if (mkdtemp(name.data()) == nullptr) finding("no folder to run in");
  static std::string made;
  made = name;
  std::atexit([] { rmdir(made.c_str()); });
  return made;
}

inline std::string describe(const ProgramError& e) {
  return "error " + std::to_string(static_cast<int>(e.number)) + " (" + e.place + ")";
}

// Is the text valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF)?
inline bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace vespera::fuzz
