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

// Every vertex finite and beyond the near plane: clip w > 0 and z > -w (where the near plane cut
// the solid open, its inside would show). Leaves the largest clip w in `farthest`.
// NOTE: this also puts the eye outside the solid: the solid lies in the hull of its vertices,
// all of them in front of the plane through the eye across the line of sight (w > 0), and the
// eye on that plane (w = 0).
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

// Triangles of the closed surface and band 77 by rows along the meridian: row 0 the lower cap's
// fan, rows 1 ... 78 the bands 0 ... 77, row 79 the upper cap's fan; in a row, triangle t of
// 2 angle_steps, the strip's triangle t in a band, a cap's triangle t / 2 at even t only.
constexpr int triangle_rows = band_count + 2;
constexpr int row_triangles = 2 * angle_steps;
using triangle_table = std::array<std::array<double, row_triangles>, triangle_rows>;

bool is_triangle(int row, int t) {
  return (row > 0 && row < triangle_rows - 1) || t % 2 == 0;
}

// The corners of triangle t of `row`, wound so that its normal points out of the solid.
std::array<int, 3> triangle_corners(int row, int t) {
  // NOTE: in a strip the triangle 2k is (2k, 2k + 1, 2k + 2) and the triangle 2k + 1 is wound
  // (2k + 2, 2k + 1, 2k + 3), so that both turn the same way; with ring b + 1 above ring b and
  // the angle growing from +X towards +Z their normals point out of the solid. The lower cap's
  // fan (centre, rim k, rim k + 1) does so as well; the upper cap's, whose centre is above its
  // rim, turns the other way, so its outer normal is that of (centre, rim k + 1, rim k).
  const int k = t / 2;
  if (row == 0) {
    return {north_cap_first, north_cap_first + 1 + k, north_cap_first + 2 + k};
  }
  if (row == triangle_rows - 1) {
    return {south_cap_first, south_cap_first + 2 + k, south_cap_first + 1 + k};
  }
  const int s = (row - 1) * band_vertices + 2 * k;
  return t % 2 == 0 ? std::array<int, 3>{s, s + 1, s + 2} : std::array<int, 3>{s + 2, s + 1, s + 3};
}

void fill_cosines(const shaded_vertices& v, const vec3& eye, triangle_table& cosines) {
  for (int row = 0; row < triangle_rows; ++row) {
    for (int t = 0; t < row_triangles; ++t) {
      double c = 0;
      if (is_triangle(row, t)) {
        const std::array<int, 3> n = triangle_corners(row, t);
        c = facing_cosine(position(v, n[0]), position(v, n[1]), position(v, n[2]), eye);
      }
      cosines[static_cast<std::size_t>(row)][static_cast<std::size_t>(t)] = c;
    }
  }
}

// The facing grid from the cosines, `away` holding the cosine for each of its rows.
void fill_facing(const triangle_table& cosines, const std::array<double, facing_rows>& away,
                 facing_grid& facing) {
  for (int k = 0; k < angle_steps; ++k) {
    const auto even = static_cast<std::size_t>(2 * k);
    const auto odd = even + 1;
    const auto kk = static_cast<std::size_t>(k);
    facing[0][kk] = not_away(cosines[0][even], away[0]);
    for (int b = 0; b < band_count; ++b) {
      const auto& row = cosines[static_cast<std::size_t>(b + 1)];
      const double a = away[static_cast<std::size_t>(b + 1)];
      facing[static_cast<std::size_t>(b + 1)][kk] = not_away(row[even], a) || not_away(row[odd], a);
    }
    facing[facing_rows - 1][kk] = facing[facing_rows - 1][kk] ||
                                  not_away(cosines[triangle_rows - 1][even], away[facing_rows - 1]);
  }
}

// Screen tiles marked where some face lies within steep_cosine of edge-on, and a summed-area
// table of the marks, so that whether a rectangle of tiles holds any mark is read at once.
constexpr int most_tiles = 128;
struct steep_tiles {
  double size = 1;  // pixels a side
  int columns = 0;
  int rows = 0;
  // sum[(most_tiles + 1) * r + c]: marks in the tiles of rows < r and columns < c.
  std::array<int, (most_tiles + 1) * (most_tiles + 1)> sum{};
  int& at(int r, int c) { return sum[static_cast<std::size_t>((most_tiles + 1) * r + c)]; }
  int at(int r, int c) const { return sum[static_cast<std::size_t>((most_tiles + 1) * r + c)]; }
};

// The window position, in pixels from the viewport's corner, of every shaded vertex.
using window_positions = std::array<std::array<double, 2>, shaded_vertex_count>;

