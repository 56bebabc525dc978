// What a user should see, computed independently of the drawing code: the camera (eye at the
// origin looking down -z, model 30 units away, 40-degree vertical field of view, an 800 x 800
// window), the 7x scale of the surface view and the profile x, y that the solver builds give the
// screen positions of the meridians and parallels; pixel classes tell lines from the surface.
#pragma once

#include <array>
#include <vector>

#include "tests/gui/x_session.h"

namespace qf::gui {

// A rotation of the model as the frame applies it (trackball, then spin), row by row.
using rotation = std::array<double, 9>;

rotation identity_rotation();
// The spin by `angle` radians about the viewing axis as the arrows make it: clockwise on screen
// for angle > 0, [[c, s, 0], [-s, c, 0], [0, 0, 1]].
rotation spin(double angle);
// The turn by `angle` radians about an axis in the screen plane that carries the point nearest
// the viewer in the screen direction (dx, dy) (x right, y up).
rotation turn_towards(double dx, double dy, double angle);
rotation product(const rotation& a, const rotation& b);

// A point on screen, in window pixels (x right, y down, pixel centres at whole numbers).
struct screen_point {
  double x, y;
};

// Pixels per model unit at the model's origin, and the screen position of a model point.
screen_point project(double mx, double my, double mz, int width = 800, int height = 800);

// Screen points, about half a pixel apart, along the visible parts of the 32 meridians and the
// 16 parallels that the surface view draws for the profile now in qf::x, qf::y and qf::para_i
// (integral parallel indices), turned by `r`. Points where the surface faces the viewer at less
// than about 6 degrees from edge-on are left out: their pixels are within a pixel of the
// outline, where occlusion by the faceted surface decides what shows.
std::vector<screen_point> visible_line_points(const rotation& r);

// Pixel classes. Lines are drawn unlit in pure colours over a grey-to-pink lit surface on a black
// background; with multisampling, an edge pixel mixes a line with the surface.
bool blue_line(const std::array<int, 3>& p);   // (0, 0, 1) lines
bool green_line(const std::array<int, 3>& p);  // (0, 0.2, 0) lines
bool background(const std::array<int, 3>& p);  // nothing drawn

// Fraction of `points` that have a pixel of `is_line` within `radius` pixels (in x and y).
double fraction_found(const screenshot& s, const std::vector<screen_point>& points,
                      bool (*is_line)(const std::array<int, 3>&), int radius);
// Fraction of the pixels of `is_line` (inside the window) that lie within `radius` pixels of one
// of `points`.
double fraction_explained(const screenshot& s, const std::vector<screen_point>& points,
                          bool (*is_line)(const std::array<int, 3>&), int radius);
// Number of pixels of a class.
int count(const screenshot& s, bool (*is)(const std::array<int, 3>&));

// Distance from (x0, y0) along the direction (dx, dy) to the last pixel that is not background
// (the silhouette), scanning at most `limit` pixels.
double extent(const screenshot& s, int x0, int y0, int dx, int dy, int limit = 500);

// Median grey level (mean of R, G, B) of the pixels in the square of half-width `half` around
// (x, y), skipping line pixels.
double median_level(const screenshot& s, int x, int y, int half);

}  // namespace qf::gui
