#include "tools/flow/mesh.h"
#include "tools/flow/text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "geometry/surface_of_revolution.h"
#include "output/file.h"
#include "solver/metric_state.h"
#include "tools/flow/files.h"

namespace qf::flow {

surface_mesh build_surface_mesh() {
  return build_surface_mesh(window_state());
}

surface_mesh build_surface_mesh(const solver_state& s) {
  // NOTE: the sampled surface is 220 kB, better on the heap than on the stack.
  const auto sampled = std::make_unique<sampled_surface>();
  sample_surface(s.x, s.y, *sampled);
  surface_mesh mesh;
  mesh.positions.assign(sampled->positions.begin(), sampled->positions.end());
  mesh.normals.assign(sampled->normals.begin(), sampled->normals.end());

  // NOTE: the window draws its bands as strips of 51 angle steps whose last vertex repeats the
  // first, and closes the ends with fans whose centres sit at grid indices 1 and 799 but whose
  // rims are rings 10 and 780: the top fan lies over the band 780..790 a second time and the
  // strip 790..799 is covered only by that fan. On screen the overlap is invisible; in a file it
  // would be a surface folded over itself with duplicated seam vertices, which mesh tools count
  // as holes and non-manifold edges. So the export shares one vertex per ring and angle, keeps
  // every band between consecutive rings 10..790, and closes the ends with fans from the pole
  // vertices to the first and last rings (10 and 790). Same rings, angles, scale and normals;
  // the result is a closed, consistently oriented surface.
  const int south = sampled_vertex_count - 1;
  mesh.faces.reserve(2 * (ring_count - 1) * angle_steps + 2 * angle_steps);
  for (int k = 0; k < angle_steps; ++k) {
    // Bottom fan: the band pattern below with the lower ring shrunk to the pole.
    mesh.faces.push_back({0, sampled_vertex(0, k), sampled_vertex(0, k + 1)});
  }
  for (int r = 0; r + 1 < ring_count; ++r) {
    for (int k = 0; k < angle_steps; ++k) {
      const int a = sampled_vertex(r, k);
      const int b = sampled_vertex(r, k + 1);
      const int c = sampled_vertex(r + 1, k + 1);
      const int d = sampled_vertex(r + 1, k);
      // theta grows from +x towards +z and the rings go up the y axis, so (up) x (along theta)
      // points outwards: a -> d -> c and a -> c -> b are counter-clockwise seen from outside.
      mesh.faces.push_back({a, d, c});
      mesh.faces.push_back({a, c, b});
    }
  }
  for (int k = 0; k < angle_steps; ++k) {
    mesh.faces.push_back(
        {sampled_vertex(ring_count - 1, k), south, sampled_vertex(ring_count - 1, k + 1)});
  }
  return mesh;
}

namespace {

// Nine significant digits: enough for a float to read back exactly, which is what mesh tools
// store; a value that is not finite is written as 0 so that the file stays readable.
void append_float(std::string& out, double value) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.9g", std::isfinite(value) ? value : 0.0);
  out.append(buffer, static_cast<std::size_t>(n));
}

void append_triple(std::string& out, const std::array<double, 3>& v) {
  append_float(out, v[0]);
  out += ' ';
  append_float(out, v[1]);
  out += ' ';
  append_float(out, v[2]);
}

}  // namespace

std::string to_ply(const surface_mesh& mesh) {
  std::string out;
  out.reserve(mesh.positions.size() * 80 + mesh.faces.size() * 24 + 512);
  out += "ply\nformat ascii 1.0\ncomment quellform-flow surface of revolution, axis y\n";
  out += "element vertex " + std::to_string(mesh.positions.size()) + "\n";
  out += "property float x\nproperty float y\nproperty float z\n";
  out += "property float nx\nproperty float ny\nproperty float nz\n";
  out += "element face " + std::to_string(mesh.faces.size()) + "\n";
  out += "property list uchar int vertex_indices\nend_header\n";
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    append_triple(out, mesh.positions[i]);
    out += ' ';
    append_triple(out, mesh.normals[i]);
    out += '\n';
  }
  for (const auto& f : mesh.faces) {
    out += "3 " + std::to_string(f[0]) + ' ' + std::to_string(f[1]) + ' ' + std::to_string(f[2]) +
           '\n';
  }
  return out;
}

std::string to_obj(const surface_mesh& mesh) {
  std::string out;
  out.reserve(mesh.positions.size() * 80 + mesh.faces.size() * 40 + 128);
  out += "# quellform-flow surface of revolution, axis y\n";
  for (const auto& p : mesh.positions) {
    out += "v ";
    append_triple(out, p);
    out += '\n';
  }
  for (const auto& n : mesh.normals) {
    out += "vn ";
    append_triple(out, n);
    out += '\n';
  }
  // OBJ counts from 1; every vertex has the normal of the same number.
  for (const auto& f : mesh.faces) {
    out += 'f';
    for (const int v : f) {
      const std::string number = std::to_string(v + 1);
      out += ' ' + number + "//" + number;
    }
    out += '\n';
  }
  return out;
}

