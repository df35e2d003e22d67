/*
 * Writes frames to a GIF one step behind the caller, because a frame's delay is known only when
 * the next different picture comes. add_frame keeps the newest picture in held_ and, when another
 * replaces it, write_pending sends the held one out with its delay, its changed rectangle and, if
 * needed, its own colours. giflib's bytes go through write_gif_bytes to the OutputFile, whose
 * first failure is kept in write_failure_. The calls must run start, add_frame for the frames in
 * order of time, then finish, which writes the last held frame.
 */
#include "render/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "build_settings.hpp"
#include "render/show_credits.hpp"

namespace vespera {
namespace {

// Show time in hundredths of a second, rounded.
std::int64_t hundredths(ClockUnits t) { return (t * 100 + units_per_second / 2) / units_per_second; }

// The smallest rectangle within `within` where a and b differ; empty (w 0) when none.
Rect differing(const std::uint32_t* a, const std::uint32_t* b, int width, const Rect& within) {
  // The bounds start inside out, x0 past the right edge and x1 before the left one, so the first
  // differing row sets both.
  int x0 = within.x + within.w, x1 = within.x - 1, y0 = -1, y1 = -1;
  for (int y = within.y; y < within.y + within.h; ++y) {
    const std::uint32_t* ra = a + static_cast<std::ptrdiff_t>(y) * width;
    const std::uint32_t* rb = b + static_cast<std::ptrdiff_t>(y) * width;
    // Rows that are equal are left here, so the two scans below are sure to meet a differing pixel
    // and need no bounds check.
    if (std::memcmp(ra + within.x, rb + within.x, static_cast<std::size_t>(within.w) * 4) == 0) continue;
    if (y0 < 0) y0 = y;
    y1 = y;
    int l = within.x;
    while (ra[l] == rb[l]) ++l;
    int r = within.x + within.w - 1;
    while (ra[r] == rb[r]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
  }
  if (y0 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

// Colours to palette indices: an open-addressed table, reset per frame.
class GifColorIndex {
 public:
  // Keys and values may stay: a slot with used_ false is not read before it is filled again.
  void clear() {
    used_.fill(false);
    colors_.clear();
  }
  // The colour's index, added if new; -1 past 256 colours.
  int index(std::uint32_t c) {
    // The product wraps at 32 bits and its top 10 bits are the slot, 0 to 1023, which must match
    // size. A taken slot leads to the next, round the end. With at most 256 of 1024 slots filled,
    // a free one is always met and the search ends.
    std::size_t slot = (c * 2654435761u) >> 22;
    while (used_[slot]) {
      if (keys_[slot] == c) return values_[slot];
      slot = (slot + 1) & (size - 1);
    }
    if (colors_.size() == 256) return -1;
    used_[slot] = true;
    keys_[slot] = c;
    values_[slot] = static_cast<int>(colors_.size());
    colors_.push_back(c);
    return values_[slot];
  }
  // Only a lookup: -1 when the colour is not there.
  int find(std::uint32_t c) const {
    std::size_t slot = (c * 2654435761u) >> 22;
    while (used_[slot]) {
      if (keys_[slot] == c) return values_[slot];
      slot = (slot + 1) & (size - 1);
    }
    return -1;
  }
  const std::vector<std::uint32_t>& colors() const { return colors_; }

 private:
  static constexpr std::size_t size = 1024;
  std::array<bool, size> used_{};
  std::array<std::uint32_t, size> keys_{};
  std::array<int, size> values_{};
  std::vector<std::uint32_t> colors_ = std::vector<std::uint32_t>();
};

namespace {

// A colour table of giflib's kind: a power of two of entries, at least two.
ColorMapObject* color_map(const std::vector<std::uint32_t>& colors) {
  // Five colours give a table of 8 whose last three entries are black; a single colour gives 2.
  int count = 2;
  while (count < static_cast<int>(colors.size())) count *= 2;
  std::vector<GifColorType> entries(static_cast<std::size_t>(count), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colors.size(); ++i) {
    entries[i] = {static_cast<GifByteType>(colors[i] >> 16), static_cast<GifByteType>(colors[i] >> 8),
                  static_cast<GifByteType>(colors[i])};
  }
  return GifMakeMapObject(count, entries.data());
}

}  // namespace

int write_gif_bytes(GifFileType* gif, const unsigned char* bytes, int size) {
  auto* writer = static_cast<GifWriter*>(gif->UserData);
  // After one failed write nothing more is sent, so the first reason is the one reported.
  // Returning 0 tells giflib that the write failed.
  if (writer->write_failure_) return 0;
  writer->write_failure_ = writer->out_.write(bytes, static_cast<std::size_t>(size));
  return writer->write_failure_ ? 0 : size;
}

GifWriter::GifWriter(OutputFile& out, int width, int height)
    : out_(out),
      width_(width),
      height_(height),
      held_(static_cast<std::size_t>(width) * height),
      line_(static_cast<std::size_t>(width)),
      global_index_(std::make_unique<GifColorIndex>()),
      frame_index_(std::make_unique<GifColorIndex>()),
      // What the file is, as the other videos' tags tell it.
      about_(std::string(show_title) + " by " + show_group + ", " + std::to_string(show_year) +
             "; rendered by vespera-render " + std::string(build::version)) {}

GifWriter::~GifWriter() {
  // Reached with gif_ set when finish was not. Closing still writes through out_, so the
  // OutputFile must outlive this object; GifEncoder declares file_ before gif_ for that order.
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

Failure GifWriter::fault() const {
  // giflib sees just a short write, so the output's own failure, which names the cause, goes
  // first.
  if (write_failure_) return write_failure_;
  return Failure("cannot write the GIF " + quote_if_needed(out_.target().name));
}

Failure GifWriter::start() {
  int error = 0;
  gif_ = EGifOpen(this, write_gif_bytes, &error);
  if (gif_ == nullptr) return fault();
  return Failure();
}

// The very first frame is held whole and its `at` is not used: its delay counts from show time 0.
// From then on held_ equals the last picture given, so comparing within `changed` is enough.
Failure GifWriter::add_frame(const std::uint32_t* pixels, const Rect& changed, ClockUnits at) {
  if (!pending_) {
    std::copy(pixels, pixels + held_.size(), held_.begin());
    pending_rect_ = {0, 0, width_, height_};
    pending_ = true;
    return Failure();
  }
  if (changed.w <= 0) return Failure();
  const Rect differs = differing(pixels, held_.data(), width_, changed);
  if (differs.w <= 0) return Failure();  // the same picture: the held frame lasts longer
  // The held frame goes out before the copy below, since write_pending reads held_ and
  // pending_rect_. Its delay ends at `at`, where the new picture starts.
  if (Failure f = write_pending(at)) return f;
  std::copy(pixels, pixels + held_.size(), held_.begin());
  pending_rect_ = differs;
  return Failure();
}

Failure GifWriter::write_pending(ClockUnits until) {
  // The colours of the rectangle: the first frame's are the file's own table; a later
  // frame whose colours are not all there carries its own.
  const Rect& r = pending_rect_;
  // delays_ gets one entry per written frame, so it is empty just for the first. That one fills
  // global_index_, which is not cleared again and serves as the reference for later frames.
  const bool first = delays_.empty();
  GifColorIndex& global_index = *global_index_;
  GifColorIndex& index = first ? global_index : *frame_index_;
  index.clear();
  // Assumed true for a later frame until one colour is missing from the file's table; the loop
  // then stops early and the rectangle is gone through again to collect its own table.
  bool in_global = !first;
  for (int y = r.y; y < r.y + r.h && (first || in_global); ++y) {
    const std::uint32_t* row = &held_[static_cast<std::size_t>(y) * width_];
    for (int x = r.x; x < r.x + r.w; ++x) {
      if (first) {
        if (index.index(row[x]) < 0) return Failure("a GIF frame with more than 256 colours");
      } else if (global_index.find(row[x]) < 0) {
        in_global = false;
        break;
      }
    }
  }
  if (!first && !in_global) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      const std::uint32_t* row = &held_[static_cast<std::size_t>(y) * width_];
      for (int x = r.x; x < r.x + r.w; ++x) {
        if (index.index(row[x]) < 0) return Failure("a GIF frame with more than 256 colours");
      }
    }
  }
  const GifColorIndex& lookup = in_global ? global_index : index;
  if (first) {
    ColorMapObject* map = color_map(index.colors());
    // Must come before the screen descriptor, which writes the file's header: the extensions used
    // below belong to GIF89a.
    EGifSetGifVersion(gif_, true);
    const int ok = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map);
    // giflib keeps a copy of the table, so this one is freed whether or not the call succeeded.
    GifFreeMapObject(map);
    if (ok != GIF_OK) return fault();
    // Played in a loop, as animated pictures are.
    static const GifByteType loop_name[] = "NETSCAPE2.0";
    // Sub-block number 1, then the loop count in two bytes, where 0 means without end.
    static const GifByteType forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, loop_name) != GIF_OK || EGifPutExtensionBlock(gif_, 3, forever) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
      return fault();
    }
    if (EGifPutComment(gif_, about_.c_str()) != GIF_OK) return fault();
  }
  // The delay carries the rounding of those before it: their sum stays the show's time.
  const int delay =
      static_cast<int>(std::max<std::int64_t>(shortest_gif_delay, hundredths(until) - written_hundredths_));
  // Frames changing each 1/30 s end at 3.33, 6.67 and 10 hundredths, rounded to 3, 7 and 10, so
  // the delays are 3, 4 and 3. A delay raised to the shortest one is counted as raised, and later
  // longer frames make up for it.
  written_hundredths_ += delay;
  delays_.push_back(delay);
  // The picture stays on the canvas after its time, which lets the next frame bring just the
  // rectangle that changed.
  GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, length, extension) != GIF_OK) return fault();
  ColorMapObject* local = in_global || first ? nullptr : color_map(index.colors());
  // Given no colour table, giflib drops the last frame's own one without freeing it.
  if (local == nullptr && gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  const int ok = EGifPutImageDesc(gif_, r.x, r.y, r.w, r.h, false, local);
  if (local != nullptr) GifFreeMapObject(local);
  if (ok != GIF_OK) return fault();
  // Every colour of the rectangle was entered or found in the chosen table above, so find does not
  // give -1 here. Indices are packed from the rectangle's left edge, not the frame's.
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::uint32_t* row = &held_[static_cast<std::size_t>(y) * width_];
    for (int x = 0; x < r.w; ++x)
      line_[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(lookup.find(row[r.x + x]));
    if (EGifPutLine(gif_, line_.data(), r.w) != GIF_OK) return fault();
  }
  return Failure();
}

Failure GifWriter::finish(ClockUnits end) {
  if (pending_) {
    if (Failure f = write_pending(end)) return f;
    pending_ = false;
  }
  int error = 0;
  // gif_ is emptied first so that the destructor does not close it again. Closing writes the
  // trailer, so a write can still fail here and write_failure_ is looked at afterwards.
  const int ok = EGifCloseFile(std::exchange(gif_, nullptr), &error);
  if (write_failure_) return write_failure_;
  if (ok != GIF_OK) return fault();
  return Failure();
}

Failure GifEncoder::start() {
  if (Failure f = file_.open()) return f;
  return gif_.start();
}

Failure GifEncoder::finish(const std::vector<std::int16_t>&, int, ClockUnits end) {
  // The trailer has to be in the file before file_ is closed and put in place. The sound samples
  // are not used.
  if (Failure f = gif_.finish(end)) return f;
  return file_.finish();
}

}  // namespace vespera
