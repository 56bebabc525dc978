// The surface of revolution of the current profile as a closed triangle mesh, for export to
// other programs (PLY, OBJ or binary STL, which 3D-printing software reads).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "geometry/revolved_profile.h"
#include "output/file.h"
#include "output/temporary_file.h"

namespace qf {
struct solver_state;
}

namespace qf::flow {

struct surface_mesh {
  // Vertex positions and unit outward normals, in model units, as the sampled surface of
  // geometry/surface_of_revolution.h gives them (the rings and angles the window draws, the same
  // scale and normals): the axis of revolution is y, the pole at grid index 1 at the bottom.
  // Vertex 0 is that pole, then the rings 10, 20, ..., 790 from the bottom up (50 vertices each,
  // the angle theta = 2 pi k / 50 growing from +x towards +z), and last the pole at grid index
  // 799.
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<double, 3>> normals;
  // Triangles as vertex numbers, counter-clockwise seen from outside (the right-hand normal of
  // every face points out of the enclosed volume).
  std::vector<std::array<int, 3>> faces;
};

// Builds the mesh from the profile x, y that make_xy() left in `s` (reads s.x, s.y only; the
// rings at the default grid's indices scaled to s's grid, grid_scaled_index), or in the window's
// state. 2 + 79 * 50 = 3952 vertices and 2 * 78 * 50 + 2 * 50 = 7900 triangles.
surface_mesh build_surface_mesh(const solver_state& s);
surface_mesh build_surface_mesh();

// The closed mesh of profiles of any length revolved about the axis (a 3-sphere's slice, or the
// pieces of a cut; geometry/revolved_profile.h), in the same model units, angles and orientation
// as build_surface_mesh: per profile of n >= 3 points a vertex at its first point (on the axis),
// its points 1 ... n - 2 as rings of angle_steps vertices, and a vertex at its last point; fans
// close the ends. Normals from revolved_normal; the pieces one after the other. A profile's
// heights must rise from its first point to its last (its first point lowest), as every drawn
// profile's do.
surface_mesh build_revolved_mesh(const std::vector<revolved_profile>& profiles);

// Writes `mesh` to `path` in the format its name asks for (PLY for a name mesh_format_of() does
// not know), as write_surface_mesh does.
std::string write_mesh_file(const std::string& path, const surface_mesh& mesh,
                            output::link_rule rule = output::link_rule::follow,
                            output::output_batch* batch = nullptr);

// The mesh as an ASCII PLY file (float positions and normals, triangle list).
std::string to_ply(const surface_mesh& mesh);
// The mesh as a Wavefront OBJ file (v, vn and f v//vn lines).
std::string to_obj(const surface_mesh& mesh);

// The mesh as a binary STL file: an 80-byte header, the triangle count (32 bits), then per
// triangle its unit normal (from the right-hand rule on its corners, so pointing outwards) and
// its three corners as little-endian 32-bit floats and a 16-bit attribute count of 0; 50 bytes
// per triangle. STL has no shared vertices and no vertex normals.
std::string to_stl(const surface_mesh& mesh);

// The file formats a mesh can be written in, chosen by the file name's extension.
enum class mesh_format { ply, obj, stl };

// The format a file name asks for: ".ply", ".obj" or ".stl", in any case; nullopt for any other
// name, which the tool refuses.
std::optional<mesh_format> mesh_format_of(const std::string& path);

// Builds the mesh of the current profile and writes it to `path` in the format its name asks
// for (PLY for a name mesh_format_of() does not know), through a temporary file (see
// output::write_file_atomically; a link at `path` treated as `rule` says). With `batch` the file
// is added to it, renamed when the batch is committed. Returns "" or a one-line message.
std::string write_surface_mesh(const std::string& path,
                               output::link_rule rule = output::link_rule::follow,
                               output::output_batch* batch = nullptr);
// The same of the profile in `s` (its x and y).
std::string write_surface_mesh(const solver_state& s, const std::string& path,
                               output::link_rule rule = output::link_rule::follow,
                               output::output_batch* batch = nullptr);

}  // namespace qf::flow
