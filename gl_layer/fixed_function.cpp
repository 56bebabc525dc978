// The layer's own calls go to ES itself: none of the renaming macros of the header apply here.
#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gl_layer/fixed_function.h"
#undef glEnable
#undef glDisable
#undef glDrawArrays
#undef glGetIntegerv
#undef glPixelStorei
#undef glUseProgram
#undef glBlendFunc
#undef glViewport
#undef glReadPixels

namespace {

// A 4 x 4 matrix, column-major (element (row r, column c) at 4c + r), single precision as the
// fixed-function pipeline keeps its matrices.
using matrix = std::array<float, 16>;

// Ones sit at elements 0, 5, 10 and 15. Both matrix stacks start from this value and
// glLoadIdentity writes it over the current matrix.
constexpr matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// a * b, each element summed over k = 0 .. 3 in order.
matrix product(const matrix& a, const matrix& b) {
  // The sum goes into a separate matrix returned by value, so a caller may assign the result over
  // one of the operands, as multiply_current does.
  matrix r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) {
        // a[4 * k + row] walks along a row of a, b[4 * c + k] down a column of b. For c = 3, row =
        // 0 the sum is a[0] b[12] + a[4] b[13] + a[8] b[14] + a[12] b[15].
        sum += a[4 * k + row] * b[4 * c + k];
      }
      r[4 * c + row] = sum;
    }
  }
  return r;
}

using colour = std::array<float, 4>;

// The colours and the position are not part of `attributes`, so glPushAttrib and glPopAttrib leave
// them as they are.
struct light {
  bool on = false;
  colour ambient{0, 0, 0, 1};
  colour diffuse{0, 0, 0, 1};
  colour specular{0, 0, 0, 1};
  // With w = 0 this is a direction, from the scene towards the viewer. The shader normalizes x, y,
  // z and does not read w.
  colour position{0, 0, 1, 0};  // eye coordinates
};

// What glPushAttrib saves.
struct attributes {
  // Lighting, the two lights and colour material exist only here and reach the shader as uniforms.
  // Depth test, blending and polygon offset are ES capabilities as well, so a change to one of
  // those must also be made in ES.
  bool lighting = false;
  std::array<bool, 2> lights{};
  bool colour_material = false;
  bool depth_test = false;
  bool blend = false;
  bool polygon_offset_fill = false;
  GLenum blend_source = GL_ONE;
  GLenum blend_destination = GL_ZERO;
  // Window pixels covered by one image pixel in each direction; a negative value makes
  // glDrawPixels extend the image left or down from the raster position.
  std::array<float, 2> zoom{1, 1};
  std::array<int, 2> raster{0, 0};
  // Colour set by glColor3f: glVertex3f copies it into each vertex, and an array draw uses it for
  // all vertices while the colour array is off.
  colour current{1, 1, 1, 1};
};

// What glPushClientAttrib saves: the pixel store settings ES has.
struct pixel_store {
  // A shadow copy of the ES settings, starting from the same defaults. It lets glDrawPixels change
  // the unpack settings and put them back without asking ES, and tells qf_gl_read_pixels how rows
  // are padded.
  int unpack_alignment = 4;
  int unpack_row_length = 0;
  int unpack_skip_rows = 0;
  int unpack_skip_pixels = 0;
  int pack_alignment = 4;
  int pack_row_length = 0;
  int pack_skip_rows = 0;
  int pack_skip_pixels = 0;
};

// A client array as the caller described it.
struct client_array {
  // Only the description is kept. The memory behind `pointer` belongs to the caller and is read at
  // each draw, so it must still be valid then.
  bool on = false;
  int size = 3;
  int stride = 0;  // bytes; 0: tightly packed
  const void* pointer = nullptr;
};

// Everything the emulated calls share. Matrix, light, material and array calls only record here; a
// draw then turns the record into uniforms and buffers. State that ES also has is recorded and
// passed on at once.
struct layer_state {
  // Becomes true as the last step of gl_layer_start; until then the drawing calls return without
  // touching ES.
  bool started = false;
  // When on, the picture is drawn with its rows reversed. The shader's mirror factor, the ES
  // viewport and qf_gl_read_pixels all follow this flag and have to agree.
  bool window_order = false;
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  // The rectangle as the caller gave it, never the mirrored one, so it can be converted again
  // whenever the row order changes.
  std::array<int, 4> viewport{0, 0, 0, 0};
  GLenum matrix_mode = GL_MODELVIEW;
  // Neither stack ever becomes empty: it starts with one matrix and glPopMatrix keeps the last, so
  // back() is valid everywhere.
  std::vector<matrix> modelview{identity};
  std::vector<matrix> projection{identity};
  attributes now;
  std::vector<attributes> attribute_stack;
  pixel_store store;
  std::vector<pixel_store> store_stack;
  std::array<light, 2> lights;
  colour scene_ambient{0.2f, 0.2f, 0.2f, 1};
  colour material_ambient{0.2f, 0.2f, 0.2f, 1};
  colour material_diffuse{0.8f, 0.8f, 0.8f, 1};
  colour material_specular{0, 0, 0, 1};
  colour material_emission{0, 0, 0, 1};
  float material_shininess = 0;
  GLenum colour_material_mode = GL_AMBIENT_AND_DIFFUSE;
  float point_size = 1;
  client_array vertices;
  client_array normals;
  client_array colours;
  // The normal of every vertex drawn while the normal array is off, which includes everything
  // between glBegin and glEnd.
  std::array<float, 3> current_normal{0, 0, 1};
  // glBegin / glEnd: the primitive and its vertices, each x, y, z, r, g, b, a.
  GLenum immediate_mode = 0;
  std::vector<float> immediate;

