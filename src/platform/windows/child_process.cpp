// The child process on Windows: CreateProcessW with anonymous pipes for its standard
// input and error, found on the PATH as ffmpeg.exe. Windows copies what is written into
// the pipe, so frames are never handed over by reference.
#include "platform/child_process.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string_view>
#include <thread>
#include <utility>

namespace vespera {
namespace {

// Asked of the pipe to the child: the same megabyte the POSIX side asks for.
constexpr DWORD input_pipe_bytes = 1 << 20;
// Written at a time, so that a stop is looked at often while the child reads slowly.
constexpr std::size_t largest_write = 1 << 16;

std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

// The name of an environment entry "NAME=value"; entries of the system's own, such as
// "=C:=C:\\", begin with their "=".
std::wstring_view entry_name(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

// Our environment with the settings put in, each replacing a variable of its name (names
// are alike in any case), as the block CreateProcessW takes: sorted by name without
// regard to case, each entry ended by a NUL, the block by another.
std::wstring environment_with(const std::vector<std::string>& settings) {
  std::vector<std::wstring> entries;
  for (const std::string& setting : settings) entries.push_back(wide(setting));
  const auto same_name = [](std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
  };
  if (wchar_t* ours = GetEnvironmentStringsW()) {
    for (const wchar_t* e = ours; *e != L'\0'; e += std::wcslen(e) + 1) {
      const std::wstring_view name = entry_name(e);
      const bool replaced = std::any_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(settings.size()),
                                        [&](const std::wstring& s) { return same_name(entry_name(s), name); });
      if (!replaced) entries.emplace_back(e);
    }
    FreeEnvironmentStringsW(ours);
  }
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    const std::wstring_view x = entry_name(a), y = entry_name(b);
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& e : entries) block += e + L'\0';
  return block + L'\0';
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Where the program is: a name with a folder in it as it is, else the first folder of the
// PATH that has it, with ".exe" added when the name has no extension (as CreateProcess
// itself adds it). Empty when it is nowhere.
std::wstring find_program(const std::string& name) {
  std::wstring file = wide(name);
  const std::size_t last = file.find_last_of(L"/\\");
  const std::size_t dot = file.find_last_of(L'.');
  if (dot == std::wstring::npos || (last != std::wstring::npos && dot < last)) file += L".exe";
  if (last != std::wstring::npos || file.find(L':') != std::wstring::npos) return is_file(file) ? file : L"";
  const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return L"";
  std::wstring dirs(n, L'\0');
  dirs.resize(GetEnvironmentVariableW(L"PATH", dirs.data(), n));
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(L';', start), dirs.size());
    std::wstring dir = dirs.substr(start, end - start);
    // A folder in quotes is one folder with a ';' or blanks in it.
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      const wchar_t tail = dir.back();
      const std::wstring candidate = dir + (tail == L'\\' || tail == L'/' ? L"" : L"\\") + file;
      if (is_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return L"";
}

// One argument as the C runtime's parsing of a command line gives it back: in quotes
// when it has blanks or quotes (or is empty), its quotes and the backslashes before them
// escaped.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line.append(2 * backslashes + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

void close(HANDLE& h) {
  if (h != nullptr) CloseHandle(std::exchange(h, nullptr));
}

}  // namespace

bool program_on_path(const std::string& name) { return !find_program(name).empty(); }

std::string where_to_get(const std::string& name) {
  return name + ".exe in a folder on the PATH; README.txt says where to get it";
}

struct ChildProcess::State {
  HANDLE process = nullptr;
  HANDLE input = nullptr;   // the write end of the child's standard input
  HANDLE errors = nullptr;  // the read end of its standard error
  std::thread reader;
  std::string said;

  // Reads the child's standard error on a thread of its own, keeping its last 16 KB.
  void read_errors() {
    reader = std::thread([this] {
      constexpr std::size_t keep = 16384;
      char buffer[4096];
      for (;;) {
        DWORD n = 0;
        if (ReadFile(errors, buffer, sizeof buffer, &n, nullptr) == 0 || n == 0) break;
        said.append(buffer, n);
        if (said.size() > 2 * keep) said.erase(0, said.size() - keep);
      }
    });
  }

