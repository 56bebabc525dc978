// The research additions of quellform-flow: curvature in the table, surface export, the atlas
// and its pictures. Geometry is checked against exact spheres; the atlas against separate single
// runs of the same binary.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tests/support/array_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas.h"
#include "tools/flow/files.h"
#include "solver/measures.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
#include "tools/flow/plot.h"

namespace qf {
namespace {

using test::number;
using test::run_tool;
using test::split_fields;
using test::split_lines;

// The sphere of radius R with its metric in arc-length form: h = R^2, sm = R sin phi, ghosts by
// reflection, poles 0, as rescale() leaves a round metric.
void set_round_metric(double radius) {
  for (int k = 0; k < grid_size; ++k) {
    h[k] = radius * radius;
    sm[k] = radius * std::sin((k - 1) * dphi);
  }
  sm[north_pole] = 0;
  sm[south_pole] = 0;
  sm[0] = sm[2];
  sm[800] = sm[798];
  for (int k = 0; k < grid_size; ++k) {
    m[k] = sm[k] * sm[k];
  }
}

// ---- Curvature ---------------------------------------------------------------------------------

TEST(FlowCurvature, SpheresOfRadiusOneAndTwoHaveCurvatureOneOverRSquared) {
  // Tolerance: the centred differences err by O(dphi^2) ~ 1.5e-5 relative; 2e-5 of 1/R^2.
  for (const double radius : {1.0, 2.0}) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    set_solver_parameters();
    set_round_metric(radius);
    const double expected = 1 / (radius * radius);
    std::array<double, 799> K{};
    std::array<double, 799> want{};
    for (int k = north_pole; k <= south_pole; ++k) {
      K[k - 1] = gaussian_curvature(k);
      want[k - 1] = expected;
    }
    EXPECT_TRUE(arrays_near("K (index k - 1)", K, want, 2e-5 * expected));
    const auto range = curvature_extremes();
    const double a = metric_area();
    EXPECT_NEAR(a, 4 * pi * radius * radius, 1e-4 * radius * radius);
    // Roundness is a pure number: the same (near 0) for both radii.
    EXPECT_LT(roundness(range, a), 2e-5);
    EXPECT_NEAR(extinction_time(0.25, a), 0.25 + radius * radius / 2, 1e-5 * radius);
  }
}

TEST(FlowCurvature, RoundnessIgnoresScaleAndSeesThePeanutsWaist) {
  start_shape(0.3, 0.1);
  const auto range = curvature_extremes();
  const double a = metric_area();
  const double r = roundness(range, a);
  // The peanut: negative curvature at its waist, roundness near 5.
  EXPECT_LT(range.k_min, 0);
  EXPECT_NEAR(r, 5, 0.1);
  // The same surface four times the area (g -> 4 g): K / 4, area * 4, roundness unchanged.
  for (int k = 0; k < grid_size; ++k) {
    h[k] *= 4;
    m[k] *= 4;
    sm[k] *= 2;
  }
  const auto scaled = curvature_extremes();
  EXPECT_NEAR(scaled.k_min, range.k_min / 4, 1e-12 * std::fabs(range.k_min));
  EXPECT_NEAR(scaled.k_max, range.k_max / 4, 1e-12 * std::fabs(range.k_max));
  EXPECT_NEAR(roundness(scaled, metric_area()), r, 1e-12 * r);
}

TEST(FlowCurvature, AShapeThatDoesNotEmbedReportsNaNNotANumber) {
  start_shape(0.9, 0);  // cut off at its waist: m = -1, sm = NaN there
  const auto range = curvature_extremes();
  EXPECT_TRUE(std::isnan(range.k_min));
  EXPECT_TRUE(std::isnan(range.k_max));
}

TEST(FlowCurvature, RoundnessFallsAlongTheFlowWhileTExtinctStaysPut) {
  // Hamilton and Chow: the flow rounds every metric on the sphere. Not at once: a shape's
  // curvature first evens out locally and its spread may grow for a while (to t = 0.06 for the
  // peanut, to t = 0.15 for the second shape, whose spread rises again after an early dip). From
  // then on the roundness must fall at every sample 20 commands apart, and end, before the first
  // fallback, below a tenth of its start. t_extinct = t + area / (8 pi) must stay within 1e-3 of
  // its start: Gauss-Bonnet says the area falls at exactly 8 pi.
  const std::array<std::tuple<double, double, double>, 2> shapes = {
      {{0.3, 0.1, 0.06}, {0.6, -0.1, 0.15}}};
  for (const auto& [c3_value, c5_value, settled] : shapes) {
    SCOPED_TRACE("c3 " + std::to_string(c3_value) + " c5 " + std::to_string(c5_value));
    start_shape(c3_value, c5_value);
    const double start = roundness(curvature_extremes(), metric_area());
    const double extinct0 = extinction_time(0, metric_area());
    double t = 0;
    double previous = INFINITY;
    double last = start;
    int command = 0;
    for (; command < 3000; ++command) {
      if (flow_command(flow_direction::forward) == flow_outcome::fallback) {
        break;
      }
      t += 4 * dt;
      const double a = metric_area();
      last = roundness(curvature_extremes(), a);
      EXPECT_NEAR(extinction_time(t, a), extinct0, 1e-3) << "command " << command;
      if (t > settled && command % 20 == 0) {
        EXPECT_LT(last, previous) << "command " << command;
        previous = last;
      }
    }
    EXPECT_LT(command, 3000) << "the flow should end in a fallback near extinction";
    EXPECT_LT(last, 0.1 * start);
  }
}

TEST(FlowCurvature, TableColumnsFollowTheFixedOnes) {
  const auto result = run_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "3"});
  ASSERT_EQ(result.status, 0);
  const auto lines = split_lines(result.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("command,direction,outcome,tm,t,still_ok,h,area,meridian,"));
  const auto header = split_fields(lines[0]);
  ASSERT_EQ(header.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(header.begin() + 9, header.end()),
            (std::vector<std::string>{"k_min", "k_max", "roundness", "t_extinct", "t_real", "tau",
                                      "log_scale"}));
  // The last row against the in-process state after the same three commands, bit for bit.
  start_shape(0.3, 0.1);
  double t = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
    t += 4 * dt;
  }
  const auto row = split_fields(lines[4]);
  const auto range = curvature_extremes();
  const double a = metric_area();
  EXPECT_TRUE(same_bits(number(row[9]), range.k_min));
  EXPECT_TRUE(same_bits(number(row[10]), range.k_max));
  EXPECT_TRUE(same_bits(number(row[11]), roundness(range, a)));
  EXPECT_TRUE(same_bits(number(row[12]), extinction_time(t, a)));
}