  GLuint program = 0;
  GLuint vertex_array = 0;
  std::array<GLuint, 3> buffers{};  // positions, normals, colours
  GLuint texture = 0;
  // Uniform locations.
  GLint u_modelview = -1, u_projection = -1, u_normal_matrix = -1, u_lighting = -1,
        u_light_on = -1, u_light_ambient = -1, u_light_diffuse = -1, u_light_specular = -1,
        u_light_position = -1, u_scene_ambient = -1, u_material_ambient = -1,
        u_material_diffuse = -1, u_material_specular = -1, u_material_emission = -1,
        u_shininess = -1, u_colour_material = -1, u_point_size = -1, u_textured = -1,
        u_sampler = -1, u_mirror = -1;
};

// The one instance, used without any lock: calls belong on the thread where the ES context is
// current.
layer_state gl;

// Attribute locations of the program.
constexpr GLuint at_position = 0;
// These locations repeat the layout qualifiers in vertex_source. Changing one side alone would
// feed an array to the wrong shader input.
constexpr GLuint at_normal = 1;
constexpr GLuint at_colour = 2;
constexpr GLuint at_texcoord = 3;

// The fixed-function vertex stage: eye-space lighting by the formula of the fixed pipeline
// (directional lights only, no local viewer, one-sided), or the vertex colour when lighting is
// off. The "textured" path draws glDrawPixels' rectangles, whose positions are already in clip
// coordinates.
const char* const vertex_source = R"(
precision highp float;
layout(location = 0) in vec4 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 vertex_colour;
layout(location = 3) in vec2 texcoord;
uniform mat4 modelview;
uniform mat4 projection;
uniform mat3 normal_matrix;
uniform bool lighting;
uniform bool light_on[2];
uniform vec4 light_ambient[2];
uniform vec4 light_diffuse[2];
uniform vec4 light_specular[2];
uniform vec4 light_position[2];
uniform vec4 scene_ambient;
uniform vec4 material_ambient;
uniform vec4 material_diffuse;
uniform vec4 material_specular;
uniform vec4 material_emission;
uniform float shininess;
uniform int colour_material;  // 0 off, 1 diffuse, 2 ambient and diffuse
uniform float point_size;
uniform bool textured;
uniform float mirror;  // 1, or -1 to draw in a window's row order
out vec4 front_colour;
out vec2 pixel_coordinate;
void main() {
  pixel_coordinate = texcoord;
  gl_PointSize = point_size;
  if (textured) {
    gl_Position = vec4(position.x, mirror * position.y, position.zw);
    front_colour = vec4(1.0);
    return;
  }
  gl_Position = projection * (modelview * position);
  gl_Position.y *= mirror;
  if (!lighting) {
    front_colour = vertex_colour;
    return;
  }
  vec4 diffuse = colour_material != 0 ? vertex_colour : material_diffuse;
  vec4 ambient = colour_material == 2 ? vertex_colour : material_ambient;
  vec3 n = normal_matrix * normal;
  vec3 c = material_emission.rgb + ambient.rgb * scene_ambient.rgb;
  for (int i = 0; i < 2; ++i) {
    if (!light_on[i]) continue;
    vec3 l = normalize(light_position[i].xyz);
    float nl = dot(n, l);
    c += ambient.rgb * light_ambient[i].rgb;
    if (nl > 0.0) {
      c += nl * diffuse.rgb * light_diffuse[i].rgb;
      vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
      float nh = dot(n, h);
      if (nh > 0.0) {
        c += pow(nh, shininess) * material_specular.rgb * light_specular[i].rgb;
      }
    }
  }
  front_colour = vec4(clamp(c, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
}
)";

// Untextured fragments take the colour computed at the vertices and interpolated between them, so
// lighting is evaluated per vertex, not per pixel.
const char* const fragment_source = R"(
precision highp float;
in vec4 front_colour;
in vec2 pixel_coordinate;
uniform bool textured;
uniform sampler2D pixels;
out vec4 fragment;
void main() {
  fragment = textured ? texture(pixels, pixel_coordinate) : front_colour;
}
)";

