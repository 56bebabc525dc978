// What the screenshots of the real window show, as simple measures: changed regions, text at
// the top left, the colour of the lines, the size of the silhouette.
#pragma once

#include <algorithm>
#include <array>

#include "tests/gui/picture.h"

namespace qf::gui {

inline int level(const std::array<int, 3>& p) {
  return (p[0] + p[1] + p[2]) / 3;
}

// The rectangle of pixels that differ between two screenshots of the same size; empty (x1 < x0)
// when none do. Also the number that differ.
struct changed_region {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  long count = 0;
  bool empty() const { return x1 < x0; }
  long area() const { return empty() ? 0 : long(x1 - x0 + 1) * (y1 - y0 + 1); }
};

inline changed_region difference(const screenshot& a, const screenshot& b) {
  changed_region r;
  for (int y = 0; y < std::min(a.height, b.height); ++y) {
    for (int x = 0; x < std::min(a.width, b.width); ++x) {
      if (a.at(x, y) != b.at(x, y)) {
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
        ++r.count;
      }
    }
  }
  return r;
}

// Text at the top left: bright pixels in the first 60 rows, within 500 px of the left edge,
// over the black corner that the round sphere leaves free.
inline int text_pixels(const screenshot& s) {
  int n = 0;
  for (int y = 10; y < 60; ++y) {
    for (int x = 10; x < 500; ++x) {
      n += level(s.at(x, y)) > 180 ? 1 : 0;
    }
  }
  return n;
}
inline bool shows_text(const screenshot& s) {
  return text_pixels(s) > 40;
}

inline bool has_blue_lines(const screenshot& s) {
  return count(s, blue_line) > 2000;
}
inline bool has_green_lines(const screenshot& s) {
  return count(s, green_line) > 2000;
}
inline bool has_black_lines(const screenshot& s) {
  return count(s, green_line) < 50 && count(s, blue_line) < 50;
}

// Half-widths of the silhouette through the window's centre, right and up, pixels.
inline double silhouette_right(const screenshot& s) {
  return extent(s, s.width / 2, s.height / 2, 1, 0);
}

}  // namespace qf::gui
