/*
 * Predicts where the surface's meridians and parallels fall in a screenshot and measures how well
 * the pixels agree. The prediction samples the shared profile arrays x and y as they are at the
 * time of the call, rotates each point with its normal, drops those turned away from the eye and
 * projects the rest to pixels. The agreement is measured both ways: predicted points that have a
 * line pixel near them, and line pixels that have a predicted point near them. The other
 * measurements read colours and brightness straight from the screenshot.
 */
#include "tests/gui/picture.h"

#include <algorithm>
#include <cmath>

#include "solver/metric_state.h"

namespace qf::gui {

namespace {

// The eye sits on the z axis at this distance from the origin and looks towards smaller z; the
// vertical field of view is 40 degrees, twice the angle below.
constexpr double camera_distance = 30;
constexpr double scale = 7;
const double tan_half_fov = std::tan(20 * pi / 180);

std::array<double, 3> apply(const rotation& r, const std::array<double, 3>& v) {
  return {r[0] * v[0] + r[1] * v[1] + r[2] * v[2], r[3] * v[0] + r[4] * v[1] + r[5] * v[2],
          r[6] * v[0] + r[7] * v[1] + r[8] * v[2]};
}

// The model point of profile index i (interpolated at fraction f towards i + 1) at angle theta,
// with its normal.
struct surface_sample {
  std::array<double, 3> point, normal;
};

// Needs 0 <= i <= 799, since x[i + 1] and y[i + 1] are read even when f is 0.
surface_sample sample(double theta, int i, double f) {
  const double xv = (1 - f) * x[i] + f * x[i + 1];
  const double yv = (1 - f) * y[i] + f * y[i + 1];
  // The profile's tangent (dr, dh) turned a quarter turn, (dh, -dr), points away from the axis
  // (dh >= 0 along the grid).
  const int lo = std::max(i - 1, 0);
  // The difference runs from i - 1 to i + 2, centred on the middle of the step, and is cut short
  // at the ends of the grid.
  const int hi = std::min(i + 2, 800);
  double nr = x[hi] - x[lo];
  double nh = -(y[hi] - y[lo]);
  if (nr < 0) {
    nr = -nr;
    nh = -nh;
  }
  const double length = std::hypot(nr, nh);
  if (length > 0) {
    nr /= length;
    nh /= length;
  } else {
    // Coinciding neighbours give no tangent, so the normal falls back to pointing straight away
    // from the axis.
    nr = 1;
    nh = 0;
  }
  // The profile's x is the height along the model's y axis, and its y is the radius around that
  // axis.
  return {{scale * yv * std::cos(theta), scale * xv, scale * yv * std::sin(theta)},
          {nr * std::cos(theta), nh, nr * std::sin(theta)}};
}

void add_visible(const rotation& r, const surface_sample& s, std::vector<screen_point>& out) {
  const std::array<double, 3> p = apply(r, s.point);
  const std::array<double, 3> n = apply(r, s.normal);
  const std::array<double, 3> eye_to_point{p[0], p[1], p[2] - camera_distance};
  const double distance = std::hypot(eye_to_point[0], eye_to_point[1], eye_to_point[2]);
  // Cosine of the angle between the normal and the direction to the eye; requiring more than 0.05
  // also drops points within about 3 degrees of the outline.
  const double facing =
      -(n[0] * eye_to_point[0] + n[1] * eye_to_point[1] + n[2] * eye_to_point[2]) / distance;
  if (facing > 0.05) {
    out.push_back(project(p[0], p[1], p[2]));
  }
}

}  // namespace

rotation identity_rotation() {
  return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// A positive angle turns clockwise as the eye sees it: at 90 degrees (1, 0, 0) goes to (0, -1, 0).
rotation spin(double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {c, s, 0, -s, c, 0, 0, 0, 1};
}

// The direction (dx, dy) has y upwards and must not be zero, because the axis is divided by its
// length.
rotation turn_towards(double dx, double dy, double angle) {
  const double length = std::hypot(dx, dy);
  // Rodrigues' formula about k = z x d = (-dy, dx, 0) / |d|: carries z to cos a z + sin a d.
  const double kx = -dy / length;
  const double ky = dx / length;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double t = 1 - c;
  return {c + t * kx * kx, t * kx * ky,     s * ky,   //
          t * kx * ky,     c + t * ky * ky, -s * kx,  //
          -s * ky,         s * kx,          c};
}

// Applied to a vector, the product turns by b first and then by a.
rotation product(const rotation& a, const rotation& b) {
  rotation p{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        p[3 * i + j] += a[3 * i + k] * b[3 * k + j];
      }
    }
  }
  return p;
}

screen_point project(double mx, double my, double mz, int width, int height) {
  const double depth = camera_distance - mz;
  const double half_height = 0.5 * height;
  const double aspect = static_cast<double>(width) / height;
  const double ndc_x = mx / (depth * tan_half_fov * aspect);
  const double ndc_y = my / (depth * tan_half_fov);
  // Rows count downwards, hence the minus sign, and whole numbers are pixel centres, hence the
  // half: the origin in an 800 x 800 picture lands at (399.5, 399.5).
  return {0.5 * width * (1 + ndc_x) - 0.5, half_height * (1 - ndc_y) - 0.5};
}

