// Which quads and line segments a frame leaves out, as plain arithmetic: the eye found from the
// matrices, the outer side of every face, the cases where nothing may be left out, the thin
// parts and small pictures that keep more, and the runs handed to OpenGL.
#include "render/hidden_quads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "render/frame.h"
#include "solver/metric_state.h"
#include "solver/start_shape.h"

namespace qf {
namespace {

using matrix = std::array<double, 16>;

// Column-major products and the matrices the frame builds: gluPerspective with a 40 degree
// field of view, near 1 and far 100, scaled on screen by `scale`; the model moved
// camera_distance away and turned by model_rotation.
matrix multiply(const matrix& a, const matrix& b) {
  matrix p{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      for (int j = 0; j < 4; ++j) {
        p[static_cast<std::size_t>(4 * c + r)] +=
            a[static_cast<std::size_t>(4 * j + r)] * b[static_cast<std::size_t>(4 * c + j)];
      }
    }
  }
  return p;
}

matrix perspective(double aspect, double scale) {
  const double f = 1 / std::tan(field_of_view / 2 * std::acos(-1.0) / 180);
  const double near = 1;
  const double far = 100;
  matrix p{};
  p[0] = scale * f / aspect;
  p[5] = scale * f;
  p[10] = (far + near) / (near - far);
  p[11] = -1;
  p[14] = 2 * far * near / (near - far);
  return p;
}

matrix modelview(const Matrix_3_3& trackball, double spin, double distance = camera_distance) {
  matrix move{};
  move[0] = move[5] = move[10] = move[15] = 1;
  move[14] = -distance;
  return multiply(move, model_rotation(std::cos(spin), std::sin(spin), trackball));
}

Matrix_3_3 about_x(double a) {
  return new_Matrix_3_3(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
}

Matrix_3_3 about_y(double a) {
  return new_Matrix_3_3(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a));
}

frame_camera camera_for(const Matrix_3_3& trackball, int side = 800,
                        double distance = camera_distance, double spin = 0) {
  frame_camera camera;
  camera.modelview = modelview(trackball, spin, distance);
  camera.projection = perspective(1, 1);
  camera.width = side;
  camera.height = side;
  return camera;
}

int count(const quad_mask& drawn) {
  int n = 0;
  for (const auto& band : drawn) {
    for (const bool q : band) {
      n += q ? 1 : 0;
    }
  }
  return n;
}

TEST(HiddenQuadsEye, TheCentreOfProjectionIsWhereTheModelViewPutsTheEye) {
  // Turned, spun, in pictures wide and tall and enlarged: the centre found maps to the eye, the
  // origin of eye coordinates, and lies camera_distance from the model's origin.
  struct view_case {
    double turn_x, turn_y, spin, aspect, scale;
  };
  for (const view_case& v : {view_case{0, 0, 0, 1, 1}, view_case{1.1, -0.4, 0.3, 1, 1},
                             view_case{-2.0, 2.5, -1.0, 2.0, 1}, view_case{0.4, 0.2, 0, 0.5, 7.5},
                             view_case{3.0, 0, 2.0, 1, 1000}}) {
    Matrix_3_3 trackball{};
    Matrix_3_3_multiply(about_y(v.turn_y), about_x(v.turn_x), trackball);
    const matrix mv = modelview(trackball, v.spin);
    std::array<double, 3> eye{};
    ASSERT_TRUE(projection_centre(mv, perspective(v.aspect, v.scale), eye));
    for (int r = 0; r < 3; ++r) {
      double image = mv[static_cast<std::size_t>(12 + r)];
      for (int c = 0; c < 3; ++c) {
        image += mv[static_cast<std::size_t>(4 * c + r)] * eye[static_cast<std::size_t>(c)];
      }
      EXPECT_NEAR(image, 0, 1e-9) << "eye coordinate " << r << " of turn " << v.turn_x << ", "
                                  << v.turn_y;
    }
    EXPECT_NEAR(std::hypot(eye[0], eye[1], eye[2]), camera_distance, 1e-9);
  }
}

TEST(HiddenQuadsEye, ThereIsNoCentreForAParallelProjectionOrASingularOne) {
  const matrix mv = modelview(about_x(0.3), 0);
  matrix orthographic{};
  orthographic[0] = orthographic[5] = 0.1;
  orthographic[10] = -0.02;
  orthographic[15] = 1;
  std::array<double, 3> eye{7, 7, 7};
  EXPECT_FALSE(projection_centre(mv, orthographic, eye));
  EXPECT_FALSE(projection_centre(matrix{}, perspective(1, 1), eye));
  matrix not_finite = perspective(1, 1);
  not_finite[0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(projection_centre(mv, not_finite, eye));
  EXPECT_EQ(eye[0], 7) << "left untouched";
}

TEST(HiddenQuadsEye, FacingCosineIsThatOfTheNormalWithTheWayToTheEye) {
  // The triangle (0,0,0), (1,0,0), (0,1,0) is wound counter-clockwise seen from +z.
  const std::array<float, 3> a{0, 0, 0};
  const std::array<float, 3> b{1, 0, 0};
  const std::array<float, 3> c{0, 1, 0};
  struct eye_case {
    std::array<double, 3> eye;
    double cosine;
  };
  for (const eye_case& e :
       {eye_case{{0, 0, 5}, 1}, eye_case{{0, 0, -2}, -1}, eye_case{{3, 4, 0}, 0},
        eye_case{{0, 1, 1}, std::sqrt(0.5)}, eye_case{{1, 0, -1}, -std::sqrt(0.5)}}) {
    EXPECT_NEAR(facing_cosine(a, b, c, e.eye), e.cosine, 1e-15)
        << "eye " << e.eye[0] << ", " << e.eye[1] << ", " << e.eye[2];
  }
  EXPECT_TRUE(std::isnan(facing_cosine(a, b, b, {0, 0, 5}))) << "no area";
  EXPECT_TRUE(std::isnan(facing_cosine(a, b, c, {0, 0, 0}))) << "eye on the corner";
}

class HiddenQuadsSelection : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_shape(0, 0));
    fill_shaded_vertices(v);
  }
  shaded_vertices v{};
  quad_mask drawn{};
};

