#include "render/hidden_quads.h"

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

using vec3 = std::array<double, 3>;

vec3 to_double(const std::array<float, 3>& p) {
  return {p[0], p[1], p[2]};
}

vec3 minus(const vec3& a, const vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

vec3 cross(const vec3& a, const vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const vec3& a, const vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Element (row, column) of a column-major 4 x 4 matrix.
double at(const std::array<double, 16>& m, int row, int column) {
  return m[static_cast<std::size_t>(4 * column + row)];
}

// The product a * b of two column-major 4 x 4 matrices.
std::array<double, 16> product(const std::array<double, 16>& a, const std::array<double, 16>& b) {
  std::array<double, 16> p{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int j = 0; j < 4; ++j) {
        sum += at(a, r, j) * at(b, j, c);
      }
      p[static_cast<std::size_t>(4 * c + r)] = sum;
    }
  }
  return p;
}

double det3(double a, double b, double c, double d, double e, double f, double g, double h,
            double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Grid of the facing of the closed surface's pieces, one row per band of faces along the
// meridian and one column per angle step: row 0 the lower cap's fan, rows 1 ... 77 the bands
// 0 ... 76, row 78 band 77 together with the upper cap's fan (both meet band 76 at ring 780).
constexpr int facing_rows = band_count + 1;
using facing_grid = std::array<std::array<bool, angle_steps>, facing_rows>;

// Not clearly turned away: the facing cosine is above -away, or not a number (a face of no area
// says nothing, so its neighbours stay drawn).
bool not_away(double cosine, double away) {
  return !(cosine <= -away);
}

// The heights and the distances from the axis of the closed surface's profile, bottom to top:
// the lower cap's centre, the rings 10 ... 780 (at angle 0, where the cosine is exactly 1), the
// upper cap's centre. false where the layout does not bound a solid of revolution: a height
// that does not grow strictly, differs round a ring, or a ring on the far side of the axis.
constexpr int profile_points = band_count + 2;
struct closed_profile {
  std::array<double, profile_points> height{};
  std::array<double, profile_points> radius{};
};

bool read_closed_profile(const shaded_vertices& v, closed_profile& p) {
  p.height[0] = v[north_cap_first].position[1];
  p.radius[0] = 0;
  for (int r = 0; r < band_count; ++r) {
    // Ring r is the lower edge of band r: its even vertices.
    const std::size_t first = static_cast<std::size_t>(r * band_vertices);
    const float h = v[first].position[1];
    for (int k = 0; k <= angle_steps; ++k) {
      if (v[first + static_cast<std::size_t>(2 * k)].position[1] != h) {
        return false;
      }
    }
    p.height[static_cast<std::size_t>(r + 1)] = h;
    p.radius[static_cast<std::size_t>(r + 1)] = v[first].position[0];
  }
  p.height[profile_points - 1] = v[south_cap_first].position[1];
  p.radius[profile_points - 1] = 0;
  for (std::size_t j = 0; j < profile_points; ++j) {
    if (!(p.radius[j] >= 0) || (j > 0 && !(p.height[j] > p.height[j - 1]))) {
      return false;
    }
  }
  return true;
}

// Whether `eye` lies outside the solid. Between two neighbouring profile points the solid's
// cross-section is a polygon inside the circle of the larger of their distances from the axis
// (its corners are mixtures of the two rings' corners at one angle), so an eye farther from the
// axis than that, or above or below the whole, is outside.
bool outside_solid(const closed_profile& p, const vec3& eye) {
  const double height = eye[1];
  if (height <= p.height[0] || height >= p.height[profile_points - 1]) {
    return true;
  }
  const double axis_distance = std::hypot(eye[0], eye[2]);
  for (std::size_t j = 0; j + 1 < profile_points; ++j) {
    if (height >= p.height[j] && height <= p.height[j + 1]) {
      // NOTE: the rings are the angle steps' corners of a circle, rounded to float; the margin
      // keeps the comparison clear of that rounding.
      if (!(axis_distance > 1.0001 * std::max(p.radius[j], p.radius[j + 1]))) {
        return false;
      }
    }
  }
  return true;
}

// Every vertex finite and beyond the near plane: clip w > 0 and z > -w (where the near plane cut
// the solid open, its inside would show). Leaves the largest clip w in `farthest`.
bool in_front_of_near_plane(const shaded_vertices& v, const std::array<double, 16>& clip,
                            double& farthest) {
  farthest = 0;
  for (const mesh_vertex& vertex : v) {
    const vec3 p = to_double(vertex.position);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      return false;
    }
    auto row = [&](int r) {
      return at(clip, r, 0) * p[0] + at(clip, r, 1) * p[1] + at(clip, r, 2) * p[2] + at(clip, r, 3);
    };
    const double z = row(2);
    const double w = row(3);
    if (!(w > 0) || !(z > -w)) {
      return false;
    }
    farthest = std::max(farthest, w);
  }
  return true;
}

