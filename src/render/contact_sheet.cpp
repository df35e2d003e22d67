#include "render/contact_sheet.hpp"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "build_settings.hpp"
#include "platform/screen_png.hpp"
#include "render/show_credits.hpp"
#include "screen/font.hpp"

namespace vespera {

using Layout = ContactSheetLayout;

ContactSheet::ContactSheet()
    : picture_(FrameSize{Layout::cell_width, Layout::cell_height, Scaling::sharp}),
      argb_(static_cast<std::size_t>(Layout::sheet_width) *
                static_cast<std::size_t>(Layout::sheet_height(static_cast<int>(sheet_moments.size()))),
            Layout::background) {
  draw_header();
}

void ContactSheet::draw_header() {
  char title[128];
  std::snprintf(title, sizeof title, "'%s' by %s, %d", show_title, show_group, show_year);
  draw_text(Layout::margin, Layout::margin, title, Layout::header_scale, Layout::label_color);
  char made[128];
  std::snprintf(
      made, sizeof made, "every scene of the show, each cell as --shot MOMENT --size %dx%d; vespera-render %.*s",
      Layout::cell_width, Layout::cell_height, static_cast<int>(build::version.size()), build::version.data());
  draw_text(Layout::margin, Layout::margin + 8 * Layout::header_scale + 8, made, Layout::glyph_scale,
            Layout::note_color);
}

void ContactSheet::scene_started(const char* scene, std::uint64_t polls_before) {
  scene_ = scene;
  scene_first_poll_ = polls_before + 1;
}

void ContactSheet::after_poll(std::uint64_t poll, double seconds, const ScreenState& screen) {
  if (cells_ == static_cast<int>(sheet_moments.size())) return;
  const SheetMoment& next = sheet_moments[static_cast<std::size_t>(cells_)];
  if (next.poll == 0 || std::strcmp(next.scene, scene_) != 0 || poll != scene_first_poll_ + next.poll - 1) return;
  char label[32];
  std::snprintf(label, sizeof label, "poll:%" PRIu64, poll);
  take(label, scene_, seconds, screen);
}

void ContactSheet::scene_ended(const char* scene, double seconds, const ScreenState& screen) {
  if (cells_ == static_cast<int>(sheet_moments.size())) return;
  const SheetMoment& next = sheet_moments[static_cast<std::size_t>(cells_)];
  if (next.poll == 0 && std::strcmp(next.scene, scene) == 0) take(scene, scene, seconds, screen);
}

void ContactSheet::program_ended(double seconds, const ScreenState& screen) {
  // A run quit early ends on its quit text, past the moments it never reached; "end" is
  // the table's last, so there is room for it.
  if (cells_ < static_cast<int>(sheet_moments.size())) take("end", scene_, seconds, screen);
}

void ContactSheet::take(const char* label, const char* scene, double seconds, const ScreenState& screen) {
  const int i = cells_++;
  picture_.draw(screen);
  const std::uint32_t* from = picture_.pixels();
  std::uint32_t* to = &argb_[static_cast<std::size_t>(Layout::cell_y(i)) * Layout::sheet_width +
                             static_cast<std::size_t>(Layout::cell_x(i))];
  for (int y = 0; y < Layout::cell_height; ++y) {
    for (int x = 0; x < Layout::cell_width; ++x) to[x] = from[x] | 0xFF000000u;
    from += Layout::cell_width;
    to += Layout::sheet_width;
  }
  draw_text(Layout::cell_x(i), Layout::label_y(i), label, Layout::glyph_scale, Layout::label_color);
  char note[64];
  std::snprintf(note, sizeof note, "%s %.2f s", scene, seconds);
  draw_text(Layout::cell_x(i), Layout::label_y(i) + Layout::label_line_step, note, Layout::glyph_scale,
            Layout::note_color);
}

void ContactSheet::draw_text(int x, int y, const char* text, int scale, std::uint32_t color) {
  const int length = std::min(static_cast<int>(std::strlen(text)), (Layout::sheet_width - x) / (8 * scale));
  for (int c = 0; c < length; ++c) {
    const std::uint8_t* glyph = &font_8x8[static_cast<std::size_t>(static_cast<std::uint8_t>(text[c])) * 8];
    for (int py = 0; py < 8 * scale; ++py) {
      std::uint32_t* row = &argb_[static_cast<std::size_t>(y + py) * Layout::sheet_width];
      for (int px = 0; px < 8 * scale; ++px) {
        if ((glyph[py / scale] & (0x80 >> (px / scale))) != 0) row[x + c * 8 * scale + px] = color;
      }
    }
  }
}

Failure ContactSheet::write(const OutputTarget& target) const {
  OutputFile out(target);
  if (Failure f = out.open()) return f;
  errno = 0;
  if (!encode_argb_png(out.stream(), Layout::sheet_width, Layout::sheet_height(cells_), argb_.data()))
    return out.fault();
  return out.finish();
}

}  // namespace vespera