TEST_F(HiddenQuadsSelection, TheNearSideIsDrawnAndTheFarSideLeftOut) {
  // Seen from each of these directions, a quad whose corners all lie more than a fifth of the
  // radius towards the eye (from the sphere's centre) faces it and is drawn; one whose corners
  // all lie more than half the radius away is far behind the outline and left out. Checks the
  // outer side of every band, both windings of the strip, and the caps' rows next to the poles.
  struct turn_case {
    const char* name;
    Matrix_3_3 trackball;
  };
  const double half_pi = 2 * std::atan(1.0);
  Matrix_3_3 oblique{};
  Matrix_3_3_multiply(about_y(0.8), about_x(0.6), oblique);
  for (const turn_case& t :
       {turn_case{"+z towards the eye", about_x(0)}, turn_case{"top pole", about_x(half_pi)},
        turn_case{"bottom pole", about_x(-half_pi)}, turn_case{"-x", about_y(half_pi)},
        turn_case{"oblique", oblique}}) {
    const frame_camera camera = camera_for(t.trackball);
    std::array<double, 3> eye{};
    ASSERT_TRUE(projection_centre(camera.modelview, camera.projection, eye));
    const double eye_length = std::hypot(eye[0], eye[1], eye[2]);
    select_drawn_quads(v, camera, drawn);
    for (int b = 0; b < band_count; ++b) {
      for (int k = 0; k < angle_steps; ++k) {
        double nearest = 1e9;
        double farthest = -1e9;
        for (int corner = 0; corner < 4; ++corner) {
          const auto& p = v[static_cast<std::size_t>(b * band_vertices + 2 * k + corner)].position;
          const double towards = (p[0] * eye[0] + p[1] * eye[1] + p[2] * eye[2]) / eye_length;
          nearest = std::min(nearest, towards);
          farthest = std::max(farthest, towards);
        }
        const bool quad = drawn[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)];
        if (nearest > 7 * 0.2) {
          EXPECT_TRUE(quad) << t.name << ": quad " << b << ", " << k << " faces the eye";
        }
        if (farthest < -7 * 0.5 && b < band_count - 1) {
          EXPECT_FALSE(quad) << t.name << ": quad " << b << ", " << k << " is behind";
        }
      }
    }
    EXPECT_TRUE(std::all_of(drawn[band_count - 1].begin(), drawn[band_count - 1].end(),
                            [](bool q) { return q; }))
        << t.name << ": band 77 lies over the upper cap and is always drawn";
  }
}