void fill_window_positions(const shaded_vertices& v, const std::array<double, 16>& clip,
                           const frame_camera& camera, window_positions& out) {
  for (std::size_t n = 0; n < v.size(); ++n) {
    const vec3 p = to_double(v[n].position);
    auto row = [&](int r) {
      return at(clip, r, 0) * p[0] + at(clip, r, 1) * p[1] + at(clip, r, 2) * p[2] + at(clip, r, 3);
    };
    const double w = row(3);
    out[n] = {(row(0) / w + 1) * 0.5 * camera.width, (row(1) / w + 1) * 0.5 * camera.height};
  }
}

// The tiles that the bounding box of the points, grown by one pixel, touches, clamped to the
// grid: first and last column, first and last row.
template <std::size_t N>
std::array<int, 4> tile_span(const window_positions& w, const std::array<int, N>& corners,
                             const steep_tiles& tiles) {
  double x0 = 1e300;
  double x1 = -1e300;
  double y0 = 1e300;
  double y1 = -1e300;
  for (const int n : corners) {
    const auto& p = w[static_cast<std::size_t>(n)];
    x0 = std::min(x0, p[0]);
    x1 = std::max(x1, p[0]);
    y0 = std::min(y0, p[1]);
    y1 = std::max(y1, p[1]);
  }
  auto tile = [&](double pixels, int count) {
    const double t = std::floor(pixels / tiles.size);
    return static_cast<int>(std::clamp(t, 0.0, static_cast<double>(count - 1)));
  };
  return {tile(x0 - 1, tiles.columns), tile(x1 + 1, tiles.columns), tile(y0 - 1, tiles.rows),
          tile(y1 + 1, tiles.rows)};
}

// Rows of the triangle table (see triangle_rows) that lie where the surface curves two ways.
using saddle_rows = std::array<bool, triangle_rows>;

// NOTE: where the surface curves the same way all round (the Gaussian curvature is positive), a
// ray that grazes it into the solid leaves again close by, through a face as near to edge-on as
// the one it came in by, and the faces there stay drawn anyway. Only where it curves two ways,
// over a waist, can a grazing ray run on inside the solid and leave through a face turned
// straight away. The profile polygon (the caps' centres and the rings, bottom to top) turns
// left, towards the axis, at every point of positive curvature, and right or not at all where
// the surface curves two ways; the rows meeting such a point, and one row beyond on either side,
// are the saddle rows.
bool fill_saddle_rows(const closed_profile& p, saddle_rows& saddle) {
  saddle.fill(false);
  bool any = false;
  for (std::size_t j = 1; j + 1 < profile_points; ++j) {
    const double dr1 = p.radius[j] - p.radius[j - 1];
    const double dh1 = p.height[j] - p.height[j - 1];
    const double dr2 = p.radius[j + 1] - p.radius[j];
    const double dh2 = p.height[j + 1] - p.height[j];
    if (dr1 * dh2 - dh1 * dr2 > 0) {
      continue;
    }
    // Profile point j is ring j - 1: the lower edge of band j - 1 (row j) and the upper edge of
    // band j - 2 (row j - 1); ring 77, j = 78, meets rows 77, 78 and the upper cap's row 79.
    const int first = static_cast<int>(j) - 2;
    const int last = j + 1 == profile_points - 1 ? triangle_rows - 1 : static_cast<int>(j) + 1;
    for (int row = std::max(0, first); row <= std::min(triangle_rows - 1, last); ++row) {
      saddle[static_cast<std::size_t>(row)] = true;
    }
    any = true;
  }
  return any;
}

void fill_steep_tiles(const triangle_table& cosines, const saddle_rows& saddle,
                      const window_positions& w, const frame_camera& camera, steep_tiles& tiles) {
  tiles.size = std::max(
      8.0, std::ceil(std::max(camera.width, camera.height) / static_cast<double>(most_tiles)));
  tiles.columns = std::min(most_tiles, static_cast<int>(std::ceil(camera.width / tiles.size)));
  tiles.rows = std::min(most_tiles, static_cast<int>(std::ceil(camera.height / tiles.size)));
  std::array<int, most_tiles * most_tiles> marks{};
  for (int row = 0; row < triangle_rows; ++row) {
    if (!saddle[static_cast<std::size_t>(row)]) {
      continue;
    }
    for (int t = 0; t < row_triangles; ++t) {
      const double c = cosines[static_cast<std::size_t>(row)][static_cast<std::size_t>(t)];
      if (!is_triangle(row, t) || std::fabs(c) >= steep_cosine) {
        continue;
      }
      const std::array<int, 4> span = tile_span(w, triangle_corners(row, t), tiles);
      for (int r = span[2]; r <= span[3]; ++r) {
        for (int col = span[0]; col <= span[1]; ++col) {
          marks[static_cast<std::size_t>(most_tiles * r + col)] = 1;
        }
      }
    }
  }
  for (int r = 0; r <= tiles.rows; ++r) {
    for (int col = 0; col <= tiles.columns; ++col) {
      tiles.at(r, col) = r == 0 || col == 0
                             ? 0
                             : marks[static_cast<std::size_t>(most_tiles * (r - 1) + col - 1)] +
                                   tiles.at(r - 1, col) + tiles.at(r, col - 1) -
                                   tiles.at(r - 1, col - 1);
    }
  }
}

