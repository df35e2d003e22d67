/*
 * Plays the show as a fixed list of scenes on one Machine and holds the steps the scenes share.
 * run_show starts the system and enters run_intro, which runs scene_list in order, while
 * fade_caption and tell_story draw the captions and test for Escape on the way. Every way out goes
 * through exit_program, which does not return, so Escape inside a scene ends the whole show.
 */
#include "sequence/intro.hpp"

namespace vespera {

void fade_caption(Machine& m, const CaptionFade& fade) {
  Screen& s = m.screen;
  for (int i = 0; i < fade.ramp.length(); ++i) {
    const int c = fade.ramp.at(i);
    s.set_text_color(c);
    // The rule carries over from one redraw to the next, so a color is set only where it changes:
    // at c = 20 a step_plus_16 piece gets 36, and the next step_color piece goes back to 20.
    ColorRule in_force = ColorRule::step_color;
    for (int redraw = 0; redraw < fade.redraws; ++redraw) {
      for (std::size_t p = 0; p < fade.piece_count; ++p) {
        const CaptionPiece& piece = fade.piece_slots[p];
        if (piece.cell) s.move_cursor(piece.cell->row, piece.cell->column);
        if (piece.color_rule != in_force) {
          s.set_text_color(piece_color(piece.color_rule, c));
          in_force = piece.color_rule;
        }
        if (piece.line_end) {
          s.print_line(piece.text);
        } else {
          s.print_text(piece.text);
        }
      }
      if (fade.poll == PollMode::per_redraw) check_escape(m);
    }
    if (fade.poll == PollMode::per_color) check_escape(m);
  }
}

void tell_story(Machine& m, std::span<const StoryLine> lines) {
  for (const StoryLine& line : lines) {
    fade_caption(m, line.fade);
    if (line.scroll > 0) scroll_story(m, line.scroll);
  }
}

void check_escape(Machine& m) {
  if (m.system.poll_key() == KeyString::byte(escape_code)) quit_intro(m);
}

void quit_intro(Machine& m) {
  // Must come before exit_program, since nothing after that call runs.
  m.quit = true;
  m.screen.set_text_mode(80, 25);
  m.screen.print_line(""_cp);
  m.screen.print_line("Qu¡TTeR!!!"_cp);
  m.screen.print_line(""_cp);
  m.system.exit_program();
}

void scroll_story(Machine& m, int n) {
  m.screen.move_cursor(24);
  for (int i = 0; i < n; ++i) m.screen.print_line(""_cp);
}

void start(Machine& m) { m.screen.set_graphics_mode(); }

const std::array<Scene, 12> scene_list = {{
    {"start", start},
    {"opening_frame", opening_frame},
    {"presenter_and_title", presenter_and_title},
    {"story_one", story_one},
    {"party_screen", party_screen},
    {"story_two", story_two},
    {"color_sweeps", color_sweeps},
    {"first_tune", first_tune},
    {"between_parts", between_parts},
    {"lucky_star", lucky_star},
    {"logo_and_credits", logo_and_credits},
    {"greetings_and_farewell", greetings_and_farewell},
}};

std::optional<std::size_t> find_scene(std::string_view name) {
  for (std::size_t i = 0; i < scene_list.size(); ++i) {
    if (name == scene_list[i].name) return i;
  }
  return std::nullopt;
}

void run_intro(Machine& m) {
  for (const Scene& scene : scene_list) {
    if (m.scene_observer != nullptr) m.scene_observer->scene_started(scene.name);
    scene.run(m);
    // Not reached for a scene that leaves the program itself, as greetings_and_farewell does.
    if (m.scene_observer != nullptr) m.scene_observer->scene_ended(scene.name);
  }
  m.system.exit_program();
}

int run_show(Machine& m) {
  return run_program(m.system, [&] {
    // Start-up runs inside the callback so that run_program also handles its errors.
    m.system.init_system();
    run_intro(m);
  });
}

}  // namespace vespera
