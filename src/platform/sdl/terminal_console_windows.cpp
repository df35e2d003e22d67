// The Windows side of terminal_console.hpp: the console the program was started from, or
// the pipe or file its standard streams are.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sdl/terminal_console.hpp"
#include "screen/text_dump.hpp"

namespace vespera {
namespace {

// A console shows colours through virtual-terminal sequences once they are turned on,
// where it has them (Windows 10 and later); an older one would print them as text.
bool console_takes_sequences() {
  static const bool takes = [] {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode) == 0) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }();
  return takes;
}

std::uint64_t now_ms() { return GetTickCount64(); }

// A key typed at the console gives its character as UTF-8, as a terminal's keys do; the
// bytes after the first wait here for the next polls.
struct PendingBytes {
  std::uint8_t bytes[4] = {};
  int count = 0;
  int next = 0;
};
PendingBytes pending;

void queue_utf8(char32_t c) {
  pending = {};
  std::uint8_t* b = pending.bytes;
  if (c < 0x80) {
    b[0] = static_cast<std::uint8_t>(c);
    pending.count = 1;
  } else if (c < 0x800) {
    b[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    b[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    pending.count = 2;
  } else if (c < 0x10000) {
    b[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    b[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    b[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    pending.count = 3;
  } else {
    b[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    b[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    b[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    b[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    pending.count = 4;
  }
}

InputByte from_console(HANDLE input, int timeout_ms) {
  const std::uint64_t until = now_ms() + static_cast<std::uint64_t>(timeout_ms);
  wchar_t high_surrogate = 0;
  for (;;) {
    const std::uint64_t now = now_ms();
    const DWORD wait = now >= until ? 0 : static_cast<DWORD>(until - now);
    if (WaitForSingleObject(input, wait) != WAIT_OBJECT_0) return {};
    INPUT_RECORD record{};
    DWORD read = 0;
    if (ReadConsoleInputW(input, &record, 1, &read) == 0) return {.status = InputByte::Status::failed, .error = EIO};
    if (read != 1 || record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown == 0) continue;
    const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
    if (c == 0) continue;  // Shift, an arrow: no character, as a terminal sends none
    if (c >= 0xD800 && c < 0xDC00) {
      high_surrogate = c;
      continue;
    }
    char32_t code = c;
    if (c >= 0xDC00 && c < 0xE000) {
      if (high_surrogate == 0) continue;
      code = 0x10000 + ((static_cast<char32_t>(high_surrogate) - 0xD800) << 10) + (static_cast<char32_t>(c) - 0xDC00);
    }
    // Enter is a line's end, as the terminal hands it on.
    queue_utf8(code == U'\r' ? U'\n' : code);
    pending.next = 1;
    return {InputByte::Status::byte, pending.bytes[0]};
  }
}

InputByte read_one(HANDLE input) {
  std::uint8_t byte = 0;
  DWORD read = 0;
  if (ReadFile(input, &byte, 1, &read, nullptr) != 0) {
    if (read == 1) return {InputByte::Status::byte, byte};
    return {InputByte::Status::ended};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {InputByte::Status::ended};
  return {.status = InputByte::Status::failed, .error = EIO};
}

InputByte from_pipe(HANDLE input, int timeout_ms) {
  // A pipe cannot be waited on: it is looked at until a byte is there or the time is up.
  const std::uint64_t until = now_ms() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    DWORD available = 0;
    // A pipe whose writer has gone cannot be looked at (some say so with another error
    // than ERROR_BROKEN_PIPE): what is left in it is read, then its end.
    if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) == 0) return read_one(input);
    if (available > 0) return read_one(input);
    if (now_ms() >= until) return {};
    Sleep(1);
  }
}

}  // namespace

bool colors_wanted_here() {
  return colors_wanted(std::getenv("NO_COLOR"), std::getenv("TERM"), console_takes_sequences());
}

InputByte poll_input_byte(int timeout_ms) {
  if (pending.next < pending.count) return {InputByte::Status::byte, pending.bytes[pending.next++]};
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return {InputByte::Status::ended};
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) != 0) return from_console(input, timeout_ms);
  if (GetFileType(input) == FILE_TYPE_PIPE) return from_pipe(input, timeout_ms);
  return read_one(input);  // a file, or NUL: never waits
}

bool write_final_text(const ScreenState& screen) {
  const std::string text = text_screen_utf8(screen, colors_wanted_here());
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode) == 0) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written;
  }
  // To the console in UTF-16, which it shows whatever its code page: the CP437 glyphs
  // ("Qu¡TTeR!!!") come out as they are drawn.
  std::fflush(stdout);
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  DWORD written = 0;
  if (WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) == 0) {
    errno = EIO;
    return false;
  }
  return written == wide.size();
}

}  // namespace vespera
