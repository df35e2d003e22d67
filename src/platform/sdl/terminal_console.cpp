/*
 * Handles the terminal through POSIX calls: reads keys a byte at a time under a time limit and
 * writes the final screen as UTF-8.
 */
#include "platform/sdl/terminal_console.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "screen/text_dump.hpp"

namespace vespera {

bool colors_wanted_here() {
  return colors_wanted(std::getenv("NO_COLOR"), std::getenv("TERM"), isatty(STDOUT_FILENO) == 1);
}

InputByte poll_input_byte(int timeout_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A timeout and a failed poll both come back as silent, the default status.
  if (::poll(&p, 1, timeout_ms) <= 0) return {};
  std::uint8_t byte = 0;
  const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
  if (n == 1) return {InputByte::Status::byte, byte};
  if (n == 0) return {InputByte::Status::ended};
  if (errno != EINTR && errno != EAGAIN) return {.status = InputByte::Status::failed, .error = errno};
  return {};
}

bool write_final_text(const ScreenState& screen) {
  const std::string text = text_screen_utf8(screen, colors_wanted_here());
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush comes first so that it runs even after a short write; buffered text can still fail
  // here.
  return std::fflush(stdout) == 0 && written;
}

}  // namespace vespera
