// Build-time tool: turns a still of the show into a square desktop icon.
//   make_icon SCREEN.png X Y WIDTH HEIGHT SIZE OUT.png|OUT.svg
// Takes the rectangle X,Y,WIDTH,HEIGHT of the screen (it may reach past the screen's
// edges: the rest is background), makes the background that touches the rectangle's
// border transparent, and scales it to SIZE x SIZE by nearest neighbour, so every
// icon pixel is one of the show's own pixels. The background is the color of the
// screen's top-left pixel. The 320x200 screen was seen at 4:3, so a rectangle 1.2
// times as wide as it is high comes out as a CRT showed it. An .svg is the scalable
// icon of the same picture: each of the rectangle's pixels a block, stretched to the
// square the same way; SIZE is its nominal size.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "make_icon: %s\n", why.c_str());
  std::exit(1);
}

// The picture as SVG: a path for each color, of the runs of equal pixels, each run
// taken down as far as the rows below repeat it. Drawn at WIDTH x WIDTH, the rows
// stretched to the square.
void write_svg(const std::vector<Rgba>& cut, int width, int height, int size, const std::string& path) {
  std::map<std::uint32_t, std::string> paths;  // by color, in one order for the same bytes
  std::vector<bool> taken(cut.size(), false);
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      const Rgba p = cut[at(x, y)];
      if (p.a == 0 || taken[at(x, y)]) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && cut[at(x + run, y)] == p && !taken[at(x + run, y)]) ++run;
      int rows = 1;
      auto repeats = [&](int row) {
        for (int i = 0; i < run; ++i) {
          if (!(cut[at(x + i, row)] == p) || taken[at(x + i, row)]) return false;
        }
        return (x == 0 || !(cut[at(x - 1, row)] == p)) && (x + run == width || !(cut[at(x + run, row)] == p));
      };
      while (y + rows < height && repeats(y + rows)) ++rows;
      for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < run; ++i) taken[at(x + i, y + r)] = true;
      }
      const std::uint32_t color = static_cast<std::uint32_t>(p.r) << 16 | static_cast<std::uint32_t>(p.g) << 8 | p.b;
      char step[64];
      std::snprintf(step, sizeof step, "M%d %dh%dv%dh-%dz", x, y, run, rows, run);
      paths[color] += step;
      x += run;
    }
  }
  std::ofstream out(path, std::ios::binary);
  char scale[32];
  std::snprintf(scale, sizeof scale, "%.6g", static_cast<double>(width) / height);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << size << "\" height=\"" << size << "\" viewBox=\"0 0 "
      << width << " " << width << "\" shape-rendering=\"crispEdges\"><g transform=\"scale(1 " << scale << ")\">";
  for (const auto& [color, d] : paths) {
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%06x", color);
    out << "<path fill=\"" << fill << "\" d=\"" << d << "\"/>";
  }
  out << "</g></svg>\n";
  if (!out.flush()) fail(path + ": cannot be written");
}

int number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < -10000 || value > 10000) fail(std::string("not a number: ") + text);
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) fail("usage: make_icon SCREEN.png X Y WIDTH HEIGHT SIZE OUT.png|OUT.svg");
  const int x0 = number(argv[2]), y0 = number(argv[3]), width = number(argv[4]), height = number(argv[5]);
  const int size = number(argv[6]);
  if (width <= 0 || height <= 0 || size <= 0) fail("the rectangle and the size must not be empty");

  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&in, argv[1]) == 0) fail(std::string(argv[1]) + ": " + in.message);
  in.format = PNG_FORMAT_RGBA;
  std::vector<Rgba> screen(static_cast<std::size_t>(in.width) * in.height);
  if (png_image_finish_read(&in, nullptr, screen.data(), 0, nullptr) == 0) {
    fail(std::string(argv[1]) + ": " + in.message);
  }
  const int screen_width = static_cast<int>(in.width), screen_height = static_cast<int>(in.height);
  png_image_free(&in);

  // The rectangle, with the background past the screen's edges.
  const Rgba background = screen[0];
  std::vector<Rgba> cut(static_cast<std::size_t>(width) * height, background);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int sx = x0 + x, sy = y0 + y;
      if (sx >= 0 && sx < screen_width && sy >= 0 && sy < screen_height) {
        cut[static_cast<std::size_t>(y) * width + x] = screen[static_cast<std::size_t>(sy) * screen_width + sx];
      }
    }
  }

  // Background reached from the border goes transparent; enclosed background stays.
  std::vector<int> todo;
  auto reach = [&](int x, int y) {
    Rgba& p = cut[static_cast<std::size_t>(y) * width + x];
    if (p == background) {
      p = Rgba{};
      todo.push_back(y * width + x);
    }
  };
  for (int x = 0; x < width; ++x) {
    reach(x, 0);
    reach(x, height - 1);
  }
  for (int y = 0; y < height; ++y) {
    reach(0, y);
    reach(width - 1, y);
  }
  while (!todo.empty()) {
    const int x = todo.back() % width, y = todo.back() / width;
    todo.pop_back();
    if (x > 0) reach(x - 1, y);
    if (x + 1 < width) reach(x + 1, y);
    if (y > 0) reach(x, y - 1);
    if (y + 1 < height) reach(x, y + 1);
  }

  const std::string out_path = argv[7];
  if (out_path.size() > 4 && out_path.compare(out_path.size() - 4, 4, ".svg") == 0) {
    write_svg(cut, width, height, size, out_path);
    return 0;
  }

  std::vector<Rgba> icon(static_cast<std::size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The centre of each icon pixel, mapped back into the rectangle.
      const int cx = static_cast<int>((2LL * x + 1) * width / (2LL * size));
      const int cy = static_cast<int>((2LL * y + 1) * height / (2LL * size));
      icon[static_cast<std::size_t>(y) * size + x] = cut[static_cast<std::size_t>(cy) * width + cx];
    }
  }

  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(size);
  out.height = static_cast<png_uint_32>(size);
  out.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&out, argv[7], 0, icon.data(), 0, nullptr) == 0) {
    fail(std::string(argv[7]) + ": " + out.message);
  }
  return 0;
}