TEST_F(HiddenQuadsSelection, EveryQuadNextToTheFrontIsDrawn) {
  // Along the outline: every quad within hidden_margin of one that shows the eye its outer side,
  // around the ring or along the meridian, is drawn, on shapes whose profile bends sharply
  // (where a neighbour along the meridian can turn far past edge-on) and in a large picture
  // (where the least is kept).
  Matrix_3_3 oblique{};
  Matrix_3_3_multiply(about_y(0.8), about_x(0.6), oblique);
  for (const auto& [c3, c5] : {std::pair{0.0, 0.0}, std::pair{0.6, -0.1}, std::pair{0.5, 0.5},
                               std::pair{1.0, 0.5}, std::pair{-0.1, 0.1}}) {
    ASSERT_TRUE(start_shape(c3, c5));
    fill_shaded_vertices(v);
    for (const Matrix_3_3& turn : {about_x(0), about_x(1.2), about_x(-0.5), oblique}) {
      const frame_camera camera = camera_for(turn, 4000);
      std::array<double, 3> eye{};
      ASSERT_TRUE(projection_centre(camera.modelview, camera.projection, eye));
      select_drawn_quads(v, camera, drawn);
      auto at = [&](int n) { return v[static_cast<std::size_t>(n)].position; };
      for (int b = 0; b < band_count; ++b) {
        for (int k = 0; k < angle_steps; ++k) {
          const int s = b * band_vertices + 2 * k;
          if (facing_cosine(at(s), at(s + 1), at(s + 2), eye) <= 0 &&
              facing_cosine(at(s + 2), at(s + 1), at(s + 3), eye) <= 0) {
            continue;
          }
          for (int db = -hidden_margin; db <= hidden_margin; ++db) {
            for (int dk = -hidden_margin; dk <= hidden_margin; ++dk) {
              const int nb = b + db;
              const int nk = (k + dk + angle_steps) % angle_steps;
              if (nb >= 0 && nb < band_count) {
                EXPECT_TRUE(drawn[static_cast<std::size_t>(nb)][static_cast<std::size_t>(nk)])
                    << "c3 " << c3 << ", c5 " << c5 << ": quad " << nb << ", " << nk
                    << " next to the front quad " << b << ", " << k;
              }
            }
          }
        }
      }
    }
  }
}