// Returns the shader's name, or 0 if it did not compile; in that case the shader object is already
// deleted and the caller has nothing to release.
GLuint compile(GLenum kind, const char* body) {
  const GLuint shader = glCreateShader(kind);
  // The version directive has to come first in a shader, but the source strings start with a line
  // break after their opening R"(. Passing it as a separate first part keeps it in front.
  const char* parts[2] = {"#version 300 es\n", body};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Any mode other than GL_PROJECTION selects the modelview stack. The reference points into a
// vector, so it must not be kept across glPushMatrix, which may move the elements.
matrix& current_matrix() {
  return gl.matrix_mode == GL_PROJECTION ? gl.projection.back() : gl.modelview.back();
}

// The new matrix goes on the right, so the transformation given last acts on a vertex first:
// glTranslatef followed by glRotatef turns the object about its own origin and then moves it.
void multiply_current(const matrix& m) {
  matrix& c = current_matrix();
  c = product(c, m);
}

void set_colour(GLint location, const colour& c) {
  glUniform4f(location, c[0], c[1], c[2], c[3]);
}

// The inverse transpose of the modelview's upper 3 x 3 block, column-major: what normals are
// taken through.
std::array<float, 9> normal_matrix(const matrix& m) {
  // The letters name the block row by row: a, b, c is the first row, found at elements 0, 4 and 8
  // of the column-major matrix.
  const float a = m[0], b = m[4], c = m[8];
  const float d = m[1], e = m[5], f = m[9];
  const float g = m[2], h = m[6], i = m[10];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // A singular block gives a zero matrix instead of a division by zero; normals then become zero
  // and only emission and ambient light remain. For a uniform scale by 2, det is 8 and the
  // diagonal is 4 / 8 = 0.5: normals come out half as long, and the shader does not renormalize
  // them.
  const float s = det != 0 ? 1 / det : 0;
  // Cofactor matrix divided by the determinant = (M^-1)^T; column-major.
  return {(e * i - f * h) * s, -(b * i - c * h) * s, (b * f - c * e) * s,
          -(d * i - f * g) * s, (a * i - c * g) * s,  -(a * f - c * d) * s,
          (d * h - e * g) * s,  -(a * h - b * g) * s, (a * e - b * d) * s};
}

// Loads the fixed-function state the next draw needs into the program's uniforms.
void load_uniforms(bool textured) {
  // The glUniform calls write to the program in use, so this must come before all of them.
  glUseProgram(gl.program);
  glUniform1i(gl.u_textured, textured ? 1 : 0);
  // Flipping y in clip space goes together with the mirrored viewport of set_es_viewport; one
  // without the other would put the picture in the wrong place.
  glUniform1f(gl.u_mirror, gl.window_order ? -1.0f : 1.0f);
  // The textured path of the vertex shader returns before it reads a matrix, a light or a
  // material, so those uniforms may keep their old values.
  if (textured) {
    return;
  }
  glUniformMatrix4fv(gl.u_modelview, 1, GL_FALSE, gl.modelview.back().data());
  glUniformMatrix4fv(gl.u_projection, 1, GL_FALSE, gl.projection.back().data());
  const std::array<float, 9> nm = normal_matrix(gl.modelview.back());
  glUniformMatrix3fv(gl.u_normal_matrix, 1, GL_FALSE, nm.data());
  glUniform1i(gl.u_lighting, gl.now.lighting ? 1 : 0);
  const GLint on[2] = {gl.now.lights[0] ? 1 : 0, gl.now.lights[1] ? 1 : 0};
  glUniform1iv(gl.u_light_on, 2, on);
  // The vec4[2] uniforms are loaded as eight consecutive floats, component k of light i at 4 i +
  // k: the green of light 1 is element 5.
  float ambient[8], diffuse[8], specular[8], position[8];
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 4; ++k) {
      ambient[4 * i + k] = gl.lights[i].ambient[k];
      diffuse[4 * i + k] = gl.lights[i].diffuse[k];
      specular[4 * i + k] = gl.lights[i].specular[k];
      position[4 * i + k] = gl.lights[i].position[k];
    }
  }
  glUniform4fv(gl.u_light_ambient, 2, ambient);
  glUniform4fv(gl.u_light_diffuse, 2, diffuse);
  glUniform4fv(gl.u_light_specular, 2, specular);
  glUniform4fv(gl.u_light_position, 2, position);
  set_colour(gl.u_scene_ambient, gl.scene_ambient);
  set_colour(gl.u_material_ambient, gl.material_ambient);
  set_colour(gl.u_material_diffuse, gl.material_diffuse);
  set_colour(gl.u_material_specular, gl.material_specular);
  set_colour(gl.u_material_emission, gl.material_emission);
  glUniform1f(gl.u_shininess, gl.material_shininess);
  // The codes are those the shader tests: 0 takes the material colours, 1 takes diffuse from the
  // vertex colour, 2 takes ambient too. Every mode other than GL_DIFFUSE counts as 2.
  const int material =
      !gl.now.colour_material ? 0 : (gl.colour_material_mode == GL_DIFFUSE ? 1 : 2);
  glUniform1i(gl.u_colour_material, material);
  glUniform1f(gl.u_point_size, gl.point_size);
}

// Streams `count` elements of a client array (from element 0) into `buffer` and points
// `location` at it; a disabled array gives its constant instead.
void stream(const client_array& a, GLuint buffer, GLuint location, int count,
            const float* constant) {
  // With its array disabled, an attribute has the value set by glVertexAttrib4f at every vertex. A
  // null pointer or an empty range goes this way too, so no caller memory is read.
  if (!a.on || a.pointer == nullptr || count <= 0) {
    glDisableVertexAttribArray(location);
    glVertexAttrib4f(location, constant[0], constant[1], constant[2], constant[3]);
    return;
  }
  // Elements are taken to be floats; the pointer calls ignore their type argument.
  const int element = a.size * static_cast<int>(sizeof(float));
  const int stride = a.stride != 0 ? a.stride : element;
  // The last element counts without its padding, so the copy stops at the end of its data. Three
  // colours of 16 bytes at stride 28 need 28 * 2 + 16 = 72 bytes, not 84; the longer copy would
  // run past an interleaved array whose pointer starts inside the first vertex.
  const auto bytes = static_cast<GLsizeiptr>(stride) * (count - 1) + element;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // The data are copied during the call, so the caller may change or free its array once the draw
  // has returned.
  glBufferData(GL_ARRAY_BUFFER, bytes, a.pointer, GL_STREAM_DRAW);
  glEnableVertexAttribArray(location);
  // The null pointer is an offset of 0 into the buffer bound to GL_ARRAY_BUFFER at this moment, so
  // the binding above has to come first.
  glVertexAttribPointer(location, a.size, GL_FLOAT, GL_FALSE, stride, nullptr);
}