namespace {

// Little-endian, whatever the machine: STL is defined so.
void append_u32(std::string& out, std::uint32_t value) {
  for (int byte = 0; byte < 4; ++byte) {
    out += static_cast<char>((value >> (8 * byte)) & 0xffU);
  }
}

void append_f32(std::string& out, double value) {
  // A value that is not finite is written as 0, as in the text formats.
  append_u32(out,
             std::bit_cast<std::uint32_t>(static_cast<float>(std::isfinite(value) ? value : 0)));
}

}  // namespace

std::string to_stl(const surface_mesh& mesh) {
  std::string out;
  out.reserve(84 + 50 * mesh.faces.size());
  // NOTE: the header must not begin with "solid", or readers take the file for ASCII STL.
  std::string header = "quellform-flow surface of revolution, axis y, binary STL";
  header.resize(80, ' ');
  out += header;
  append_u32(out, static_cast<std::uint32_t>(mesh.faces.size()));
  for (const auto& f : mesh.faces) {
    const auto& a = mesh.positions[static_cast<std::size_t>(f[0])];
    const auto& b = mesh.positions[static_cast<std::size_t>(f[1])];
    const auto& c = mesh.positions[static_cast<std::size_t>(f[2])];
    // The facet normal: (b - a) x (c - a), normalised; counter-clockwise seen from outside, so
    // it points out. A triangle of no area gets the zero vector, which readers recompute.
    const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const std::array<double, 3> v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& component : n) {
      component = length > 0 ? component / length : 0;
    }
    for (const auto& triple : {n, a, b, c}) {
      for (const double value : triple) {
        append_f32(out, value);
      }
    }
    out += '\0';
    out += '\0';
  }
  return out;
}

std::optional<mesh_format> mesh_format_of(const std::string& path) {
  if (ends_with_ignoring_case(path, ".ply")) {
    return mesh_format::ply;
  }
  if (ends_with_ignoring_case(path, ".obj")) {
    return mesh_format::obj;
  }
  if (ends_with_ignoring_case(path, ".stl")) {
    return mesh_format::stl;
  }
  return std::nullopt;
}

surface_mesh build_revolved_mesh(const std::vector<revolved_profile>& profiles) {
  surface_mesh mesh;
  for (const revolved_profile& p : profiles) {
    const int n = static_cast<int>(p.height.size());
    if (n < 3) {
      continue;
    }
    const int rings = n - 2;
    const int bottom = static_cast<int>(mesh.positions.size());
    const auto ring_vertex = [&](int r, int k) {
      return bottom + 1 + r * angle_steps + k % angle_steps;
    };
    const int top = bottom + 1 + rings * angle_steps;
    auto put = [&](const surface_point<float>& v) {
      // NOTE: the positions are formed in double by revolved_point and rounded to float there;
      // the file holds floats in any case.
      mesh.positions.push_back({v.position[0], v.position[1], v.position[2]});
      mesh.normals.push_back({v.normal[0], v.normal[1], v.normal[2]});
    };
    put(revolved_point(p, 0, 1, 0, lift::on_surface));
    for (int j = 1; j + 1 < n; ++j) {
      for (int k = 0; k < angle_steps; ++k) {
        put(revolved_point(p, j, std::cos(ring_angle(k)), std::sin(ring_angle(k)),
                           lift::on_surface));
      }
    }
    put(revolved_point(p, n - 1, 1, 0, lift::on_surface));
    // The pattern of build_surface_mesh: fans at the poles, two triangles per quad between rings,
    // counter-clockwise seen from outside.
    for (int k = 0; k < angle_steps; ++k) {
      mesh.faces.push_back({bottom, ring_vertex(0, k), ring_vertex(0, k + 1)});
    }
    for (int r = 0; r + 1 < rings; ++r) {
      for (int k = 0; k < angle_steps; ++k) {
        const int a = ring_vertex(r, k);
        const int b = ring_vertex(r, k + 1);
        const int c = ring_vertex(r + 1, k + 1);
        const int d = ring_vertex(r + 1, k);
        mesh.faces.push_back({a, d, c});
        mesh.faces.push_back({a, c, b});
      }
    }
    for (int k = 0; k < angle_steps; ++k) {
      mesh.faces.push_back({ring_vertex(rings - 1, k), top, ring_vertex(rings - 1, k + 1)});
    }
  }
  return mesh;
}

std::string write_mesh_file(const std::string& path, const surface_mesh& mesh,
                            output::link_rule rule, output::output_batch* batch) {
  std::string content;
  switch (mesh_format_of(path).value_or(mesh_format::ply)) {
    case mesh_format::obj:
      content = to_obj(mesh);
      break;
    case mesh_format::stl:
      content = to_stl(mesh);
      break;
    case mesh_format::ply:
      content = to_ply(mesh);
      break;
  }
  return batch != nullptr ? batch->add(path, content, rule)
                          : output::write_file_atomically(path, content, rule);
}

std::string write_surface_mesh(const std::string& path, output::link_rule rule,
                               output::output_batch* batch) {
  return write_surface_mesh(window_state(), path, rule, batch);
}

std::string write_surface_mesh(const solver_state& s, const std::string& path,
                               output::link_rule rule, output::output_batch* batch) {
  return write_mesh_file(path, build_surface_mesh(s), rule, batch);
}

}  // namespace qf::flow