  void close_input() { close(input); }

  void end_reader() {
    if (reader.joinable()) reader.join();
    close(errors);
  }
};

ChildProcess::ChildProcess(GiveUp give_up) : give_up_(give_up), state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  kill();
  state_->end_reader();
}

bool ChildProcess::running() const { return state_->process != nullptr; }

bool ChildProcess::start(const std::vector<std::string>& argv, bool input, const std::vector<std::string>& settings) {
  kill();
  State& s = *state_;
  s.end_reader();
  s.said.clear();
  if (argv.empty()) return false;
  const std::wstring program = find_program(argv[0]);
  if (program.empty()) return false;
  std::wstring line;
  for (const std::string& a : argv) append_argument(line, wide(a));

  // The child's ends are inherited; ours are not.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_input = nullptr, child_errors = nullptr, our_input = nullptr, our_errors = nullptr;
  if (input && CreatePipe(&child_input, &our_input, &inherited, input_pipe_bytes) == 0) return false;
  if (input) SetHandleInformation(our_input, HANDLE_FLAG_INHERIT, 0);
  if (!input) {
    child_input =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  }
  HANDLE child_output =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  if (CreatePipe(&our_errors, &child_errors, &inherited, 0) == 0) child_errors = nullptr;
  if (our_errors != nullptr) SetHandleInformation(our_errors, HANDLE_FLAG_INHERIT, 0);

  PROCESS_INFORMATION started{};
  bool ok = child_input != INVALID_HANDLE_VALUE && child_output != INVALID_HANDLE_VALUE && child_errors != nullptr;
  if (ok) {
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = child_input;
    info.hStdOutput = child_output;
    info.hStdError = child_errors;
    std::wstring env = settings.empty() ? std::wstring() : environment_with(settings);
    ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        env.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT, env.empty() ? nullptr : env.data(), nullptr,
                        &info, &started) != 0;
  }
  // The child alone holds its ends now: its standard error ends when it does.
  if (child_input != INVALID_HANDLE_VALUE) close(child_input);
  if (child_output != INVALID_HANDLE_VALUE) close(child_output);
  close(child_errors);
  if (!ok) {
    close(our_input);
    close(our_errors);
    return false;
  }
  CloseHandle(started.hThread);
  s.process = started.hProcess;
  s.input = our_input;
  s.errors = our_errors;
  s.read_errors();
  return true;
}

std::size_t ChildProcess::input_capacity() const { return state_->input != nullptr ? input_pipe_bytes : 0; }

ChildProcess::Sent ChildProcess::send(const void* bytes, std::size_t size, bool) {
  State& s = *state_;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    if (give_up_()) return Sent::given_up;
    if (s.input == nullptr) return Sent::closed;
    DWORD n = 0;
    const auto part = static_cast<DWORD>(std::min(size - done, largest_write));
    if (WriteFile(s.input, from + done, part, &n, nullptr) == 0 || n == 0) {
      s.close_input();
      return Sent::closed;
    }
    done += n;
  }
  return Sent::all;
}

void ChildProcess::end_input() { state_->close_input(); }

ChildEnd ChildProcess::wait() {
  State& s = *state_;
  s.close_input();
  ChildEnd end;
  if (s.process == nullptr) return end;
  HANDLE process = std::exchange(s.process, nullptr);
  for (;;) {
    if (give_up_()) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
      return end;
    }
    if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) break;
  }
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code) != 0) {
    // A program that crashed ends with the exception's status (0xC0000005 and the like):
    // killed, as a signal kills one.
    end.exited = code < 0xC0000000u;
    end.status = static_cast<int>(code);
  }
  CloseHandle(process);
  return end;
}

void ChildProcess::kill() {
  State& s = *state_;
  s.close_input();
  if (s.process != nullptr) {
    HANDLE process = std::exchange(s.process, nullptr);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
}

const std::string& ChildProcess::said() {
  state_->end_reader();
  return state_->said;
}

}  // namespace vespera