// Binds the client arrays for draws that reach up to element `end` (exclusive).
void bind_client_arrays(int end) {
  // Which attributes are enabled, and where they read from, is stored in the bound vertex array
  // object, so it must be bound before the arrays are described.
  glBindVertexArray(gl.vertex_array);
  const float position_constant[4] = {0, 0, 0, 1};
  const float normal_constant[4] = {gl.current_normal[0], gl.current_normal[1],
                                    gl.current_normal[2], 0};
  stream(gl.vertices, gl.buffers[0], at_position, end, position_constant);
  stream(gl.normals, gl.buffers[1], at_normal, end, normal_constant);
  stream(gl.colours, gl.buffers[2], at_colour, end, gl.now.current.data());
  glDisableVertexAttribArray(at_texcoord);
}

// Records the switch, and passes it to ES only where ES knows the capability: cases that return
// stay inside the layer, cases that break go on to the ES call. Unlisted capabilities are passed
// on without a record, so glPopAttrib does not restore them.
void enable(GLenum capability, bool on) {
  switch (capability) {
    case GL_LIGHTING:
      gl.now.lighting = on;
      return;
    case GL_LIGHT0:
    case GL_LIGHT1:
      // GL_LIGHT0 and GL_LIGHT1 are consecutive values, so the difference is the index 0 or 1.
      gl.now.lights[capability - GL_LIGHT0] = on;
      return;
    case GL_COLOR_MATERIAL:
      gl.now.colour_material = on;
      return;
    case GL_DEPTH_TEST:
      gl.now.depth_test = on;
      break;
    case GL_BLEND:
      gl.now.blend = on;
      break;
    case GL_POLYGON_OFFSET_FILL:
      gl.now.polygon_offset_fill = on;
      break;
    case GL_TEXTURE_2D:
    case GL_TEXTURE_1D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_FOG:
    case GL_ALPHA_TEST:
    case GL_COLOR_LOGIC_OP:
      return;  // never on in the drawing; in ES no capability at all
    default:
      break;
  }
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

}  // namespace

// Needs a current ES 3 context, since it creates the program, buffers and texture. Returns false
// if a shader does not compile or the program does not link; `started` is then still false and
// drawing calls do nothing.
bool gl_layer_start(int framebuffer_width, int framebuffer_height) {
  // Every record returns to its default, including the matrix stacks and saved attributes, so
  // state set before this call is lost.
  gl = layer_state{};
  gl.framebuffer_width = framebuffer_width;
  gl.framebuffer_height = framebuffer_height;
  gl.viewport = {0, 0, framebuffer_width, framebuffer_height};
  // In fixed-function GL light 0 starts with white diffuse and specular light, while light 1 keeps
  // the black defaults of `light`.
  gl.lights[0].diffuse = {1, 1, 1, 1};
  gl.lights[0].specular = {1, 1, 1, 1};
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source);
  if (vs == 0 || fs == 0) {
    return false;
  }
  gl.program = glCreateProgram();
  glAttachShader(gl.program, vs);
  glAttachShader(gl.program, fs);
  glLinkProgram(gl.program);
  // A shader attached to a program is only marked for deletion here and goes away with the
  // program, so the program stays usable.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(gl.program, GL_LINK_STATUS, &linked);
  if (linked == 0) {
    return false;
  }
  // A name the linker dropped gives -1, which the glUniform calls ignore. For an array such as
  // light_on the plain name gives the location of element 0, from which both elements are loaded.
  auto at = [](const char* name) { return glGetUniformLocation(gl.program, name); };
  gl.u_modelview = at("modelview");
  gl.u_projection = at("projection");
  gl.u_normal_matrix = at("normal_matrix");
  gl.u_lighting = at("lighting");
  gl.u_light_on = at("light_on");
  gl.u_light_ambient = at("light_ambient");
  gl.u_light_diffuse = at("light_diffuse");
  gl.u_light_specular = at("light_specular");
  gl.u_light_position = at("light_position");
  gl.u_scene_ambient = at("scene_ambient");
  gl.u_material_ambient = at("material_ambient");
  gl.u_material_diffuse = at("material_diffuse");
  gl.u_material_specular = at("material_specular");
  gl.u_material_emission = at("material_emission");
  gl.u_shininess = at("shininess");
  gl.u_colour_material = at("colour_material");
  gl.u_point_size = at("point_size");
  gl.u_textured = at("textured");
  gl.u_sampler = at("pixels");
  gl.u_mirror = at("mirror");
  glGenVertexArrays(1, &gl.vertex_array);
  glGenBuffers(3, gl.buffers.data());
  glGenTextures(1, &gl.texture);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  // The default minifying filter expects mipmaps, and without them the texture would be incomplete
  // and sample as black. GL_NEAREST also keeps zoomed image pixels as solid blocks.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glUseProgram(gl.program);
  // Texture unit 0, the one glDrawPixels makes active before it binds the texture. The program
  // must be in use for this to take effect.
  glUniform1i(gl.u_sampler, 0);
  gl.started = true;
  return true;
}

// Only records the size. The ES viewport is recomputed at the next qf_gl_viewport,
// gl_layer_set_window_order or glDrawPixels, so in window order a new height should be set before
// the viewport.
void gl_layer_set_framebuffer_size(int width, int height) {
  gl.framebuffer_width = width;
  gl.framebuffer_height = height;
}

namespace {

// ES's viewport for the caller's: mirrored top to bottom in window order.
void set_es_viewport(const std::array<int, 4>& v) {
  // In a framebuffer 800 rows high, a viewport with y = 100 and height 200 moves to y = 800 - 100
  // - 200 = 500, as far from the top as it was from the bottom.
  const int y = gl.window_order ? gl.framebuffer_height - v[1] - v[3] : v[1];
  glViewport(v[0], y, v[2], v[3]);
}

}  // namespace

// The viewport is converted again at once, while the shader's mirror factor follows at the next
// draw through load_uniforms.
void gl_layer_set_window_order(bool on) {
  gl.window_order = on;
  set_es_viewport(gl.viewport);
}

