#include "tools/flow/mesh.h"
#include "tools/flow/text.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "geometry/surface_of_revolution.h"
#include "output/file.h"
#include "solver/metric_state.h"
#include "tools/flow/files.h"

namespace qf::flow {

surface_mesh build_surface_mesh() {
  // NOTE: the sampled surface is 220 kB, better on the heap than on the stack.
  const auto sampled = std::make_unique<sampled_surface>();
  sample_surface(x, y, *sampled);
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

bool wants_obj(const std::string& path) {
  return ends_with_ignoring_case(path, ".obj");
}

std::string write_surface_mesh(const std::string& path) {
  const surface_mesh mesh = build_surface_mesh();
  return output::write_file_atomically(path, wants_obj(path) ? to_obj(mesh) : to_ply(mesh));
}

}  // namespace qf::flow
