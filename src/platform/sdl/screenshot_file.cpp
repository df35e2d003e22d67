#include "platform/sdl/screenshot_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/screen_png.hpp"

namespace vespera {
namespace {

std::string in_directory(const std::string& directory, const std::string& name) {
  return directory == "." ? name : directory + "/" + name;
}

}  // namespace

ScreenshotFile create_first_free_screenshot(const std::string& directory) {
  ScreenshotFile file;
  char name[32] = {};
  for (int n = 1; n <= last_screenshot_number; ++n) {
    std::snprintf(name, sizeof name, "vespera-%04d.png", n);
    file.fd = ::open(in_directory(directory, name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd >= 0) {
      file.name = name;
      return file;
    }
    file.error = errno;
    if (errno != EEXIST) break;
  }
  return file;
}

std::string save_screenshot(const ScreenState& screen, const std::string& directory) {
  const ScreenshotFile file = create_first_free_screenshot(directory);
  const std::string where = directory == "." ? "the current directory" : directory;
  if (file.fd < 0) {
    return "vespera: cannot save the screen in " + where + ": " +
           (file.error == EEXIST ? "vespera-0001.png to vespera-9999.png are all taken" : std::strerror(file.error)) +
           "\n";
  }
  const std::string path = in_directory(directory, file.name);
  std::FILE* f = ::fdopen(file.fd, "wb");
  const bool written = f != nullptr && encode_screen_png(f, screen);
  const bool closed = f != nullptr ? std::fclose(f) == 0 : ::close(file.fd) == 0;
  if (written && closed) return "vespera: the screen is saved as " + path + "\n";
  const int why = errno;
  ::unlink(path.c_str());
  return "vespera: cannot save the screen as " + path + ": " + std::strerror(why) + "\n";
}

}  // namespace vespera