TEST_F(HiddenQuadsSelection, NothingIsLeftOutWhereTheSurfaceMightShowItsInside) {
  // Each case breaks one of the conditions under which the front hides the back; then every
  // quad is drawn.
  struct broken_case {
    const char* name;
    void (*spoil)(shaded_vertices&, frame_camera&);
  };
  const broken_case cases[] = {
      {"eye at the centre of the solid",
       [](shaded_vertices&, frame_camera& c) { c = camera_for(about_x(0.2), 800, 3); }},
      {"near plane through the surface",
       [](shaded_vertices&, frame_camera& c) { c = camera_for(about_x(0.2), 800, 7.5); }},
      {"parallel projection",
       [](shaded_vertices&, frame_camera& c) {
         c.projection = matrix{};
         c.projection[0] = c.projection[5] = 0.1;
         c.projection[10] = -0.02;
         c.projection[15] = 1;
       }},
      {"no viewport", [](shaded_vertices&, frame_camera& c) { c.width = 0; }},
      {"a vertex not a number",
       [](shaded_vertices& v, frame_camera&) {
         v[1234].position[2] = std::numeric_limits<float>::quiet_NaN();
       }},
      {"two rings at one height",
       [](shaded_vertices& v, frame_camera&) {
         // Ring 40 (the lower edge of band 40) pulled down onto ring 39, at every angle.
         for (int k = 0; k <= angle_steps; ++k) {
           const float h = v[static_cast<std::size_t>(39 * band_vertices)].position[1];
           v[static_cast<std::size_t>(40 * band_vertices + 2 * k)].position[1] = h;
           v[static_cast<std::size_t>(39 * band_vertices + 2 * k + 1)].position[1] = h;
         }
       }},
      {"a ring not level",
       [](shaded_vertices& v, frame_camera&) {
         v[static_cast<std::size_t>(30 * band_vertices + 2 * 17)].position[1] += 0.01f;
       }},
      {"a ring across the axis",
       [](shaded_vertices& v, frame_camera&) {
         for (int k = 0; k <= angle_steps; ++k) {
           auto& p = v[static_cast<std::size_t>(20 * band_vertices + 2 * k)].position;
           p[0] = -p[0];
           p[2] = -p[2];
         }
       }},
      {"caps the wrong way up",
       [](shaded_vertices& v, frame_camera&) {
         std::swap(v[south_cap_first], v[north_cap_first]);
       }},
  };
  for (const broken_case& c : cases) {
    shaded_vertices spoilt = v;
    frame_camera camera = camera_for(about_x(0.2));
    c.spoil(spoilt, camera);
    select_drawn_quads(spoilt, camera, drawn);
    EXPECT_EQ(count(drawn), band_count * angle_steps) << c.name;
  }
  // The same view unspoilt leaves out much of the back.
  select_drawn_quads(v, camera_for(about_x(0.2)), drawn);
  EXPECT_LT(count(drawn), band_count * angle_steps * 6 / 10);
}

TEST_F(HiddenQuadsSelection, SmallerPicturesAndThinnerPartsKeepMore) {
  // The larger a pixel at the surface, the farther past edge-on a face must turn to be left
  // out: a smaller picture of the same view never leaves out a quad a larger one draws.
  Matrix_3_3 turn{};
  Matrix_3_3_multiply(about_y(0.5), about_x(0.9), turn);
  // (Shapes with a waist also keep what shares tiles of the screen with steep faces there,
  // which a larger picture cuts finer; the round sphere has none.)
  {
    quad_mask larger{};
    select_drawn_quads(v, camera_for(turn, 2000), larger);
    for (const int side : {800, 400, 160, 40}) {
      select_drawn_quads(v, camera_for(turn, side), drawn);
      for (int b = 0; b < band_count; ++b) {
        for (int k = 0; k < angle_steps; ++k) {
          const auto bb = static_cast<std::size_t>(b);
          const auto kk = static_cast<std::size_t>(k);
          EXPECT_TRUE(drawn[bb][kk] || !larger[bb][kk])
              << side << " pixels: quad " << b << ", " << k;
        }
      }
      EXPECT_GE(count(drawn), count(larger));
      larger = drawn;
    }
    // A 40-pixel picture, where a pixel is a fifth of the sphere's radius long, keeps a wide
    // rim of back faces that the 2000-pixel one leaves out.
    quad_mask largest{};
    select_drawn_quads(v, camera_for(turn, 2000), largest);
    EXPECT_GT(count(drawn), count(largest) + band_count * angle_steps / 10);
  }
  // The thin neck of c3 = 1, c5 = 0.5 (about 0.07 of the unit sphere's radius across) keeps
  // every quad of its bands in a thumbnail, seen from the side.
  ASSERT_TRUE(start_shape(1.0, 0.5));
  fill_shaded_vertices(v);
  select_drawn_quads(v, camera_for(about_y(0.3), 160), drawn);
  int narrowest = 1;
  for (int b = 1; b < band_count - 1; ++b) {
    const auto& p = v[static_cast<std::size_t>(b * band_vertices)].position;
    const auto& q = v[static_cast<std::size_t>(narrowest * band_vertices)].position;
    if (p[0] < q[0]) {
      narrowest = b;
    }
  }
  for (int k = 0; k < angle_steps; ++k) {
    EXPECT_TRUE(drawn[static_cast<std::size_t>(narrowest)][static_cast<std::size_t>(k)])
        << "neck band " << narrowest << ", quad " << k;
  }
}