// ---- Surface mesh ------------------------------------------------------------------------------

using vec3 = std::array<double, 3>;

vec3 sub(const vec3& a, const vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
vec3 cross(const vec3& a, const vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const vec3& a, const vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Closed and consistently oriented: every directed edge appears exactly once and its reverse
// exactly once. Returns the first offending edge, or "" when all is well.
std::string orientation_fault(const flow::surface_mesh& mesh) {
  std::map<std::pair<int, int>, int> directed;
  for (const auto& f : mesh.faces) {
    for (int e = 0; e < 3; ++e) {
      ++directed[{f[e], f[(e + 1) % 3]}];
    }
  }
  for (const auto& [edge, count] : directed) {
    const auto reverse = directed.find({edge.second, edge.first});
    if (count != 1 || reverse == directed.end() || reverse->second != 1) {
      return "edge " + std::to_string(edge.first) + "->" + std::to_string(edge.second) + " used " +
             std::to_string(count) + " times, reverse " +
             std::to_string(reverse == directed.end() ? 0 : reverse->second);
    }
  }
  return {};
}

// Volume enclosed by the mesh (divergence theorem), positive when the faces turn outwards.
double signed_volume(const flow::surface_mesh& mesh) {
  double six_v = 0;
  for (const auto& f : mesh.faces) {
    six_v += dot(mesh.positions[f[0]], cross(mesh.positions[f[1]], mesh.positions[f[2]]));
  }
  return six_v / 6;
}

TEST(FlowMesh, ClosedOutwardAndTheSizeTheWindowDraws) {
  for (const auto& [c3_value, c5_value] : {std::pair{0.0, 0.0}, std::pair{0.3, 0.1}}) {
    SCOPED_TRACE("c3 " + std::to_string(c3_value) + " c5 " + std::to_string(c5_value));
    start_shape(c3_value, c5_value);
    ASSERT_EQ(make_xy(), 1);
    const auto mesh = flow::build_surface_mesh();
    // 79 rings (10, 20, ..., 790) of 50 angle steps, and the two poles.
    ASSERT_EQ(mesh.positions.size(), 2u + 79u * 50u);
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    ASSERT_EQ(mesh.faces.size(), 2u * 78u * 50u + 2u * 50u);
    EXPECT_EQ(orientation_fault(mesh), "");
    // Euler characteristic of the sphere: V - E + F = 2, with E = 3F/2 on a closed mesh.
    const auto V = static_cast<long>(mesh.positions.size());
    const auto F = static_cast<long>(mesh.faces.size());
    EXPECT_EQ(V - 3 * F / 2 + F, 2);
    EXPECT_GT(signed_volume(mesh), 0);
    // Every face turns the way the normals of its corners point (outwards), and every normal
    // is a unit vector.
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
      const auto& f = mesh.faces[i];
      const vec3 face_normal = cross(sub(mesh.positions[f[1]], mesh.positions[f[0]]),
                                     sub(mesh.positions[f[2]], mesh.positions[f[0]]));
      for (const int v : f) {
        ASSERT_GT(dot(face_normal, mesh.normals[v]), 0) << "face " << i << " vertex " << v;
      }
    }
    for (std::size_t v = 0; v < mesh.normals.size(); ++v) {
      ASSERT_NEAR(dot(mesh.normals[v], mesh.normals[v]), 1, 1e-12) << "normal " << v;
    }
    // The window's coordinates: 7 (y cos theta, x, y sin theta); ring 10 at theta = 2 pi 3 / 50.
    const vec3& p = mesh.positions[1 + 3];
    const double theta = (2 * 3 * pi) / 50;
    EXPECT_DOUBLE_EQ(p[0], 7 * y[10] * std::cos(theta));
    EXPECT_DOUBLE_EQ(p[1], 7 * x[10]);
    EXPECT_DOUBLE_EQ(p[2], 7 * y[10] * std::sin(theta));
    EXPECT_DOUBLE_EQ(mesh.positions.front()[1], 7 * x[north_pole]);
    EXPECT_DOUBLE_EQ(mesh.positions.back()[1], 7 * x[south_pole]);
  }
}

TEST(FlowMesh, RoundSphereIsASphereOfRadiusSeven) {
  start_shape(0, 0);
  const auto mesh = flow::build_surface_mesh();
  // Points on radius 7 to the error of the profile walk (its length L comes out 2.001 rather than
  // 2, so up to 1e-3 of the radius), and the volume of the inscribed polyhedron within 1% of
  // 4/3 pi 7^3 (it cuts the corners between rings).
  for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
    ASSERT_NEAR(std::sqrt(dot(mesh.positions[v], mesh.positions[v])), 7, 7e-3) << "vertex " << v;
    // On a sphere the outward normal is the position direction.
    const double radius = std::sqrt(dot(mesh.positions[v], mesh.positions[v]));
    ASSERT_GT(dot(mesh.positions[v], mesh.normals[v]) / radius, 0.9999) << "vertex " << v;
  }
  const double ball = 4.0 / 3 * pi * 343;
  EXPECT_NEAR(signed_volume(mesh), ball, 0.01 * ball);
}