const std::array<float, 3>& position(const shaded_vertices& v, int n) {
  return v[static_cast<std::size_t>(n)].position;
}

// `away` holds the cosine for each row of the facing grid.
void fill_facing(const shaded_vertices& v, const vec3& eye,
                 const std::array<double, facing_rows>& away, facing_grid& facing) {
  // NOTE: in a strip the triangle 2k is (2k, 2k + 1, 2k + 2) and the triangle 2k + 1 is wound
  // (2k + 2, 2k + 1, 2k + 3), so that both turn the same way; with ring b + 1 above ring b and
  // the angle growing from +X towards +Z their normals point out of the solid. The lower cap's
  // fan (centre, rim k, rim k + 1) does so as well; the upper cap's, whose centre is above its
  // rim, turns the other way, so its outer normal is that of (centre, rim k + 1, rim k).
  for (int k = 0; k < angle_steps; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const int lower = north_cap_first;
    facing[0][kk] = not_away(facing_cosine(position(v, lower), position(v, lower + 1 + k),
                                           position(v, lower + 2 + k), eye),
                             away[0]);
    for (int b = 0; b < band_count; ++b) {
      const int s = b * band_vertices + 2 * k;
      const double a = away[static_cast<std::size_t>(b + 1)];
      const bool even =
          not_away(facing_cosine(position(v, s), position(v, s + 1), position(v, s + 2), eye), a);
      const bool odd = not_away(
          facing_cosine(position(v, s + 2), position(v, s + 1), position(v, s + 3), eye), a);
      facing[static_cast<std::size_t>(b + 1)][kk] = even || odd;
    }
    const int upper = south_cap_first;
    facing[facing_rows - 1][kk] =
        facing[facing_rows - 1][kk] ||
        not_away(facing_cosine(position(v, upper), position(v, upper + 2 + k),
                               position(v, upper + 1 + k), eye),
                 away[facing_rows - 1]);
  }
}

// The cosine past edge-on beyond which the faces of a part of the surface whose rings lie at
// `radius` from the axis count as turned away, when a pixel is `pixel` long there (both in
// model units).
double away_for(double radius, double pixel) {
  // NOTE: a ray that leaves the surface at an angle with cosine c to the normal, where the
  // solid is as thick as a cylinder of radius R, has crossed about 2 R c of it since the front
  // face it entered by; the polygon offset pushes that front face back by its depth slope, up to
  // about one pixel's worth of depth divided by c. Where 2 R c^2 falls below a few pixels, the
  // front face can fall behind the back face: thin parts of the surface, seen in a small
  // picture, keep their back faces farther past edge-on.
  return std::sqrt(thin_factor * pixel / (2 * radius));
}

}  // namespace

