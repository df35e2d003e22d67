// The window's F12 file: the first free number, taken once, and the viewer told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/sdl/screenshot_file.hpp"
#include "scratch.hpp"

namespace vespera {
namespace {

// Each test fills a scratch directory with names already taken, asks save_screenshot for a file
// there, and compares the whole message it returns. The files made here hold the word "taken" and
// no picture, which later shows that an existing file kept its content. Failures are read from the
// same returned message, so one call covers both outcomes.
void touch(const std::string& path) { std::ofstream(path) << "taken"; }

TEST(ScreenshotFile, TakesTheFirstFreeNumber) {
  test::Scratch s;
  touch(s / "vespera-0001.png");
  touch(s / "vespera-0003.png");
  const ScreenState screen{};
  EXPECT_EQ(save_screenshot(screen, s.dir), "vespera: the screen is saved as " + (s / "vespera-0002.png") + "\n");
  // The first save filled the gap at 2, so 1 to 3 are now taken and the search ends at 4.
  EXPECT_EQ(save_screenshot(screen, s.dir), "vespera: the screen is saved as " + (s / "vespera-0004.png") + "\n");
  std::ifstream png(s / "vespera-0002.png", std::ios::binary);
  char signature[8] = {};
  png.read(signature, 8);
  // A PNG file begins with the byte 0x89, so its three letters start at offset 1.
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  std::ifstream kept(s / "vespera-0001.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "taken") << "a taken name is never written";
}

TEST(ScreenshotFile, SaysWhyNothingWasSaved) {
  test::Scratch s;
  for (int n = 1; n <= last_screenshot_number; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "vespera-%04d.png", n);
    touch(s / name);
  }
  EXPECT_EQ(save_screenshot(ScreenState{}, s.dir),
            "vespera: cannot save the screen in " + s.dir + ": vespera-0001.png to vespera-9999.png are all taken\n");
  EXPECT_EQ(save_screenshot(ScreenState{}, s / "missing"),
            "vespera: cannot save the screen in " + (s / "missing") + ": No such file or directory\n");
  if (geteuid() != 0) {  // root writes anywhere
    test::Scratch r;
    // Mode 0500 lets the directory be read and searched but allows no new file in it. Write
    // permission comes back before r goes out of scope.
    chmod(r.dir.c_str(), 0500);
    EXPECT_NE(save_screenshot(ScreenState{}, r.dir).find("Permission denied"), std::string::npos);
    chmod(r.dir.c_str(), 0700);
  }
}

}  // namespace
}  // namespace vespera