// Parses the numbers of an ASCII PLY written by the tool.
struct ply_file {
  long vertices = -1;
  long faces = -1;
  std::vector<std::vector<double>> vertex_rows;
  std::vector<std::vector<long>> face_rows;
};

ply_file parse_ply(const std::string& text) {
  ply_file ply;
  const auto lines = split_lines(text);
  std::size_t i = 0;
  if (lines.empty() || lines[0] != "ply") {
    return ply;
  }
  for (; i < lines.size() && lines[i] != "end_header"; ++i) {
    if (lines[i].starts_with("element vertex ")) {
      ply.vertices = std::stol(lines[i].substr(15));
    } else if (lines[i].starts_with("element face ")) {
      ply.faces = std::stol(lines[i].substr(13));
    }
  }
  for (++i; i < lines.size(); ++i) {
    std::vector<double> values;
    std::size_t start = 0;
    const std::string& line = lines[i];
    while (start < line.size()) {
      const auto space = line.find(' ', start);
      values.push_back(number(line.substr(start, space - start)));
      start = space == std::string::npos ? line.size() : space + 1;
    }
    if (static_cast<long>(ply.vertex_rows.size()) < ply.vertices) {
      ply.vertex_rows.push_back(values);
    } else {
      ply.face_rows.emplace_back(values.begin(), values.end());
    }
  }
  return ply;
}

TEST(FlowMesh, FilesFromTheBinaryHoldTheFinalSurface) {
  test::scratch_dir dir;
  const auto result = run_tool(
      {"--c3", "0.3", "--c5", "0.1", "--steps", "7", "--quiet", "--mesh", dir.file("final.ply")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"final.ply"});  // no temporary left
  const ply_file ply = parse_ply(test::read_file(dir.file("final.ply")));
  ASSERT_EQ(ply.vertices, 3952);
  ASSERT_EQ(ply.faces, 7900);
  ASSERT_EQ(ply.vertex_rows.size(), 3952u);
  ASSERT_EQ(ply.face_rows.size(), 7900u);

  start_shape(0.3, 0.1);
  for (int i = 0; i < 7; ++i) {
    flow_command(flow_direction::forward);
  }
  const auto mesh = flow::build_surface_mesh();
  for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
    ASSERT_EQ(ply.vertex_rows[v].size(), 6u) << "vertex " << v;
    for (int c = 0; c < 3; ++c) {
      // Written as floats: 9 significant digits.
      ASSERT_NEAR(ply.vertex_rows[v][c], mesh.positions[v][c], 1e-6) << "vertex " << v;
      ASSERT_NEAR(ply.vertex_rows[v][3 + c], mesh.normals[v][c], 1e-7) << "vertex " << v;
    }
  }
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    ASSERT_EQ(ply.face_rows[f],
              (std::vector<long>{3, mesh.faces[f][0], mesh.faces[f][1], mesh.faces[f][2]}))
        << "face " << f;
  }
}

TEST(FlowMesh, ObjWhenTheNameSaysSoAndNumberedFramesForAnimation) {
  test::scratch_dir dir;
  const auto result = run_tool(
      {"--steps", "10", "--quiet", "--mesh", dir.file("end.OBJ"), "--mesh-every", "4", dir.path()});
  ASSERT_EQ(result.status, 0) << result.err;
  // Frames at 0, 4, 8 and the last command, 10.
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"end.OBJ", "flow-00000000.ply", "flow-00000004.ply",
                                      "flow-00000008.ply", "flow-00000010.ply"}));
  const std::string obj = test::read_file(dir.file("end.OBJ"));
  long v = 0;
  long vn = 0;
  long f = 0;
  long highest = 0;
  for (const auto& line : split_lines(obj)) {
    if (line.starts_with("v ")) {
      ++v;
    } else if (line.starts_with("vn ")) {
      ++vn;
    } else if (line.starts_with("f ")) {
      ++f;
      for (const auto& corner : split_fields(line)) {  // one field: "f a//a b//b c//c"
        std::size_t start = 2;
        while (start < corner.size()) {
          const auto slashes = corner.find("//", start);
          highest = std::max(highest, std::stol(corner.substr(start, slashes - start)));
          start = corner.find(' ', slashes);
          start = start == std::string::npos ? corner.size() : start + 1;
        }
      }
    }
  }
  EXPECT_EQ(v, 3952);
  EXPECT_EQ(vn, 3952);
  EXPECT_EQ(f, 7900);
  EXPECT_EQ(highest, 3952);  // OBJ numbers vertices from 1
  // The frame of command 4 differs from the start: the sphere has shrunk.
  EXPECT_NE(test::read_file(dir.file("flow-00000000.ply")),
            test::read_file(dir.file("flow-00000004.ply")));
}

