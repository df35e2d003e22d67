/*
 * Claims the first free numbered name by creating the file, writes the screen into it as a PNG,
 * and returns the message for success or failure. A file that could not be written and closed
 * without error is removed again.
 */
#include "platform/sdl/screenshot_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/guard_main.hpp"
#include "platform/os_files.hpp"
#include "platform/screen_png.hpp"

namespace vespera {
namespace {

std::string in_directory(const std::string& directory, const std::string& name) {
  // For "." the path is the bare name, which is also what the viewer is told.
  return directory == "." ? name : directory + "/" + name;
}

}  // namespace

ScreenshotFile create_first_free_screenshot(const std::string& directory) {
  ScreenshotFile file;
  char name[32] = {};
  for (int n = 1; n <= last_screenshot_number; ++n) {
    std::snprintf(name, sizeof name, "vespera-%04d.png", n);
    file.file = create_new_file(in_directory(directory, name));
    if (file.file != nullptr) {
      file.name = name;
      return file;
    }
    file.error = errno;
    // Only a taken name makes the next number worth trying; another error, such as a missing
    // directory, would just repeat.
    if (errno != EEXIST) break;
  }
  return file;
}

std::string save_screenshot(const ScreenState& screen, const std::string& directory) {
  const ScreenshotFile file = create_first_free_screenshot(directory);
  const std::string where = directory == "." ? "the current directory" : directory;
  if (file.file == nullptr) {
    return report_line(player_program, "cannot save the screen in " + where + ": " +
                                           (file.error == EEXIST ? "vespera-0001.png to vespera-9999.png are all taken"
                                                                 : std::strerror(file.error))) +
           "\n";
  }
  const std::string path = in_directory(directory, file.name);
  const bool written = encode_screen_png(file.file, screen);
  // The file is closed even after a failed write, and the result counts: buffered bytes may fail
  // to reach the disk only here.
  const bool closed = std::fclose(file.file) == 0;
  if (written && closed) return report_line(player_program, "the screen is saved as " + path) + "\n";
  // Kept before remove_file, which may change errno.
  const int why = errno;
  remove_file(path);
  return report_line(player_program, "cannot save the screen as " + path + ": " + std::strerror(why)) + "\n";
}

}  // namespace vespera
