// Surface export: the PLY and OBJ meshes of the surface, checked against exact spheres, and the
// numbered frames for animation.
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

#include "geometry/three_sphere_profile.h"
#include "solver/flow_command.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "tests/solver/shape_curves.h"
#include "tests/support/array_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas.h"
#include "tools/flow/chart.h"
#include "tools/flow/files.h"
#include "tools/flow/flow_chart.h"
#include "tools/flow/heat_map.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
namespace qf {
namespace {

using test::number;
using test::run_tool;
using test::split_fields;
using test::split_lines;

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
double norm2(const vec3& a) {
  return dot(a, a);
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

// Meridians that turn back: the red blood cell and the overhanging bump start, their profiles
// turn (x falls somewhere along the grid), their meshes are closed, every face agrees with the
// normals of its corners (so the normals point out where the surface faces the axis too), the
// volume is positive, and the area falls at 8 pi per unit of flow time (Gauss-Bonnet) to 2 %
// over the first 100 commands.
TEST(FlowMesh, MeridiansThatTurnBackAreClosedOutwardAndLoseAreaAtEightPi) {
  struct start {
    const char* name;
    testing_support::curve points;
  };
  const start starts[] = {{"red blood cell", testing_support::red_blood_cell_curve(400)},
                          {"overhanging bump", testing_support::overhanging_bump_curve(400)}};
  for (const start& s : starts) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(start_profile(s.points.r, s.points.z), profile_problem::none);
    int falling = 0;
    for (int i = 2; i <= south_pole; ++i) {
      falling += x[i] < x[i - 1] ? 1 : 0;
    }
    EXPECT_GT(falling, 20) << "the profile does not turn back";
    const auto mesh = flow::build_surface_mesh();
    EXPECT_EQ(orientation_fault(mesh), "");
    EXPECT_GT(signed_volume(mesh), 0);
    int facing_axis = 0;
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
      const auto& f = mesh.faces[i];
      const vec3 face_normal = cross(sub(mesh.positions[f[1]], mesh.positions[f[0]]),
                                     sub(mesh.positions[f[2]], mesh.positions[f[0]]));
      for (const int v : f) {
        ASSERT_GT(dot(face_normal, mesh.normals[v]), 0) << "face " << i << " vertex " << v;
      }
      const vec3& p = mesh.positions[f[0]];
      facing_axis += p[0] * face_normal[0] + p[2] * face_normal[2] < 0 ? 1 : 0;
    }
    EXPECT_GT(facing_axis, 0) << "no face turns towards the axis";
    const double area0 = metric_area();
    constexpr int commands = 100;
    for (int command = 0; command < commands; ++command) {
      ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted) << command;
    }
    const double rate = (area0 - metric_area()) / (commands * 4 * dt);
    EXPECT_NEAR(rate, 8 * pi, 0.02 * 8 * pi);
    EXPECT_EQ(orientation_fault(flow::build_surface_mesh()), "");
    EXPECT_GT(signed_volume(flow::build_surface_mesh()), 0);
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

// Profiles of any length (a 3-sphere's, the pieces of a cut) make closed, outward meshes: two
// round 3-spheres of radii 1 and 0.5 laid along the axis are two balls of model radii 7 and 3.5,
// and the tool's mesh of a cut dumbbell has one closed piece per side.
TEST(FlowMesh, RevolvedProfilesAreClosedOutwardBallsEachWhereItLies) {
  auto round = [](double r, int n) {
    std::vector<double> psi(static_cast<std::size_t>(n));
    std::vector<double> slope(psi.size());
    for (int k = 0; k < n; ++k) {
      psi[static_cast<std::size_t>(k)] = r * std::sin(pi * k / (n - 1));
      slope[static_cast<std::size_t>(k)] = std::cos(pi * k / (n - 1));
    }
    psi.front() = psi.back() = 0;
    return drawn_profile(profile_of_radius(psi, slope, pi * r / (n - 1)));
  };
  const std::vector<revolved_profile> laid = side_by_side({round(1, 301), round(0.5, 101)});
  const flow::surface_mesh mesh = flow::build_revolved_mesh(laid);
  ASSERT_EQ(mesh.positions.size(), static_cast<std::size_t>(2 + 299 * 50 + 2 + 99 * 50));
  EXPECT_EQ(orientation_fault(mesh), "");
  const double balls = 4.0 / 3 * pi * (343 + 3.5 * 3.5 * 3.5);
  EXPECT_NEAR(signed_volume(mesh), balls, 0.01 * balls);
  // Every vertex on its own ball, about its piece's centre on the axis.
  const std::vector<double> centres = piece_centres(laid);
  const std::size_t first_piece = 2 + 299 * 50;
  for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
    const bool big = v < first_piece;
    const vec3 centre{0, surface_scale * centres[big ? 0 : 1], 0};
    const vec3 from = sub(mesh.positions[v], centre);
    ASSERT_NEAR(std::sqrt(dot(from, from)), big ? 7 : 3.5, 1e-3) << "vertex " << v;
    ASSERT_GT(dot(from, mesh.normals[v]) / std::sqrt(dot(from, from)), 0.999) << "vertex " << v;
  }