// Reads a little-endian 32-bit value at `at`.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

// A name ending in .stl gets binary STL, as 3D-printing software reads it: the triangles of the
// mesh with their corners as floats and outward unit normals. Names of no mesh format are refused
// before anything runs.
TEST(FlowMesh, StlWhenTheNameSaysSoAndOtherNamesRefused) {
  test::scratch_dir dir;
  const auto result = run_tool(
      {"--c3", "0.3", "--c5", "0.1", "--steps", "7", "--quiet", "--mesh", dir.file("final.STL")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string stl = test::read_file(dir.file("final.STL"));
  ASSERT_EQ(stl.size(), 84u + 50u * 7900u);
  EXPECT_NE(stl.substr(0, 5), "solid") << "readers would take it for ASCII STL";
  ASSERT_EQ(le32(stl, 80), 7900u);

  start_shape(0.3, 0.1);
  for (int i = 0; i < 7; ++i) {
    flow_command(flow_direction::forward);
  }
  const auto mesh = flow::build_surface_mesh();
  auto f32 = [&](std::size_t at) { return std::bit_cast<float>(le32(stl, at)); };
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const std::size_t at = 84 + 50 * f;
    std::array<double, 3> n{f32(at), f32(at + 4), f32(at + 8)};
    ASSERT_NEAR(std::hypot(n[0], n[1], n[2]), 1, 1e-6) << "face " << f;
    for (int corner = 0; corner < 3; ++corner) {
      const auto& p = mesh.positions[static_cast<std::size_t>(mesh.faces[f][corner])];
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(f32(at + 12 + 12 * corner + 4 * c), static_cast<float>(p[c]))
            << "face " << f << " corner " << corner;
      }
      // Outward: on the side of the surface normal at each corner.
      const auto& vn = mesh.normals[static_cast<std::size_t>(mesh.faces[f][corner])];
      ASSERT_GT(n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2], 0) << "face " << f;
    }
    ASSERT_EQ(stl[at + 48], '\0');
    ASSERT_EQ(stl[at + 49], '\0');
  }

  for (const char* name : {"final.stlx", "final.txt", "final", "final.ply.gz"}) {
    const auto refused = run_tool({"--steps", "1", "--quiet", "--mesh", dir.file(name)});
    EXPECT_EQ(refused.status, 2) << name;
    EXPECT_EQ(refused.err, "quellform-flow: --mesh: '" + dir.file(name) +
                               "' does not end in .ply, .obj or .stl\n")
        << name;
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"final.STL"});
}

TEST(FlowMesh, AFailedWriteLeavesNothingUnderTheFinalName) {
  test::scratch_dir dir;
  // A directory where the file should go: the rename fails, and neither a partial file nor the
  // temporary is left behind.
  std::filesystem::create_directory(dir.file("taken.ply"));
  const std::string error = flow::write_file_atomically(dir.file("taken.ply"), "ply\n");
  EXPECT_NE(error, "");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken.ply"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.ply")));
  // A missing directory: a message, nothing created.
  EXPECT_NE(flow::write_file_atomically(dir.file("missing/a.ply"), "ply\n"), "");
  // Success replaces an older file whole.
  ASSERT_EQ(flow::write_file_atomically(dir.file("a.ply"), "old content, longer\n"), "");
  ASSERT_EQ(flow::write_file_atomically(dir.file("a.ply"), "new\n"), "");
  EXPECT_EQ(test::read_file(dir.file("a.ply")), "new\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.ply", "taken.ply"}));
}

// ---- Atlas
// ----------------------------------------------------------------------------------------

// The small grid of these tests: 3 x 3 members around the round sphere, with 600 commands, so
// that some members do not embed, some fall back, and the round sphere (first fallback near
// command 1200) does not.
const std::string small_grid = "0:0.6:3,-0.1:0.1:3";
const std::string small_steps = "600";

