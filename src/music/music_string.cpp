/*
 * Reads a music string command by command and turns it into timed requests. next_request hands out
 * what waits in ready_ and, once that is empty, runs commands until one fills it again or the text
 * ends. Commands such as O, L, T and M only change the settings, which belong to the caller and so
 * outlast the reader. Reading is lazy: a mistake raises its error only after the requests before
 * it have been handed out, and the settings changed by then stay changed.
 */
#include "music/music_string.hpp"

#include <string>

#include "base/error.hpp"

namespace vespera {
namespace {

// The top octave (6), in Hz; lower octaves are shifted down from it.
constexpr std::array<std::uint16_t, 12> top_octave = {4186, 4435, 4699, 4978, 5274, 5588,
                                                      5920, 6272, 6645, 7040, 7459, 7902};

// Semitones of the note letters A-G.
constexpr std::array<int, 7> letter_semitone = {9, 11, 0, 2, 4, 5, 7};

constexpr std::uint8_t string_type_code = 3;
constexpr std::uint8_t max_type_code = 8;

[[noreturn]] void bad_music(const std::string& what) {
  raise_error(ErrorNumber::illegal_function_call, "play_music: " + what);
}

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

// Takes octaves 0 to 6 and semitones 0 (C) to 11 (B). C in octave 2: 4186 >> 4 is 261, the last
// bit shifted out is 1, so the result is 262.
std::uint16_t note_frequency(int octave, int semitone) {
  const int shift = 6 - octave;
  const std::uint16_t f = top_octave[static_cast<std::size_t>(semitone)];
  // Octave 6 must leave here, since the rounding below would shift by -1.
  if (shift == 0) return f;
  // Shifted right, then the last bit shifted out added: rounded half up.
  return static_cast<std::uint16_t>((f >> shift) + ((f >> (shift - 1)) & 1));
}

// Neither the text nor the settings are copied, so both must outlive the reader.
MusicReader::MusicReader(std::string_view music, MusicSettings& settings) : settings_(settings), text_(music) {}

bool MusicReader::at_end() { return peek() < 0; }

// Moves past blanks for good, but not past the character it returns. The end is -1, which no byte
// can be, as bytes are widened through unsigned char.
int MusicReader::peek() {
  while (next_ < text_.size() && is_blank(static_cast<unsigned char>(text_[next_]))) ++next_;
  return next_ < text_.size() ? static_cast<unsigned char>(text_[next_]) : -1;
}

int MusicReader::take() {
  const int c = peek();
  if (c >= 0) ++next_;
  return c;
}

std::uint16_t MusicReader::read_digits() {
  // A run of digits, blanks between them skipped; 0 when there is none. Values are
  // 16-bit; a fifth digit is accepted only at the very end of the string.
  std::uint16_t value = 0;
  int digits = 0;
  while (is_digit(peek())) {
    value = static_cast<std::uint16_t>(value * 10 + (take() - '0'));
    // The test sees the end through trailing blanks. Five digits can pass 65535 and wrap: 70000
    // becomes 4464.
    if (++digits == 5 && !at_end()) bad_music("a number of more than four digits");
  }
  // A semicolon closes a number and is consumed with it, so N34;8 reads as note 34, then length 8.
  if (peek() == ';') take();
  return value;
}

// Never returns: each path raises an error. The bytes are read directly, not through peek, because
// they are binary and a blank among them would count.
void MusicReader::read_reference(char command) {
  // A reference is three bytes: a type code below 9 and a 16-bit location.
  if (next_ + 3 > text_.size()) bad_music(std::string("a reference after ") + command + " is cut short");
  const auto type = static_cast<std::uint8_t>(text_[next_]);
  if (type > max_type_code)
    bad_music(std::string("a reference after ") + command + " has type code " + std::to_string(type));
  if (command == 'X' && type != string_type_code) {
    raise_error(ErrorNumber::type_mismatch, "play_music: X refers to a variable that is not a string");
  }
  bad_music(std::string("references (") + command + ") are not supported");
}

std::uint8_t MusicReader::read_argument(char command) {
  const int c = peek();
  if (c < 0 || is_letter(c)) bad_music(std::string(1, command) + " without a number");
  bool negative = false;
  if (c == '+') {
    take();
  } else if (c == '-') {
    take();
    negative = true;
  } else if (c == '=') {
    take();
    read_reference(command);
  }
  std::uint16_t value = read_digits();
  // The value wraps in 16 bits, so -1 becomes 65535 and its low byte 255: O-1 is refused as octave
  // 255.
  if (negative) value = static_cast<std::uint16_t>(-value);
  return static_cast<std::uint8_t>(value & 0xFF);  // the range checks look at the low 8 bits only
}

int MusicReader::read_dots() {
  int dots = 0;
  while (peek() == '.') {
    take();
    ++dots;
  }
  return dots;
}

// 0 means that no length was given, and the callers put the default in its place. A lone semicolon
// is consumed and also gives 0.
std::uint8_t MusicReader::read_length() {
  if (!is_digit(peek()) && peek() != ';') return 0;
  const auto value = static_cast<std::uint8_t>(read_digits() & 0xFF);
  if (value > 64) bad_music("note length " + std::to_string(value));
  return value;
}

namespace {

// Tempo 120 and length 4 give 96000 / 480 = 200 units; each dot adds half of the previous step, so
// one dot makes 300 and two make 350. The length must not be 0, which the callers see to.
std::uint16_t duration_units(std::uint8_t tempo, std::uint8_t length, int dots) {
  std::uint16_t u = static_cast<std::uint16_t>(96000 / (tempo * length));
  std::uint16_t step = u;
  for (int i = 0; i < dots; ++i) {
    step /= 2;
    u = static_cast<std::uint16_t>(u + step);
  }
  return u;
}

}  // namespace

void MusicReader::rest(std::uint8_t length) {
  const int dots = read_dots();
  ready_[0] = {true, duration_units(settings_.tempo, length, dots), 0};
  ready_count_ = 1;
}

void MusicReader::note(int octave, int semitone, std::uint8_t length) {
  const int dots = read_dots();
  const std::uint16_t u = duration_units(settings_.tempo, length == 0 ? settings_.default_length : length, dots);
  const std::uint16_t f = note_frequency(octave, semitone);
  // Queues the sounding part and, unless it is 0, a silent gap. 200 units become 175 + 25 in
  // normal and 150 + 50 in staccato. Both parts round down, so 5 units in normal give 4 and no
  // gap.
  auto split = [&](std::uint16_t sounding, std::uint16_t gap) {
    ready_[0] = {true, sounding == 0 ? std::uint16_t{1} : sounding, f};
    ready_count_ = 1;
    if (gap != 0) ready_[ready_count_++] = {false, gap, 0};
  };
  switch (settings_.articulation) {
    case Articulation::legato: split(u, 0); break;
    case Articulation::normal: split(static_cast<std::uint16_t>(7 * u / 8), static_cast<std::uint16_t>(u / 8)); break;
    case Articulation::staccato: split(static_cast<std::uint16_t>(3 * u / 4), static_cast<std::uint16_t>(u / 4)); break;
  }
}

std::optional<NoteRequest> MusicReader::next_request() {
  for (;;) {
    if (ready_next_ < ready_count_) return ready_[ready_next_++];
    // Both counters must return to 0 together, or the next command's requests would be skipped.
    ready_next_ = ready_count_ = 0;
    if (at_end()) return std::nullopt;
    const int command = upper(take());
    switch (command) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        const int letter_semi = letter_semitone[static_cast<std::size_t>(command - 'A')];
        int semitone = letter_semi;
        const int accidental = peek();
        if (accidental == '#' || accidental == '+') {
          take();
          // B sharp and C flat would give semitones 12 and -1, outside the table of twelve; E
          // sharp and F flat are refused as well, though F and E have those pitches.
          if (command == 'B' || command == 'E') bad_music(std::string(1, static_cast<char>(command)) + " sharp");
          ++semitone;
        } else if (accidental == '-') {
          take();
          if (command == 'C' || command == 'F') bad_music(std::string(1, static_cast<char>(command)) + " flat");
          --semitone;
        }
        note(settings_.octave, semitone, read_length());
        break;
      }
      case 'N': {
        const std::uint8_t n = read_argument('N');
        if (n > 84) bad_music("note number " + std::to_string(n));
        const std::uint8_t length = read_length();
        if (n == 0) {
          rest(length == 0 ? settings_.default_length : length);
        } else {
          // Notes count from 1 at the C of octave 0: 34 gives octave 2, semitone 9 (440 Hz), and
          // 84 gives the top B.
          note((n - 1) / 12, (n - 1) % 12, length);
        }
        break;
      }
      case 'P': {
        const std::uint8_t n = read_argument('P');
        if (n > 64) bad_music("rest length " + std::to_string(n));
        if (n == 0) {
          // P0 makes no request, but its dots must still be consumed or the next round would take
          // them for a command.
          read_dots();
        } else {
          rest(n);
        }
        break;
      }
      case 'O': {
        const std::uint8_t n = read_argument('O');
        if (n > 6) bad_music("octave " + std::to_string(n));
        settings_.octave = n;
        break;
      }
      case '<':
        // At the lowest octave this does nothing, where O with a number out of range raises an
        // error; the same holds for > at the top.
        if (settings_.octave > 0) --settings_.octave;
        break;
      case '>':
        if (settings_.octave < 6) ++settings_.octave;
        break;
      case 'L': {
        const std::uint8_t n = read_argument('L');
        if (n < 1 || n > 64) bad_music("length " + std::to_string(n));
        settings_.default_length = n;
        break;
      }
      case 'T': {
        const std::uint8_t n = read_argument('T');
        // There is no upper check because the argument is already cut to 8 bits: T300 sets tempo
        // 44.
        if (n < 32) bad_music("tempo " + std::to_string(n));
        settings_.tempo = n;
        break;
      }
      case 'M': {
        // At the end of the text take gives -1, which falls to the default and raises the error.
        switch (upper(take())) {
          case 'F': settings_.background = false; break;
          case 'B': settings_.background = true; break;
          case 'L': settings_.articulation = Articulation::legato; break;
          case 'N': settings_.articulation = Articulation::normal; break;
          case 'S': settings_.articulation = Articulation::staccato; break;
          default: bad_music("M must be followed by F, B, L, N or S");
        }
        break;
      }
      case 'X': read_reference('X'); break;
      default:
        bad_music(command < 0 ? "unexpected end"
                              : "no command at '" + std::string(1, static_cast<char>(command)) + "'");
    }
  }
}

}  // namespace vespera