std::vector<screen_point> visible_line_points(const rotation& r) {
  std::vector<screen_point> points;
  // Meridians: 32 distinct angles, vertices at i = 1, 11, ..., 791, 799; sampled 20 times per
  // 10 grid steps (at most about half a pixel apart).
  for (int j = 0; j < 32; ++j) {
    const double theta = j * pi / 16;
    for (int i = 1; i < 799; ++i) {
      for (int k = 0; k < 2; ++k) {
        add_visible(r, sample(theta, i, 0.5 * k), points);
      }
    }
  }
  // Parallels: circles of radius y at height x of their grid index, 50 chords; sampled along the
  // circle itself (the chords lie within 0.5 pixel of it).
  for (int p = 0; p < n_parallels; ++p) {
    const int i = static_cast<int>(para_i[p]);
    for (int k = 0; k < 1600; ++k) {
      add_visible(r, sample(2 * pi * k / 1600, i, 0), points);
    }
  }
  return points;
}

// Compares blue with the stronger of the other two, so grey never passes at any brightness: (100,
// 110, 180) gives 70 and counts.
bool blue_line(const std::array<int, 3>& p) {
  return p[2] - std::max(p[0], p[1]) > 60;
}

bool green_line(const std::array<int, 3>& p) {
  return p[1] - std::max(p[0], p[2]) > 15;
}

bool background(const std::array<int, 3>& p) {
  return p[0] + p[1] + p[2] <= 12;
}

// Searches a square of 2 * radius + 1 pixels a side around each point. Points outside the picture
// count as not found, and an empty prediction gives 0 rather than a perfect score.
double fraction_found(const screenshot& s, const std::vector<screen_point>& points,
                      bool (*is_line)(const std::array<int, 3>&), int radius) {
  if (points.empty()) return 0;
  int found = 0;
  for (const screen_point& q : points) {
    const int cx = static_cast<int>(std::lround(q.x));
    const int cy = static_cast<int>(std::lround(q.y));
    bool hit = false;
    for (int y = cy - radius; y <= cy + radius && !hit; ++y) {
      for (int x = cx - radius; x <= cx + radius && !hit; ++x) {
        hit = s.inside(x, y) && is_line(s.at(x, y));
      }
    }
    found += hit ? 1 : 0;
  }
  return static_cast<double>(found) / points.size();
}

// The reverse of fraction_found: it drops when lines are drawn where none are predicted. A picture
// without line pixels gives 0.
double fraction_explained(const screenshot& s, const std::vector<screen_point>& points,
                          bool (*is_line)(const std::array<int, 3>&), int radius) {
  std::vector<char> near(static_cast<std::size_t>(s.width) * s.height, 0);
  for (const screen_point& q : points) {
    const int cx = static_cast<int>(std::lround(q.x));
    const int cy = static_cast<int>(std::lround(q.y));
    for (int y = cy - radius; y <= cy + radius; ++y) {
      for (int x = cx - radius; x <= cx + radius; ++x) {
        if (s.inside(x, y)) near[static_cast<std::size_t>(y) * s.width + x] = 1;
      }
    }
  }
  int lines = 0;
  int explained = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      if (is_line(s.at(x, y))) {
        ++lines;
        explained += near[static_cast<std::size_t>(y) * s.width + x];
      }
    }
  }
  return lines > 0 ? static_cast<double>(explained) / lines : 0;
}

int count(const screenshot& s, bool (*is)(const std::array<int, 3>&)) {
  int n = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      n += is(s.at(x, y)) ? 1 : 0;
    }
  }
  return n;
}

// Distance in pixels to the farthest sample that is not background; dark gaps on the way do not
// end the search. With dx = 3, dy = 4 and the last hit at k = 10 it returns 50, and a negative
// value means no hit.
double extent(const screenshot& s, int x0, int y0, int dx, int dy, int limit) {
  int last = -1;
  for (int k = 0; k <= limit; ++k) {
    const int x = x0 + k * dx;
    const int y = y0 + k * dy;
    if (!s.inside(x, y)) break;
    if (!background(s.at(x, y))) last = k;
  }
  return last * std::hypot(dx, dy);
}

double median_level(const screenshot& s, int x0, int y0, int half) {
  std::vector<double> levels;
  for (int y = y0 - half; y <= y0 + half; ++y) {
    for (int x = x0 - half; x <= x0 + half; ++x) {
      if (!s.inside(x, y)) continue;
      const std::array<int, 3> p = s.at(x, y);
      // Line pixels are left out so that the median tells the shading between the lines.
      if (blue_line(p) || green_line(p)) continue;
      levels.push_back((p[0] + p[1] + p[2]) / 3.0);
    }
  }
  if (levels.empty()) return -1;
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  // For an even number of levels this is the upper of the two middle ones.
  return levels[levels.size() / 2];
}

}  // namespace qf::gui