TEST(FlowAtlas, GridOptionsAndDecimalGridValues) {
  std::vector<const char*> argv = {
      "quellform-flow", "--atlas", "-0.5:1.5:101,-0.5:0.5:51", "--shard", "3/8", "--jobs", "6",
      "--plot",         "a.PNG"};
  const auto parsed = flow::parse_options(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(parsed.parsed) << parsed.error;
  const flow::options& o = *parsed.parsed;
  EXPECT_EQ(o.mode, flow::tool_mode::atlas);
  EXPECT_EQ(o.steps, 3000);  // the atlas default
  EXPECT_EQ(o.c3_axis.count, 101);
  EXPECT_EQ(o.c5_axis.count, 51);
  EXPECT_EQ(o.shard_index, 3);
  EXPECT_EQ(o.shard_count, 8);
  EXPECT_EQ(o.jobs, 6);
  // Every grid value is the double nearest its decimal, -0.5 + 0.02 i, and the ends are exact;
  // index = i3 * N5 + i5.
  for (int i = 0; i < 101; ++i) {
    char decimal[32];
    std::snprintf(decimal, sizeof decimal, "%.2f", -0.5 + 0.02 * i);
    EXPECT_TRUE(same_bits(flow::axis_value(o.c3_axis, i), std::strtod(decimal, nullptr)))
        << "c3 index " << i;
  }
  const auto last = flow::atlas_member(o, 101 * 51 - 1);
  EXPECT_EQ(last.c3, 1.5);
  EXPECT_EQ(last.c5, 0.5);
  const auto second = flow::atlas_member(o, 1);
  EXPECT_EQ(second.c3, -0.5);
  EXPECT_EQ(second.c5, -0.48);
  EXPECT_EQ(flow::axis_value({0, 0.6, 4}, 1), 0.2);
  EXPECT_EQ(flow::axis_value({0, 0.6, 4}, 2), 0.4);
  // A point the decimals put at zero is zero, not the ends' rounding error (2.8e-17 here), while
  // a small value that is really there stays.
  EXPECT_EQ(flow::axis_value({-0.3, 0.9, 5}, 1), 0.0);
  EXPECT_EQ(flow::axis_value({-0.3, 0.9, 5}, 2), 0.3);
  EXPECT_EQ(flow::axis_value({-1e-20, 3e-20, 5}, 2), 1e-20);
}

TEST(FlowAtlas, RowsEqualSeparateSingleRunsForOneAndFourJobs) {
  const auto one = run_tool({"--atlas", small_grid, "--steps", small_steps, "--jobs", "1"});
  const auto four = run_tool({"--atlas", small_grid, "--steps", small_steps, "--jobs", "4"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  EXPECT_EQ(one.out, four.out);
  auto lines = split_lines(one.out);
  ASSERT_EQ(lines.size(), 11u);
  // First the line that says what made the table: the command line of the run, numbers as read.
  EXPECT_EQ(lines[0], std::string("# quellform-flow ") + QF_PROJECT_VERSION +
                          " --atlas 0:0.6:3,-0.1:0.1:3 --steps " + small_steps);
  lines.erase(lines.begin());
  EXPECT_EQ(lines[0], "c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio");

  // Grid order: c3 outer, c5 inner, end points included, decimal values.
  const double c3s[] = {0, 0.3, 0.6};
  const double c5s[] = {-0.1, 0, 0.1};
  int kinds[3] = {0, 0, 0};  // does not embed, falls back, runs through
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(lines[i + 1]);
    const auto row = split_fields(lines[i + 1]);
    ASSERT_EQ(row.size(), 9u);
    EXPECT_TRUE(same_bits(number(row[0]), c3s[i / 3]));
    EXPECT_TRUE(same_bits(number(row[1]), c5s[i % 3]));

    const auto single = run_tool({"--c3", row[0], "--c5", row[1], "--steps", small_steps});
    const auto table = split_lines(single.out);
    ASSERT_GE(table.size(), 2u);
    const auto start = split_fields(table[1]);
    if (single.status == 1) {
      ++kinds[0];
      EXPECT_EQ(lines[i + 1], row[0] + "," + row[1] + ",0,,,,,,");
      continue;
    }
    ASSERT_EQ(single.status, 0);
    EXPECT_EQ(row[2], "1");
    EXPECT_EQ(row[3], start[7]);   // area0
    EXPECT_EQ(row[4], start[12]);  // t_extinct0 = t_extinct at t = 0
    std::size_t fallback = 0;
    for (std::size_t k = 2; k < table.size() && fallback == 0; ++k) {
      if (split_fields(table[k])[2] == "fallback") {
        fallback = k - 1;  // command number
      }
    }
    if (fallback == 0) {
      ++kinds[2];
      EXPECT_EQ(row[5], small_steps);
      EXPECT_EQ(row[6] + row[7] + row[8], "");
    } else {
      ++kinds[1];
      const auto failed = split_fields(table[fallback + 1]);
      EXPECT_EQ(row[5], std::to_string(fallback));
      EXPECT_EQ(row[6], std::to_string(fallback));
      EXPECT_EQ(row[7], failed[4]);  // t, unchanged by the fallback
      EXPECT_TRUE(same_bits(number(row[8]), number(failed[4]) / number(start[12])));
    }
  }
  // The grid really covers all three cases.
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2], 0);
}