TEST_F(HiddenQuadsSelection, BackFacesBehindARayGrazingAWaistAreDrawn) {
  // The four-lobed c3 = -0.1, c5 = 0.1 seen so that rays graze its upper waist (rows 48 ... 51,
  // faces within 0.1 of edge-on) and run on through the lobe above to leave by faces of bands
  // 63 and 64 turned straight away from the eye (cosine -0.97 ... -1.00). The waist's faces are
  // so steep that the polygon offset pushes them behind those back faces: left out, the back
  // faces would give way to the waist in 8 pixels of the 800 x 800 picture.
  ASSERT_TRUE(start_shape(-0.1, 0.1));
  fill_shaded_vertices(v);
  Matrix_3_3 turn{};
  Matrix_3_3_multiply(about_y(-1.255220), about_x(-2.318682), turn);
  select_drawn_quads(v, camera_for(turn, 800, camera_distance, 0.539536), drawn);
  for (const auto& [b, k] : {std::pair{63, 25}, std::pair{64, 21}, std::pair{64, 22},
                             std::pair{64, 23}, std::pair{64, 24}, std::pair{64, 25}}) {
    EXPECT_TRUE(drawn[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)])
        << "quad " << b << ", " << k;
  }
  EXPECT_LT(count(drawn), band_count * angle_steps * 8 / 10) << "the rest of the back is left out";
}

TEST(HiddenQuadsRuns, StripRunsDrawExactlyTheDrawnQuadsFromEvenVertices) {
  // Every quad drawn: one run per band, the band's whole strip, as the frame drew it before.
  quad_mask drawn{};
  for (auto& band : drawn) {
    band.fill(true);
  }
  strip_runs runs;
  make_strip_runs(drawn, runs);
  ASSERT_EQ(runs.size, band_count);
  for (int b = 0; b < band_count; ++b) {
    EXPECT_EQ(runs.first[static_cast<std::size_t>(b)], b * band_vertices);
    EXPECT_EQ(runs.count[static_cast<std::size_t>(b)], band_vertices);
  }
  // Random masks, sparse to dense, and the worst case of every other quad: the runs, read back
  // as quads, are the mask; each starts on an even vertex of its band, in drawing order.
  std::mt19937 random(5);
  for (const double share : {0.0, 0.05, 0.5, 0.95, -1.0}) {
    std::bernoulli_distribution coin(share < 0 ? 0.5 : share);
    for (int b = 0; b < band_count; ++b) {
      for (int k = 0; k < angle_steps; ++k) {
        drawn[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)] =
            share < 0 ? k % 2 == 0 : coin(random);
      }
    }
    make_strip_runs(drawn, runs);
    quad_mask back{};
    int last_end = 0;
    for (int r = 0; r < runs.size; ++r) {
      const int first = runs.first[static_cast<std::size_t>(r)];
      const int n = runs.count[static_cast<std::size_t>(r)];
      const int b = first / band_vertices;
      const int k0 = (first - b * band_vertices) / 2;
      EXPECT_EQ((first - b * band_vertices) % 2, 0) << "run " << r;
      EXPECT_EQ(n % 2, 0) << "run " << r;
      EXPECT_GE(n, 4) << "run " << r;
      EXPECT_LE(first + n, (b + 1) * band_vertices) << "run " << r << " within its band";
      EXPECT_GE(first, last_end) << "run " << r << " after the one before";
      last_end = first + n;
      for (int k = k0; k < k0 + (n - 2) / 2; ++k) {
        back[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)] = true;
      }
    }
    EXPECT_EQ(back, drawn) << "share " << share;
  }
}

