#pragma once
// The window's F12: the screen saved as vespera-NNNN.png, under the first free number.
#include <cstdio>
#include <string>

#include "screen/screen.hpp"

namespace vespera {

// The last of the numbers vespera-0001.png to vespera-9999.png.
inline constexpr int last_screenshot_number = 9999;

// A file of the first free name, created: made new, it takes the name even from another
// copy of the program saving at the same moment. file is nullptr when none could be made
// (error says why: EEXIST when every number is taken).
struct ScreenshotFile {
  std::FILE* file = nullptr;
  std::string name;  // the file's name, without the directory
  int error = 0;
};
ScreenshotFile create_first_free_screenshot(const std::string& directory);

// Saves the screen in the directory; returns the line that tells the viewer the name,
// or why it was not saved.
std::string save_screenshot(const ScreenState& screen, const std::string& directory = ".");

}  // namespace vespera