// With --normalized no member falls back, and the three columns name the first command at
// which the roundness falls below R, with the clocks then, bit for bit as the same flow run
// in-process; empty when that is not within --steps (here c3 = 0, which needs 3,799 commands).
TEST(FlowAtlas, NormalizedAtlasFindsTheCommandThatMakesEachMemberRound) {
  const auto result =
      run_tool({"--atlas", "0:0.6:3,0.2:0.2:1", "--steps", "3300", "--normalized", "--jobs", "3"});
  ASSERT_EQ(result.status, 0) << result.err;
  auto lines = split_lines(result.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string("# quellform-flow ") + QF_PROJECT_VERSION +
                          " --atlas 0:0.6:3,0.2:0.2:1 --steps 3300 --normalized --round-below 1e-04");
  lines.erase(lines.begin());
  EXPECT_EQ(lines[0],
            "c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio,"
            "commands_to_round,tau_round,t_real_round");
  int reached = 0;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[i + 1]);
    const auto row = split_fields(lines[i + 1]);
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[5], "3300");
    EXPECT_EQ(row[6], "");  // no fallback
    start_shape(number(row[0]), number(row[1]));
    normalized_flow = 1;
    start_normalization();
    long long found = -1;
    double tau_then = 0;
    double t_real_then = 0;
    for (int command = 1; command <= 3300 && found < 0; ++command) {
      ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
      if (roundness(curvature_extremes(), metric_area()) < 1e-4) {
        found = command;
        tau_then = tau;
        t_real_then = t_real;
      }
    }
    if (found < 0) {
      EXPECT_EQ(row[9] + row[10] + row[11], "");
    } else {
      ++reached;
      EXPECT_EQ(row[9], std::to_string(found));
      EXPECT_TRUE(same_bits(number(row[10]), tau_then));
      EXPECT_TRUE(same_bits(number(row[11]), t_real_then));
    }
  }
  EXPECT_EQ(reached, 2);

  // A stricter threshold is not reached at all; a lax one at once by the round sphere.
  const auto strict = run_tool({"--atlas", "0.3:0.3:1,0.2:0.2:1", "--steps", "50", "--normalized",
                                "--round-below", "1e-12"});
  ASSERT_EQ(strict.status, 0) << strict.err;
  EXPECT_TRUE(split_lines(strict.out).at(2).ends_with(",50,,,,,,")) << strict.out;
  const auto lax =
      run_tool({"--atlas", "0:0:1,0:0:1", "--steps", "5", "--normalized", "--round-below", "1e-3"});
  ASSERT_EQ(lax.status, 0) << lax.err;
  EXPECT_TRUE(split_lines(lax.out).at(2).ends_with(",5,,,,0,0,0")) << lax.out;
}

TEST(FlowAtlas, ShardsConcatenatedAndSortedAreTheWholeAtlas) {
  const auto whole = run_tool({"--atlas", small_grid, "--steps", small_steps});
  ASSERT_EQ(whole.status, 0) << whole.err;
  auto whole_rows = split_lines(whole.out);
  ASSERT_GE(whole_rows.size(), 2u);
  const std::string made_by = whole_rows[0];
  const std::string header = whole_rows[1];
  whole_rows.erase(whole_rows.begin(), whole_rows.begin() + 2);

  std::vector<std::string> joined;
  for (int shard = 0; shard < 4; ++shard) {  // 4 shards of 9 members: 3, 2, 2, 2
    const auto part = run_tool({"--atlas", small_grid, "--steps", small_steps, "--shard",
                                std::to_string(shard) + "/4", "--jobs", "2"});
    ASSERT_EQ(part.status, 0) << part.err;
    auto rows = split_lines(part.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], made_by) << "every shard of the run says the same of what made it";
    EXPECT_EQ(rows[1], header);
    EXPECT_EQ(rows.size() - 2, shard == 0 ? 3u : 2u) << "shard " << shard;
    joined.insert(joined.end(), rows.begin() + 2, rows.end());
  }
  // Sorted by (c3, c5) as numbers, the way `sort -t, -k1,1g -k2,2g` sorts them.
  auto key = [](const std::string& row) {
    const auto fields = split_fields(row);
    return std::tuple{number(fields[0]), number(fields[1])};
  };
  std::sort(joined.begin(), joined.end(),
            [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  EXPECT_EQ(joined, whole_rows);
}

TEST(FlowAtlas, BadGridsShardsAndPathsAreRefused) {
  test::scratch_dir dir;
  const std::string png = dir.file("atlas.png");
  const std::vector<std::vector<std::string>> cases = {
      {"--atlas", "0:1"},
      {"--atlas", "0:1:3"},
      {"--atlas", "0:1:3,0:1"},
      {"--atlas", "0:1:3,0:1:3,0:1:3"},
      {"--atlas", "0:1:0,0:1:3"},
      {"--atlas", "1:0:3,0:1:3"},
      {"--atlas", "0:0:3,0:1:3"},
      {"--atlas", "0:1:1,0:0:1"},
      {"--atlas", "a:1:3,0:1:3"},
      {"--atlas", "0:nan:3,0:1:3"},
      {"--atlas", "0:1:3.5,0:1:3"},
      {"--atlas", "0:1:3x,0:1:3"},
      {"--atlas", "0:1:100000,0:1:100000"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "3/3"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "-1/3"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "1"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "0/0"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "a/b"},
      {"--atlas", "0:1:3,0:1:3", "--jobs", "0"},
      {"--atlas", "0:1:3,0:1:3", "--plot", dir.file("atlas.txt")},
      {"--atlas", "0:1:3,0:1:3", "--plot", "/nonexistent-dir-of-quellform/a.png"},
      {"--atlas", "0:1:3,0:1:3", "--c3", "0.1"},
      {"--atlas", "0:1:3,0:1:3", "--mesh", dir.file("a.ply")},
      {"--shard", "0/2"},
      {"--plot", png},
      {"--mesh", "/nonexistent-dir-of-quellform/a.ply"},
      {"--mesh", dir.path()},
      {"--mesh-every", "0", dir.path()},
      {"--mesh-every", "5"},
      {"--mesh-every", "5", "/dev/null/frames"},  // cannot be created
      {"--mesh-every", "5", dir.file("frames"), "--mesh", dir.file("missing/a.ply")},
      {"--mesh-every", "5", dir.file("frames"), "--state", dir.file("missing/s.json")},
      {"--chart", png},
      {"--chart", png, dir.file("missing.csv")},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) {
      shown += "'" + a + "' ";
    }
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_TRUE(result.err.starts_with("quellform-flow: ")) << shown << result.err;
    EXPECT_EQ(split_lines(result.err).size(), 1u) << shown << result.err;
    EXPECT_TRUE(dir.entries().empty()) << shown;
  }
}