bool any_steep(const steep_tiles& tiles, const std::array<int, 4>& span) {
  return tiles.at(span[3] + 1, span[1] + 1) - tiles.at(span[2], span[1] + 1) -
             tiles.at(span[3] + 1, span[0]) + tiles.at(span[2], span[0]) >
         0;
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
  if (!in_front_of_near_plane(v, clip, farthest) || !read_closed_profile(v, profile)) {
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
  triangle_table cosines{};
  fill_cosines(v, eye, cosines);
  facing_grid facing{};
  fill_facing(cosines, away, facing);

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

  // NOTE: a face within steep_cosine of edge-on has a depth slope of more than
  // sqrt(1 - c^2) / c, about 4, pixels' worth of depth per pixel, and the polygon offset pushes
  // it back by as much; near edge-on that grows past any thickness of the solid. Where a ray
  // grazes the surface into the solid (over a waist, where the surface curves two ways) the
  // back face it leaves by can lie anywhere, far from any outline in the mesh; so every quad
  // that may share a pixel with such a face on screen is drawn.
  saddle_rows saddle{};
  if (!fill_saddle_rows(profile, saddle)) {
    return;
  }
  window_positions window{};
  fill_window_positions(v, clip, camera, window);
  steep_tiles tiles;
  fill_steep_tiles(cosines, saddle, window, camera, tiles);
  for (int b = 0; b + 1 < band_count; ++b) {
    for (int k = 0; k < angle_steps; ++k) {
      bool& quad = drawn[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)];
      const int s = b * band_vertices + 2 * k;
      quad = quad ||
             any_steep(tiles, tile_span(window, std::array<int, 4>{s, s + 1, s + 2, s + 3}, tiles));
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
    const int points = window_state().points;
    const int i = static_cast<int>(
        std::floor(clamp_parallel_index(points, parallels[static_cast<std::size_t>(p)])));
    auto& line = drawn_segments[static_cast<std::size_t>(meridian_count + p)];
    const int b = ring_below(points, i);
    if (b < 0) {
      continue;
    }
    for (int k = 0; k < angle_steps; ++k) {
      line[static_cast<std::size_t>(k)] = !all_left_out(b - 1, b + 1, k);
    }
  }
}

namespace {

// Calls emit(start, end) for every maximal run [start, end) of true among row[0 .. n - 1].
template <class Row, class Emit>
void for_each_run(const Row& row, int n, Emit&& emit) {
  int k = 0;
  while (k < n) {
    if (!row[static_cast<std::size_t>(k)]) {
      ++k;
      continue;
    }
    const int start = k;
    while (k < n && row[static_cast<std::size_t>(k)]) {
      ++k;
    }
    emit(start, k);
  }
}

}  // namespace

void make_strip_runs(const quad_mask& drawn, strip_runs& runs) {
  runs.size = 0;
  for (int b = 0; b < band_count; ++b) {
    for_each_run(drawn[static_cast<std::size_t>(b)], angle_steps, [&](int start, int end) {
      const auto n = static_cast<std::size_t>(runs.size++);
      runs.first[n] = b * band_vertices + 2 * start;
      runs.count[n] = 2 * (end - start) + 2;
    });
  }
}

void make_line_runs(const segment_mask& drawn, strip_runs& runs) {
  runs.size = 0;
  for (int l = 0; l < line_count; ++l) {
    const bool meridian = l < meridian_count;
    const int segments = meridian ? most_line_segments : angle_steps;
    const int line_first = meridian ? l * meridian_vertices
                                    : parallel_first + (l - meridian_count) * parallel_vertices;
    for_each_run(drawn[static_cast<std::size_t>(l)], segments, [&](int start, int end) {
      const auto n = static_cast<std::size_t>(runs.size++);
      runs.first[n] = line_first + start;
      runs.count[n] = end - start + 1;
    });
  }
}

}  // namespace qf