bool projection_centre(const std::array<double, 16>& modelview,
                       const std::array<double, 16>& projection, std::array<double, 3>& centre) {
  const std::array<double, 16> clip = product(projection, modelview);
  // NOTE: the centre C is the null vector of clip's rows 0, 1 and 3 (x, y and w vanish there);
  // its components are the signed 3 x 3 minors of those rows, C_j = (-1)^j det(rows without
  // column j), the four-dimensional cross product of the three rows.
  std::array<double, 4> minor{};
  for (int j = 0; j < 4; ++j) {
    std::array<int, 3> cols{};
    int n = 0;
    for (int c = 0; c < 4; ++c) {
      if (c != j) {
        cols[static_cast<std::size_t>(n++)] = c;
      }
    }
    auto e = [&](int r, int i) { return at(clip, r, cols[static_cast<std::size_t>(i)]); };
    const double d =
        det3(e(0, 0), e(0, 1), e(0, 2), e(1, 0), e(1, 1), e(1, 2), e(3, 0), e(3, 1), e(3, 2));
    minor[static_cast<std::size_t>(j)] = (j % 2 == 0) ? d : -d;
  }
  const double scale = std::max(
      {std::fabs(minor[0]), std::fabs(minor[1]), std::fabs(minor[2]), std::fabs(minor[3])});
  if (!std::isfinite(scale) || !(std::fabs(minor[3]) > 1e-12 * scale)) {
    return false;
  }
  centre = {minor[0] / minor[3], minor[1] / minor[3], minor[2] / minor[3]};
  return std::isfinite(centre[0]) && std::isfinite(centre[1]) && std::isfinite(centre[2]);
}

double facing_cosine(const std::array<float, 3>& a, const std::array<float, 3>& b,
                     const std::array<float, 3>& c, const std::array<double, 3>& eye) {
  const vec3 pa = to_double(a);
  const vec3 normal = cross(minus(to_double(b), pa), minus(to_double(c), pa));
  const vec3 to_eye = minus(eye, pa);
  return dot(normal, to_eye) / std::sqrt(dot(normal, normal) * dot(to_eye, to_eye));
}

void select_drawn_quads(const shaded_vertices& v, const frame_camera& camera, quad_mask& drawn) {
  for (auto& band : drawn) {
    band.fill(true);
  }
  vec3 eye{};
  if (!projection_centre(camera.modelview, camera.projection, eye) || camera.width <= 0 ||
      camera.height <= 0) {
    return;
  }
  const std::array<double, 16> clip = product(camera.projection, camera.modelview);
  closed_profile profile;
  double farthest = 0;
  if (!in_front_of_near_plane(v, clip, farthest) || !read_closed_profile(v, profile) ||
      !outside_solid(profile, eye)) {
    return;
  }
  // NOTE: a unit across the line of sight at clip w spans P00 / w of the clip square's half
  // width, W / 2 pixels, and P11 / w of its half height, H / 2 pixels.
  const double per_unit = std::min(std::fabs(at(camera.projection, 0, 0)) * camera.width,
                                   std::fabs(at(camera.projection, 1, 1)) * camera.height);
  const double pixel = 2 * farthest / per_unit;
  if (!(pixel > 0) || !std::isfinite(pixel)) {
    return;
  }

  // Row 0 (the lower cap) is as thick as its rim, ring 0; band b, row b + 1, as the thinner of
  // its two rings; row 78 (band 77 and the upper cap) as ring 77.
  std::array<double, facing_rows> away{};
  for (int row = 0; row < facing_rows; ++row) {
    const auto j = static_cast<std::size_t>(row);
    const double radius = row == 0 ? profile.radius[1]
                          : row == facing_rows - 1
                              ? profile.radius[profile_points - 2]
                              : std::min(profile.radius[j], profile.radius[j + 1]);
    away[j] = std::max(away_cosine, away_for(radius, pixel));
  }
  facing_grid facing{};
  fill_facing(v, eye, away, facing);

  // NOTE: the region kept is the faces not turned away, widened by the margin first round each
  // ring (cyclically) and then along the meridian: a quad is drawn when some face in the
  // (2 margin + 1) x (2 margin + 1) block of rows and angle steps about it is not turned away.
  facing_grid around{};
  for (int row = 0; row < facing_rows; ++row) {
    const auto& in = facing[static_cast<std::size_t>(row)];
    auto& out = around[static_cast<std::size_t>(row)];
    for (int k = 0; k < angle_steps; ++k) {
      bool any = false;
      for (int d = -hidden_margin; d <= hidden_margin && !any; ++d) {
        any = in[static_cast<std::size_t>((k + d + angle_steps) % angle_steps)];
      }
      out[static_cast<std::size_t>(k)] = any;
    }
  }
  for (int b = 0; b + 1 < band_count; ++b) {
    const int row = b + 1;
    for (int k = 0; k < angle_steps; ++k) {
      bool any = false;
      for (int r = std::max(0, row - hidden_margin);
           r <= std::min(facing_rows - 1, row + hidden_margin) && !any; ++r) {
        any = around[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
      }
      drawn[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)] = any;
    }
  }
}