// ---- Pictures
// ------------------------------------------------------------------------------------

// Decodes a PNG and counts pixels by kind.
struct picture_census {
  int width = 0;
  int height = 0;
  long grey = 0;    // the grey of members that do not embed
  long colour = 0;  // neither grey, white nor black
};

picture_census census(const std::string& path) {
  picture_census c;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    c.width = cairo_image_surface_get_width(image);
    c.height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int row = 0; row < c.height; ++row) {
      for (int col = 0; col < c.width; ++col) {
        const auto* p = data + row * stride + 4 * col;  // B, G, R, X on little-endian
        const int b = p[0];
        const int g = p[1];
        const int r = p[2];
        if (r == g && g == b) {
          c.grey += r == 153 ? 1 : 0;
        } else if (std::max({std::abs(r - g), std::abs(g - b), std::abs(r - b)}) > 40) {
          ++c.colour;
        }
      }
    }
  }
  cairo_surface_destroy(image);
  return c;
}

TEST(FlowPictures, AtlasHeatMapAndFlowChart) {
  test::scratch_dir dir;
  const auto atlas = run_tool({"--atlas", "-0.2:0.8:6,-0.2:0.4:4", "--steps", "300", "--quiet",
                               "--plot", dir.file("atlas.png")});
  ASSERT_EQ(atlas.status, 0) << atlas.err;
  EXPECT_EQ(atlas.out, "");
  const auto heat = census(dir.file("atlas.png"));
  EXPECT_EQ(heat.width, 1000);
  EXPECT_EQ(heat.height, 720);
  EXPECT_GT(heat.grey, 10000);    // whole cells of members that do not embed
  EXPECT_GT(heat.colour, 10000);  // whole cells coloured by ratio, and the colour bar

  // The chart from two single-run tables written by the tool itself.
  for (const char* shape : {"0.3", "0.6"}) {
    const auto run = run_tool({"--c3", shape, "--steps", "200"});
    ASSERT_EQ(run.status, 0);
    std::FILE* file = std::fopen(dir.file(std::string("c3=") + shape + ".csv").c_str(), "w");
    std::fputs(run.out.c_str(), file);
    std::fclose(file);
  }
  const auto chart =
      run_tool({"--chart", dir.file("flow.png"), dir.file("c3=0.3.csv"), dir.file("c3=0.6.csv")});
  ASSERT_EQ(chart.status, 0) << chart.err;
  const auto lines = census(dir.file("flow.png"));
  EXPECT_EQ(lines.width, 1000);
  EXPECT_GT(lines.colour, 1000);  // the curves

  // A table the tool did not write is refused, and no picture appears.
  std::FILE* junk = std::fopen(dir.file("junk.csv").c_str(), "w");
  std::fputs("a,b\n1,2\n", junk);
  std::fclose(junk);
  const auto refused = run_tool({"--chart", dir.file("junk.png"), dir.file("junk.csv")});
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(test::file_exists(dir.file("junk.png")));
}

// Rows `from` .. end of a PNG's pixels (RGB), empty if it cannot be read.
std::vector<std::uint32_t> pixels_from_row(const std::string& path, int from) {
  std::vector<std::uint32_t> pixels;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int row = from; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        std::uint32_t p = 0;
        std::memcpy(&p, data + row * stride + 4 * col, 4);
        pixels.push_back(p & 0xffffffu);
      }
    }
  }
  cairo_surface_destroy(image);
  return pixels;
}

TEST(FlowPictures, HeatMapOfJoinedShardsIsTheHeatMapOfTheWholeAtlas) {
  test::scratch_dir dir;
  const std::string grid = "-0.2:0.8:6,-0.2:0.4:4";
  const auto whole =
      run_tool({"--atlas", grid, "--steps", "300", "--quiet", "--plot", dir.file("whole.png")});
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::vector<std::string> chart = {"--chart", dir.file("joined.png")};
  for (const char* shard : {"2/3", "0/3", "1/3"}) {  // any order
    const auto part = run_tool({"--atlas", grid, "--steps", "300", "--shard", shard});
    ASSERT_EQ(part.status, 0) << part.err;
    const std::string table = dir.file(std::string("shard-") + shard[0] + ".csv");
    std::FILE* file = std::fopen(table.c_str(), "w");
    std::fputs(part.out.c_str(), file);
    std::fclose(file);
    chart.push_back(table);
  }
  const auto joined = run_tool(chart);
  ASSERT_EQ(joined.status, 0) << joined.err;
  // Below the title (which names the command limit only when a table shows it), pixel for pixel.
  const auto a = pixels_from_row(dir.file("whole.png"), 50);
  const auto b = pixels_from_row(dir.file("joined.png"), 50);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  std::size_t first_difference = a.size();
  for (std::size_t i = 0; i < a.size() && first_difference == a.size(); ++i) {
    if (a[i] != b[i]) {
      first_difference = i;
    }
  }
  EXPECT_EQ(first_difference, a.size())
      << "pixel " << first_difference % 1000 << ", row " << 50 + first_difference / 1000;
}