TEST(HiddenQuadsRuns, LineRunsDrawExactlyTheDrawnSegments) {
  std::mt19937 random(9);
  std::bernoulli_distribution coin(0.6);
  segment_mask drawn{};
  for (int l = 0; l < line_count; ++l) {
    for (int s = 0; s < most_line_segments; ++s) {
      drawn[static_cast<std::size_t>(l)][static_cast<std::size_t>(s)] = coin(random);
    }
  }
  strip_runs runs;
  make_line_runs(drawn, runs);
  // Read back: which line a vertex belongs to and which segments each run covers.
  segment_mask back{};
  for (int r = 0; r < runs.size; ++r) {
    const int first = runs.first[static_cast<std::size_t>(r)];
    const int n = runs.count[static_cast<std::size_t>(r)];
    ASSERT_GE(n, 2) << "run " << r;
    const bool meridian = first < parallel_first;
    const int l = meridian ? first / meridian_vertices
                           : meridian_count + (first - parallel_first) / parallel_vertices;
    const int line_first = meridian ? l * meridian_vertices
                                    : parallel_first + (l - meridian_count) * parallel_vertices;
    const int vertices = meridian ? meridian_vertices : parallel_vertices;
    EXPECT_LE(first + n, line_first + vertices) << "run " << r << " within its line";
    for (int s = first - line_first; s < first - line_first + n - 1; ++s) {
      back[static_cast<std::size_t>(l)][static_cast<std::size_t>(s)] = true;
    }
  }
  // A parallel has only angle_steps segments: the rest of its row is never drawn.
  for (int p = 0; p < n_parallels; ++p) {
    for (int s = angle_steps; s < most_line_segments; ++s) {
      drawn[static_cast<std::size_t>(meridian_count + p)][static_cast<std::size_t>(s)] = false;
    }
  }
  EXPECT_EQ(back, drawn);
}

TEST(HiddenQuadsLines, ASegmentOverADrawnQuadIsDrawn) {
  // One quad drawn at a time in an otherwise empty mask: every meridian segment that passes over
  // it, by the angle of the meridian's own vertices and the grid indices of its ends, is drawn,
  // and so is every parallel segment at its height and angle step.
  ASSERT_TRUE(start_shape(0, 0));
  const double step = 2 * std::acos(-1.0) / angle_steps;
  for (const auto& [b, k] : {std::pair{1, 0}, std::pair{40, 7}, std::pair{40, 49},
                             std::pair{76, 25}, std::pair{12, 33}}) {
    quad_mask quads{};
    quads[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)] = true;
    segment_mask segments{};
    select_drawn_segments(quads, para_i, segments);
    for (int j = 0; j < meridian_count; ++j) {
      const mesh_vertex m = surface_vertex((2 * j * pi) * 0.03125, 400, 0);
      double angle = std::atan2(m.position[2], m.position[0]);
      if (angle < 0) {
        angle += 2 * std::acos(-1.0);
      }
      const int column = static_cast<int>(std::floor(angle / step + 1e-9)) % angle_steps;
      if (column != k) {
        continue;
      }
      for (int s = 0; s < most_line_segments; ++s) {
        const int low = 1 + 10 * s;
        const int high = s + 1 < most_line_segments ? 11 + 10 * s : south_pole;
        if (low < ring_index(default_grid_points, b + 1) &&
            high > ring_index(default_grid_points, b)) {
          EXPECT_TRUE(segments[static_cast<std::size_t>(j)][static_cast<std::size_t>(s)])
              << "meridian " << j << " segment " << s << " over quad " << b << ", " << k;
        }
      }
    }
    for (int p = 0; p < n_parallels; ++p) {
      const double index = para_i[static_cast<std::size_t>(p)];
      if (index >= ring_index(default_grid_points, b) &&
          index < ring_index(default_grid_points, b + 1)) {
        EXPECT_TRUE(
            segments[static_cast<std::size_t>(meridian_count + p)][static_cast<std::size_t>(k)])
            << "parallel " << p << " over quad " << b << ", " << k;
      }
    }
  }
  // With every quad drawn every segment is.
  quad_mask all{};
  for (auto& band : all) {
    band.fill(true);
  }
  segment_mask segments{};
  select_drawn_segments(all, para_i, segments);
  for (int l = 0; l < line_count; ++l) {
    const int n = l < meridian_count ? most_line_segments : angle_steps;
    for (int s = 0; s < n; ++s) {
      EXPECT_TRUE(segments[static_cast<std::size_t>(l)][static_cast<std::size_t>(s)])
          << "line " << l << " segment " << s;
    }
  }
}

}  // namespace
}  // namespace qf