void select_drawn_segments(const quad_mask& drawn_quads, const parallel_array& parallels,
                           segment_mask& drawn_segments) {
  // Whether every quad of the bands first_band ... last_band at the angle steps
  // centre - 1 ... centre + 1 is left out; bands outside 0 ... 76 count as drawn.
  auto all_left_out = [&](int first_band, int last_band, int centre) {
    if (first_band < 0 || last_band > band_count - 2) {
      return false;
    }
    for (int b = first_band; b <= last_band; ++b) {
      for (int d = -1; d <= 1; ++d) {
        const int k = (centre + d + angle_steps) % angle_steps;
        if (drawn_quads[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)]) {
          return false;
        }
      }
    }
    return true;
  };
  for (auto& line : drawn_segments) {
    line.fill(true);
  }
  for (int j = 0; j < meridian_count; ++j) {
    // NOTE: 50 j / 32 is a whole number only for j = 0, 16, 32, where the meridian runs along
    // the edge between the steps k - 1 and k; the steps on either side are looked at anyway.
    const int k = (angle_steps * j / 32) % angle_steps;
    auto& line = drawn_segments[static_cast<std::size_t>(j)];
    for (int s = 0; s < most_line_segments; ++s) {
      line[static_cast<std::size_t>(s)] = !all_left_out(s - 1, s, k);
    }
  }
  for (int p = 0; p < n_parallels; ++p) {
    const int i =
        static_cast<int>(std::floor(clamp_parallel_index(parallels[static_cast<std::size_t>(p)])));
    auto& line = drawn_segments[static_cast<std::size_t>(meridian_count + p)];
    if (i < first_ring) {
      continue;
    }
    const int b = (i - first_ring) / ring_spacing;
    for (int k = 0; k < angle_steps; ++k) {
      line[static_cast<std::size_t>(k)] = !all_left_out(b - 1, b + 1, k);
    }
  }
}

void make_strip_runs(const quad_mask& drawn, strip_runs& runs) {
  runs.size = 0;
  for (int b = 0; b < band_count; ++b) {
    const auto& band = drawn[static_cast<std::size_t>(b)];
    int k = 0;
    while (k < angle_steps) {
      if (!band[static_cast<std::size_t>(k)]) {
        ++k;
        continue;
      }
      const int start = k;
      while (k < angle_steps && band[static_cast<std::size_t>(k)]) {
        ++k;
      }
      const auto n = static_cast<std::size_t>(runs.size++);
      runs.first[n] = b * band_vertices + 2 * start;
      runs.count[n] = 2 * (k - start) + 2;
    }
  }
}

void make_line_runs(const segment_mask& drawn, strip_runs& runs) {
  runs.size = 0;
  for (int l = 0; l < line_count; ++l) {
    const bool meridian = l < meridian_count;
    const int segments = meridian ? most_line_segments : angle_steps;
    const int line_first = meridian ? l * meridian_vertices
                                    : parallel_first + (l - meridian_count) * parallel_vertices;
    const auto& line = drawn[static_cast<std::size_t>(l)];
    int s = 0;
    while (s < segments) {
      if (!line[static_cast<std::size_t>(s)]) {
        ++s;
        continue;
      }
      const int start = s;
      while (s < segments && line[static_cast<std::size_t>(s)]) {
        ++s;
      }
      const auto n = static_cast<std::size_t>(runs.size++);
      runs.first[n] = line_first + start;
      runs.count[n] = s - start + 1;
    }
  }
}

}  // namespace qf
