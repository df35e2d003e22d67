#pragma once
// Music strings: one-letter commands for notes, rests, tempo, octave, length,
// articulation and foreground or background playing, read into timed requests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vespera {

enum class Articulation : std::uint8_t { legato, normal, staccato };

// The settings music strings change; they carry over from one string to the next.
struct MusicSettings {
  std::uint8_t tempo = 120;
  std::uint8_t octave = 4;
  std::uint8_t default_length = 4;
  Articulation articulation = Articulation::normal;
  bool background = false;
  friend bool operator==(const MusicSettings&, const MusicSettings&) = default;
};

// One sound or silence: a note's sounding part or a rest (counted), or a note's gap.
struct NoteRequest {
  bool counted = true;
  std::uint16_t units = 1;      // duration units of 1.5 music ticks
  std::uint16_t frequency = 0;  // Hz; 0 for a rest or a gap
  friend bool operator==(const NoteRequest&, const NoteRequest&) = default;
};

// The frequency of semitone 0-11 (C to B) in octave 0-6.
std::uint16_t note_frequency(int octave, int semitone);

// Reads one music string command by command, changing the MusicSettings as it goes.
// Errors end the program (ProgramError 5, or 13 for X with a reference that is not a
// string) at the faulty command. No string of the show holds a reference, so none is
// resolved: every reference, X's and "="'s, ends the program, and no string is ever
// read inside another.
class MusicReader {
 public:
  MusicReader(std::string_view music, MusicSettings& settings);

  // The next request, or nothing at the end of the string.
  std::optional<NoteRequest> next_request();

 private:
  bool at_end();                             // of the string, after blanks
  int peek();                                // the next byte after blanks, -1 at the end
  int take();                                // and consume it
  std::uint8_t read_argument(char command);  // the number of N, O, P, T, L
  std::uint16_t read_digits();
  int read_dots();
  [[noreturn]] void read_reference(char command);
  void note(int octave, int semitone, std::uint8_t length);
  void rest(std::uint8_t length);
  std::uint8_t read_length();

  MusicSettings& settings_;
  std::string_view text_;
  std::size_t next_ = 0;  // the index of the next unread byte
  std::array<NoteRequest, 2> ready_{};
  std::size_t ready_count_ = 0;
  std::size_t ready_next_ = 0;
};

}  // namespace vespera