void qf_gl_read_pixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                       GLenum type, void* pixels) {
  if (!gl.window_order) {
    glReadPixels(x, y, width, height, format, type, pixels);
    return;
  }
  // The rectangle's mirror image, then its rows turned over.
  glReadPixels(x, gl.framebuffer_height - y - height, width, height, format, type, pixels);
  // Rows are turned over only for RGBA bytes. Any other format makes `row` 0, and the function
  // returns with the rows in the order ES delivered them.
  const int bytes_per_pixel = format == GL_RGBA && type == GL_UNSIGNED_BYTE ? 4 : 0;
  const int alignment = std::max(gl.store.pack_alignment, 1);
  // Rounds the row up to the pack alignment, as ES lays rows out in memory: 5 pixels are 20 bytes,
  // and with alignment 8 the row takes (20 + 7) / 8 * 8 = 24.
  const std::size_t row =
      (static_cast<std::size_t>(width) * bytes_per_pixel + alignment - 1) / alignment * alignment;
  if (row == 0) {
    return;
  }
  auto* bytes = static_cast<std::uint8_t*>(pixels);
  std::vector<std::uint8_t> swap(row);
  // Rows are swapped in pairs from the outside in. With a height of 5, rows 0 and 4 and then 1 and
  // 3 change places, and the middle row stays.
  for (int k = 0; k < height / 2; ++k) {
    std::uint8_t* a = bytes + static_cast<std::size_t>(k) * row;
    std::uint8_t* b = bytes + static_cast<std::size_t>(height - 1 - k) * row;
    std::memcpy(swap.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, swap.data(), row);
  }
}

void qf_gl_enable(GLenum capability) {
  enable(capability, true);
}

void qf_gl_disable(GLenum capability) {
  enable(capability, false);
}

void qf_gl_get_integerv(GLenum name, GLint* values) {
  // The caller sees the fixed pipeline, where no program is in use; the layer's own program is not
  // shown to it.
  if (name == GL_CURRENT_PROGRAM) {
    values[0] = 0;
    return;
  }
  // Answers with the caller's own rectangle. ES would return the mirrored one in window order, and
  // gluProject with that would give wrong heights.
  if (name == GL_VIEWPORT) {
    std::copy(gl.viewport.begin(), gl.viewport.end(), values);
    return;
  }
  // The default framebuffer is reported as having no samples; for a framebuffer object the
  // question goes on to ES.
  if (name == GL_SAMPLES) {
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    if (draw == 0) {
      values[0] = 0;
      return;
    }
  }
  glGetIntegerv(name, values);
}

void qf_gl_pixel_storei(GLenum name, GLint value) {
  switch (name) {
    case GL_UNPACK_ALIGNMENT:
      gl.store.unpack_alignment = value;
      break;
    case GL_UNPACK_ROW_LENGTH:
      gl.store.unpack_row_length = value;
      break;
    case GL_UNPACK_SKIP_ROWS:
      gl.store.unpack_skip_rows = value;
      break;
    case GL_UNPACK_SKIP_PIXELS:
      gl.store.unpack_skip_pixels = value;
      break;
    case GL_PACK_ALIGNMENT:
      gl.store.pack_alignment = value;
      break;
    case GL_PACK_ROW_LENGTH:
      gl.store.pack_row_length = value;
      break;
    case GL_PACK_SKIP_ROWS:
      gl.store.pack_skip_rows = value;
      break;
    case GL_PACK_SKIP_PIXELS:
      gl.store.pack_skip_pixels = value;
      break;
    default:
      // Returns before the ES call, which would raise an error for a name ES does not have.
      return;  // the byte-order settings: ES has only their default
  }
  glPixelStorei(name, value);
}

// Does nothing, because load_uniforms puts the layer's program in use before each draw.
void qf_gl_use_program(GLuint /*program*/) {}

void qf_gl_blend_func(GLenum source, GLenum destination) {
  // Kept beside the ES setting so that glPushAttrib can save the factors without querying ES.
  gl.now.blend_source = source;
  gl.now.blend_destination = destination;
  glBlendFunc(source, destination);
}

void qf_gl_viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  gl.viewport = {x, y, width, height};
  set_es_viewport(gl.viewport);
}

void glMatrixMode(GLenum mode) {
  gl.matrix_mode = mode;
}

void glLoadIdentity() {
  current_matrix() = identity;
}

void glPushMatrix() {
  auto& stack = gl.matrix_mode == GL_PROJECTION ? gl.projection : gl.modelview;
  // The new top is a copy, so transformations continue from the current matrix and glPopMatrix
  // brings back the untouched one below.
  stack.push_back(stack.back());
}