// The RGB of one pixel of a PNG, {-1, -1, -1} if it cannot be read.
std::array<int, 3> pixel_at(const std::string& path, flow::pixel_position at) {
  std::array<int, 3> rgb = {-1, -1, -1};
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && at.column >= 0 && at.row >= 0 &&
      at.column < cairo_image_surface_get_width(image) &&
      at.row < cairo_image_surface_get_height(image)) {
    const unsigned char* p = cairo_image_surface_get_data(image) +
                             at.row * cairo_image_surface_get_stride(image) + 4 * at.column;
    rgb = {p[2], p[1], p[0]};  // B, G, R, X on little-endian
  }
  cairo_surface_destroy(image);
  return rgb;
}

// The normalized flow hardly falls back, so its heat map shows tau_round: the member that is
// round soonest in the colour map's first colour, the last one in its last, those between in
// order of lightness (the map's lightness rises monotonically); members not round within --steps
// white, members that do not embed grey. Here (3300 commands, R = 1e-4): c3 = 0, c5 = 0 is round
// at the start, three others at distinct tau, three are not round yet and c3 = 0.9, c5 = 0 does
// not embed.
TEST(FlowPictures, NormalizedHeatMapIsColouredByTauToRound) {
  test::scratch_dir dir;
  const std::string table = dir.file("atlas.csv");
  const std::string png = dir.file("atlas.png");
  const auto run = run_tool({"--atlas", "0:0.9:4,0:0.2:2", "--steps", "3300", "--normalized",
                             "--jobs", "4", "--plot", png},
                            table.c_str());
  ASSERT_EQ(run.status, 0) << run.err;
  auto lines = split_lines(test::read_file(table));
  ASSERT_EQ(lines.size(), 10u);
  lines.erase(lines.begin());  // the line that says what made the table
  const flow::atlas_grid layout({0, 0.9, 4}, {0, 0.2, 2}, 3300, true, 1e-4);

  struct coloured_cell {
    double tau_round;
    std::array<int, 3> rgb;
  };
  std::vector<coloured_cell> round;
  int never = 0;
  int no_embed = 0;
  for (int i = 0; i < 8; ++i) {
    const auto row = split_fields(lines[static_cast<std::size_t>(i) + 1]);
    ASSERT_EQ(row.size(), 12u) << lines[static_cast<std::size_t>(i) + 1];
    const auto rgb = pixel_at(png, flow::atlas_cell_centre(layout, i / 2, i % 2));
    SCOPED_TRACE(lines[static_cast<std::size_t>(i) + 1]);
    if (row[2] == "0") {
      ++no_embed;
      EXPECT_EQ(rgb, (std::array<int, 3>{153, 153, 153}));
    } else if (row[10].empty()) {
      ++never;
      EXPECT_EQ(rgb, (std::array<int, 3>{255, 255, 255}));
    } else {
      round.push_back({number(row[10]), rgb});
    }
  }
  EXPECT_EQ(no_embed, 1);
  EXPECT_EQ(never, 3);
  ASSERT_EQ(round.size(), 4u);
  std::sort(round.begin(), round.end(), [](const coloured_cell& a, const coloured_cell& b) {
    return a.tau_round < b.tau_round;
  });
  // The ends of the colour map, (0.267, 0.005, 0.329) and (0.993, 0.906, 0.144), to a unit of
  // rounding.
  auto near = [](const std::array<int, 3>& got, const std::array<double, 3>& want) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(got[c] - 255 * want[c]) > 1) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(near(round.front().rgb, {0.267, 0.005, 0.329}))
      << round.front().rgb[0] << " " << round.front().rgb[1] << " " << round.front().rgb[2];
  EXPECT_TRUE(near(round.back().rgb, {0.993, 0.906, 0.144}))
      << round.back().rgb[0] << " " << round.back().rgb[1] << " " << round.back().rgb[2];
  for (std::size_t k = 1; k < round.size(); ++k) {
    ASSERT_LT(round[k - 1].tau_round, round[k].tau_round) << "member " << k;
    const auto lightness = [](const std::array<int, 3>& c) {
      return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    };
    EXPECT_LT(lightness(round[k - 1].rgb), lightness(round[k].rgb))
        << "members " << k - 1 << " and " << k << " by tau_round";
  }

  // The same atlas without --normalized still shows the ratio of those that fall back: none of
  // its cells is coloured by tau, so the round sphere's cell is white (it never falls back).
  const auto plain = run_tool(
      {"--atlas", "0:0.9:4,0:0.2:2", "--steps", "300", "--quiet", "--plot", dir.file("plain.png")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(pixel_at(dir.file("plain.png"), flow::atlas_cell_centre(layout, 0, 0)),
            (std::array<int, 3>{255, 255, 255}));
}

}  // namespace
}  // namespace qf