  test::scratch_dir dir;
  const auto cut = run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201", "--quiet",
                             "--surgery", "0.05", "--mesh", dir.file("pieces.ply")});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const ply_file ply = parse_ply(test::read_file(dir.file("pieces.ply")));
  // Two pieces of 201 points each: 2 poles and 199 rings of 50 vertices apiece.
  EXPECT_EQ(ply.vertices, 2 * (2 + 199 * 50));
  EXPECT_EQ(ply.faces, 2 * (2 * 198 * 50 + 2 * 50));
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

// At other grids the mesh has the same rings, at the same phi, so the same vertex and face
// counts: closed, outward, and (the flow converging) close to the default grid's surface vertex
// by vertex. Rings left on the default grid's indices would leave out a finer grid's upper half
// and run past a coarser one's end.
TEST(FlowMesh, OtherGridsGiveTheSameRingsClosedAndNearTheDefaultSurface) {
  test::scratch_dir dir;
  auto mesh_at = [&](const std::string& grid) {
    const std::string file = dir.file("grid" + grid + ".ply");
    const auto result = run_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "20", "--dt", "5e-5",
                                  "--quiet", "--grid", grid, "--mesh", file});
    EXPECT_EQ(result.status, 0) << grid << ": " << result.err;
    return parse_ply(test::read_file(file));
  };
  const ply_file reference = mesh_at("801");
  ASSERT_EQ(reference.vertices, 3952);
  // How far a vertex may lie from the default grid's: the ring sits at the nearest point to the
  // same phi (up to half a spacing off on the coarse grid) and the flow differs by the grids'
  // errors. Measured 0.062 (201), 0.0068 (1601), 0.0039 (3201) on a surface 19 units tall.
  const std::pair<std::string, double> cases[] = {{"201", 0.1}, {"1601", 0.01}, {"3201", 0.006}};
  for (const auto& [grid, tolerance] : cases) {
    SCOPED_TRACE("--grid " + grid);
    const ply_file ply = mesh_at(grid);
    ASSERT_EQ(ply.vertices, 3952);
    ASSERT_EQ(ply.faces, 7900);
    ASSERT_EQ(ply.vertex_rows.size(), 3952u);
    ASSERT_EQ(ply.face_rows.size(), 7900u);
    flow::surface_mesh mesh;
    for (const auto& row : ply.vertex_rows) {
      ASSERT_EQ(row.size(), 6u);
      mesh.positions.push_back({row[0], row[1], row[2]});
      mesh.normals.push_back({row[3], row[4], row[5]});
    }
    for (const auto& row : ply.face_rows) {
      ASSERT_EQ(row.size(), 4u);
      mesh.faces.push_back(
          {static_cast<int>(row[1]), static_cast<int>(row[2]), static_cast<int>(row[3])});
    }
    EXPECT_EQ(orientation_fault(mesh), "");
    EXPECT_GT(signed_volume(mesh), 0);
    double farthest = 0;
    std::size_t where = 0;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
      const auto& r = reference.vertex_rows[v];
      const double d = std::sqrt(norm2(sub(mesh.positions[v], vec3{r[0], r[1], r[2]})));
      if (d > farthest) {
        farthest = d;
        where = v;
      }
    }
    EXPECT_LT(farthest, tolerance) << "vertex " << where;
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

}  // namespace
}  // namespace qf