void glPopMatrix() {
  auto& stack = gl.matrix_mode == GL_PROJECTION ? gl.projection : gl.modelview;
  if (stack.size() > 1) {
    stack.pop_back();
  }
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  matrix& m = current_matrix();
  // The last column gains x, y, z times the first three: M * T.
  for (int r = 0; r < 4; ++r) {
    // Each row uses only its own elements and reads m[12 + r] before overwriting it, so no
    // temporary matrix is needed. From the identity, a move by (1, 2, 3) leaves 1, 2, 3, 1 in the
    // last column.
    m[12 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
  }
}

void glRotatef(GLfloat angle_degrees, GLfloat x, GLfloat y, GLfloat z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero axis has no direction to turn about; the matrix stays as it is instead of filling with
  // NaN.
  if (length == 0) {
    return;
  }
  x /= length;
  y /= length;
  z /= length;
  const float radians = angle_degrees * static_cast<float>(M_PI / 180.0);
  const float s = std::sin(radians);
  const float c = std::cos(radians);
  const float one_c = 1 - c;
  // Each source line is one column. For 90 degrees about z, c = 0 and s = 1, so the first column
  // is (0, 1, 0): the x axis turns onto the y axis.
  const matrix r = {x * x * one_c + c,     y * x * one_c + z * s, x * z * one_c - y * s, 0,
                    x * y * one_c - z * s, y * y * one_c + c,     y * z * one_c + x * s, 0,
                    x * z * one_c + y * s, y * z * one_c - x * s, z * z * one_c + c,     0,
                    0,                     0,                     0,                     1};
  multiply_current(r);
}

void glScaled(GLdouble x, GLdouble y, GLdouble z) {
  matrix& m = current_matrix();
  for (int r = 0; r < 4; ++r) {
    // M * S multiplies the first three columns by x, y and z; the translation in the last column
    // is not scaled.
    m[r] *= static_cast<float>(x);
    m[4 + r] *= static_cast<float>(y);
    m[8 + r] *= static_cast<float>(z);
  }
}

void glMultMatrixd(const GLdouble* m) {
  matrix f{};
  for (int k = 0; k < 16; ++k) {
    f[k] = static_cast<float>(m[k]);
  }
  multiply_current(f);
}

void glGetDoublev(GLenum name, GLdouble* values) {
  // Any name other than GL_PROJECTION_MATRIX gives the modelview matrix. The values are floats
  // widened to double, in the column-major order gluProject expects.
  const matrix& m = name == GL_PROJECTION_MATRIX ? gl.projection.back() : gl.modelview.back();
  for (int k = 0; k < 16; ++k) {
    values[k] = m[k];
  }
}

void gluPerspective(GLdouble fovy_degrees, GLdouble aspect, GLdouble z_near, GLdouble z_far) {
  const double radians = fovy_degrees / 2 * M_PI / 180;
  const double depth = z_far - z_near;
  const double sine = std::sin(radians);
  // A flat depth range, a zero angle or a zero aspect would divide by zero; the current matrix is
  // then left unchanged.
  if (depth == 0 || sine == 0 || aspect == 0) {
    return;
  }
  const double cotangent = std::cos(radians) / sine;
  // With near 1 and far 3 the depth entries are -4 / 2 = -2 and -2 * 1 * 3 / 2 = -3. A point at z
  // = -1 gets (2 - 3) / 1 = -1 and one at z = -3 gets (6 - 3) / 3 = 1, the two ends of the depth
  // range.
  double m[16] = {cotangent / aspect, 0, 0, 0, 0, cotangent, 0, 0,
                  0, 0, -(z_far + z_near) / depth, -1, 0, 0, -2 * z_near * z_far / depth, 0};
  glMultMatrixd(m);
}

GLint gluProject(GLdouble x, GLdouble y, GLdouble z, const GLdouble* model,
                 const GLdouble* projection, const GLint* viewport, GLdouble* wx, GLdouble* wy,
                 GLdouble* wz) {
  const double in[4] = {x, y, z, 1};
  double eye[4];
  double clip[4];
  for (int r = 0; r < 4; ++r) {
    eye[r] = model[r] * in[0] + model[4 + r] * in[1] + model[8 + r] * in[2] + model[12 + r] * in[3];
  }
  for (int r = 0; r < 4; ++r) {
    clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
              projection[12 + r] * eye[3];
  }
  // Such a point has no image in the window. The outputs are not written, so the caller must check
  // the result before using them.
  if (clip[3] == 0) {
    return GL_FALSE;
  }
  // The division brings visible points into -1 ... 1, which the lines below map onto the viewport
  // and onto depths 0 ... 1: nx = 0 in a viewport 800 wide from 0 gives 400. The height counts
  // from the bottom row.
  const double nx = clip[0] / clip[3];
  const double ny = clip[1] / clip[3];
  const double nz = clip[2] / clip[3];
  *wx = viewport[0] + (nx * 0.5 + 0.5) * viewport[2];
  *wy = viewport[1] + (ny * 0.5 + 0.5) * viewport[3];
  *wz = nz * 0.5 + 0.5;
  return GL_TRUE;
}

void glLightfv(GLenum which, GLenum name, const GLfloat* values) {
  if (which != GL_LIGHT0 && which != GL_LIGHT1) {
    return;
  }
  light& l = gl.lights[which - GL_LIGHT0];
  const colour v = {values[0], values[1], values[2], values[3]};
  switch (name) {
    case GL_AMBIENT:
      l.ambient = v;
      break;
    case GL_DIFFUSE:
      l.diffuse = v;
      break;
    case GL_SPECULAR:
      l.specular = v;
      break;
    case GL_POSITION: {
      // Taken into eye coordinates by the modelview matrix of the moment.
      const matrix& m = gl.modelview.back();
      // Later changes to the modelview do not move the light, so the order of calls matters: a
      // position given under the identity stays fixed to the viewer. With w = 0 the translation
      // column drops out.
      for (int r = 0; r < 4; ++r) {
        l.position[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
      }
      break;
    }
    default:
      break;
  }
}

void glLightModelfv(GLenum name, const GLfloat* values) {
  if (name == GL_LIGHT_MODEL_AMBIENT) {
    gl.scene_ambient = {values[0], values[1], values[2], values[3]};
  }
}

void glMaterialfv(GLenum /*face*/, GLenum name, const GLfloat* values) {
  // Tested before `v` is built, because that reads four floats and the shininess may be a single
  // one.
  if (name == GL_SHININESS) {  // one value; the colours have four
    gl.material_shininess = values[0];
    return;
  }
  const colour v = {values[0], values[1], values[2], values[3]};
  switch (name) {
    case GL_AMBIENT:
      gl.material_ambient = v;
      break;
    case GL_DIFFUSE:
      gl.material_diffuse = v;
      break;
    case GL_AMBIENT_AND_DIFFUSE:
      gl.material_ambient = v;
      gl.material_diffuse = v;
      break;
    case GL_SPECULAR:
      gl.material_specular = v;
      break;
    case GL_EMISSION:
      gl.material_emission = v;
      break;
    default:
      break;
  }
}

void glColorMaterial(GLenum /*face*/, GLenum mode) {
  // Has an effect only while GL_COLOR_MATERIAL is on. The shader then uses the vertex colour in
  // place of the material, whose recorded colours are not overwritten and apply again once it is
  // off.
  gl.colour_material_mode = mode;
}

void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
  gl.now.current = {r, g, b, 1};
}

void glPointSize(GLfloat size) {
  gl.point_size = size;
}

void glEnableClientState(GLenum array) {
  (array == GL_VERTEX_ARRAY ? gl.vertices : array == GL_NORMAL_ARRAY ? gl.normals : gl.colours)
      .on = true;
}

void glDisableClientState(GLenum array) {
  (array == GL_VERTEX_ARRAY ? gl.vertices : array == GL_NORMAL_ARRAY ? gl.normals : gl.colours)
      .on = false;
}

void glVertexPointer(GLint size, GLenum /*type*/, GLsizei stride, const void* pointer) {
  // The pointer replaces the earlier one without any data being read; each draw streams the array
  // anew.
  gl.vertices.size = size;
  gl.vertices.stride = stride;
  gl.vertices.pointer = pointer;
}

void glNormalPointer(GLenum /*type*/, GLsizei stride, const void* pointer) {
  gl.normals.size = 3;
  gl.normals.stride = stride;
  gl.normals.pointer = pointer;
}

void glColorPointer(GLint size, GLenum /*type*/, GLsizei stride, const void* pointer) {
  gl.colours.size = size;
  gl.colours.stride = stride;
  gl.colours.pointer = pointer;
}

void qf_gl_draw_arrays(GLenum mode, GLint first, GLsizei count) {
  if (!gl.started || count <= 0) {
    return;
  }
  load_uniforms(false);
  // Streaming starts at element 0, so indices keep their meaning in the buffer and everything
  // before `first` is copied too: first = 50 with count = 100 uploads 150 elements.
  bind_client_arrays(first + count);
  glDrawArrays(mode, first, count);
}

void glMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei draws) {
  if (!gl.started || draws <= 0) {
    return;
  }
  // One upload serves all the ranges, so it must reach the furthest end: ranges 0 + 100 and 100 +
  // 50 give 150.
  int end = 0;
  for (int d = 0; d < draws; ++d) {
    end = std::max(end, first[d] + count[d]);
  }
  load_uniforms(false);
  bind_client_arrays(end);
  for (int d = 0; d < draws; ++d) {
    if (count[d] > 0) {
      glDrawArrays(mode, first[d], count[d]);
    }
  }
}

void glBegin(GLenum mode) {
  gl.immediate_mode = mode;
  gl.immediate.clear();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  const colour& c = gl.now.current;
  // The colour is copied now, so a glColor3f between two vertices affects only those that follow.
  gl.immediate.insert(gl.immediate.end(), {x, y, z, c[0], c[1], c[2], c[3]});
}

void glEnd() {
  const int n = static_cast<int>(gl.immediate.size() / 7);
  if (!gl.started || n == 0) {
    return;
  }
  // The vertices as client arrays of their own, the caller's arrays put back afterwards.
  const client_array vertices = gl.vertices;
  const client_array normals = gl.normals;
  const client_array colours = gl.colours;
  // Positions and colours share one interleaved block of 28 bytes a vertex, the colour starting 12
  // bytes in. The colour copy of 28 (n - 1) + 16 bytes therefore ends exactly at 28 n, the end of
  // the block.
  gl.vertices = {true, 3, 7 * static_cast<int>(sizeof(float)), gl.immediate.data()};
  // No normals are recorded between glBegin and glEnd; with the caller's array left on, its
  // normals would be applied to these unrelated vertices.
  gl.normals.on = false;
  gl.colours = {true, 4, 7 * static_cast<int>(sizeof(float)), gl.immediate.data() + 3};
  qf_gl_draw_arrays(gl.immediate_mode, 0, n);
  gl.vertices = vertices;
  gl.normals = normals;
  gl.colours = colours;
}

void glWindowPos2i(GLint x, GLint y) {
  // Taken directly as framebuffer pixels; neither the matrices nor the viewport apply to it.
  gl.now.raster = {x, y};
}

void glPixelZoom(GLfloat x, GLfloat y) {
  gl.now.zoom = {x, y};
}

void glPixelTransferi(GLenum /*name*/, GLint /*value*/) {}

void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
  // A framebuffer size of 0 would be divided by when the corners are converted to clip
  // coordinates.
  if (!gl.started || width <= 0 || height <= 0 || gl.framebuffer_width <= 0 ||
      gl.framebuffer_height <= 0) {
    return;
  }
  // RGBA bytes for the texture, rows bottom first as glDrawPixels reads them.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  if (format == GL_BGRA && type == GL_UNSIGNED_INT_8_8_8_8_REV) {
    const auto* words = static_cast<const std::uint32_t*>(pixels);
    for (std::size_t k = 0; k < static_cast<std::size_t>(width) * height; ++k) {
      const std::uint32_t w = words[k];
      // The shifts take the channels from the word's value, whatever the byte order of the
      // machine: 0xFF204060 becomes red 0x20, green 0x40, blue 0x60, alpha 0xFF.
      rgba[4 * k] = static_cast<std::uint8_t>(w >> 16);
      rgba[4 * k + 1] = static_cast<std::uint8_t>(w >> 8);
      rgba[4 * k + 2] = static_cast<std::uint8_t>(w);
      rgba[4 * k + 3] = static_cast<std::uint8_t>(w >> 24);
    }
  } else {
    // Any other format is copied unchanged, so the caller's image must hold four bytes per pixel
    // in RGBA order, without gaps between rows.
    std::memcpy(rgba.data(), pixels, rgba.size());
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  // `rgba` is tightly packed, so a row length meant for the caller's own images would make ES read
  // it wrongly. The recorded values go back right after the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, gl.store.unpack_alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, gl.store.unpack_row_length);

  // Row k of the image covers window rows raster_y + k zoom_y .. raster_y + (k + 1) zoom_y.
  const float x0 = static_cast<float>(gl.now.raster[0]);
  const float y0 = static_cast<float>(gl.now.raster[1]);
  const float x1 = x0 + static_cast<float>(width) * gl.now.zoom[0];
  const float y1 = y0 + static_cast<float>(height) * gl.now.zoom[1];
  const float w = static_cast<float>(gl.framebuffer_width);
  const float h = static_cast<float>(gl.framebuffer_height);
  // Pixel 0 maps to -1 and pixel w to 1, the edges of the framebuffer in clip coordinates.
  auto nx = [w](float px) { return 2 * px / w - 1; };
  auto ny = [h](float py) { return 2 * py / h - 1; };
  // The corners in clip coordinates and in the texture, each in a buffer of its own.
  const float corners[8] = {nx(x0), ny(y0), nx(x1), ny(y0), nx(x0), ny(y1), nx(x1), ny(y1)};
  // Same corner order as `corners`: lower left, lower right, upper left, upper right, as a
  // triangle strip needs. The first image row lies at y0; with a negative zoom y1 is below y0 and
  // the image appears upside down.
  const float texels[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  load_uniforms(true);
  glBindVertexArray(gl.vertex_array);
  glBindBuffer(GL_ARRAY_BUFFER, gl.buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
  glEnableVertexAttribArray(at_position);
  // Only x and y are supplied; ES fills in z = 0 and w = 1, so the rectangle lies in the middle of
  // the depth range.
  glVertexAttribPointer(at_position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, gl.buffers[1]);
  glBufferData(GL_ARRAY_BUFFER, sizeof texels, texels, GL_STREAM_DRAW);
  glEnableVertexAttribArray(at_texcoord);
  glVertexAttribPointer(at_texcoord, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDisableVertexAttribArray(at_normal);
  glDisableVertexAttribArray(at_colour);
  // Window coordinates: the whole framebuffer for the rectangle, the caller's viewport after.
  glViewport(0, 0, gl.framebuffer_width, gl.framebuffer_height);
  // A strip of four vertices makes the two triangles of the rectangle. Depth test and blending
  // apply as currently set.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  set_es_viewport(gl.viewport);
  glDisableVertexAttribArray(at_texcoord);
}

void glPushAttrib(GLbitfield /*mask*/) {
  // The mask is ignored and the whole of `attributes` is saved. Matrices, viewport, materials and
  // light colours are not in it.
  gl.attribute_stack.push_back(gl.now);
}

void glPopAttrib() {
  if (gl.attribute_stack.empty()) {
    return;
  }
  // A copy, since a reference to the top entry would be invalid after pop_back.
  const attributes a = gl.attribute_stack.back();
  gl.attribute_stack.pop_back();
  gl.now.lighting = a.lighting;
  gl.now.lights = a.lights;
  gl.now.colour_material = a.colour_material;
  // These go through enable() and qf_gl_blend_func so that ES changes along with the record;
  // assigning gl.now alone would leave ES with the settings made since the push.
  enable(GL_DEPTH_TEST, a.depth_test);
  enable(GL_BLEND, a.blend);
  enable(GL_POLYGON_OFFSET_FILL, a.polygon_offset_fill);
  qf_gl_blend_func(a.blend_source, a.blend_destination);
  // Also brings back the zoom, raster position and current colour, which have no counterpart in
  // ES.
  gl.now = a;
}

void glPushClientAttrib(GLbitfield /*mask*/) {
  gl.store_stack.push_back(gl.store);
}

void glPopClientAttrib() {
  if (gl.store_stack.empty()) {
    return;
  }
  const pixel_store s = gl.store_stack.back();
  gl.store_stack.pop_back();
  // Restoring through the setter updates both gl.store and ES, so the two stay equal for the next
  // glDrawPixels or qf_gl_read_pixels.
  qf_gl_pixel_storei(GL_UNPACK_ALIGNMENT, s.unpack_alignment);
  qf_gl_pixel_storei(GL_UNPACK_ROW_LENGTH, s.unpack_row_length);
  qf_gl_pixel_storei(GL_UNPACK_SKIP_ROWS, s.unpack_skip_rows);
  qf_gl_pixel_storei(GL_UNPACK_SKIP_PIXELS, s.unpack_skip_pixels);
  qf_gl_pixel_storei(GL_PACK_ALIGNMENT, s.pack_alignment);
  qf_gl_pixel_storei(GL_PACK_ROW_LENGTH, s.pack_row_length);
  qf_gl_pixel_storei(GL_PACK_SKIP_ROWS, s.pack_skip_rows);
  qf_gl_pixel_storei(GL_PACK_SKIP_PIXELS, s.pack_skip_pixels);
}
