// What every text setter shares: the pinned font's own metrics and the drawing of a set block into
// the frame. The text itself is set by the program's text backend (cmake/Backends.cmake): Cairo on
// the desktop (render/text_block_cairo.cpp), the page's Canvas 2D in the browser
// (web/text_block_canvas.cpp).
#include "render/text_block.h"

#include "render/gl.h"

#include <cmath>

namespace qf {

pinned_font_metrics pinned_font_metrics_at(double font_px) {
  constexpr double units_per_em = 2048;
  const double scale = font_px / units_per_em;
  const auto nearest = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
  const auto up = [](double v) { return static_cast<int>(std::ceil(v)); };
  return {nearest(1233 * scale), up(1901 * scale), up(483 * scale), nearest((1901 + 483) * scale)};
}

void draw_text_block(const text_block_image& image) {
  if (image.width <= 0 || image.height <= 0) {
    return;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint unpack_buffer = 0;
  GLint program = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_buffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);

  // Enables, blend function and equation, colour mask, pixel zoom and transfer, raster position
  // and colour; the unpack settings are client state and saved apart.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  if (program != 0) {
    glUseProgram(0);
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

  // NOTE: the pixels of glDrawPixels pass through the same per-fragment stages as a polygon's:
  // texturing, fog, the alpha, stencil and depth tests, then blending. Only blending is wanted.
  for (const GLenum capability :
       {GL_LIGHTING, GL_DEPTH_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
        GL_TEXTURE_CUBE_MAP, GL_FOG, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_COLOR_LOGIC_OP}) {
    glDisable(capability);
  }
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // The pixels are premultiplied: result = source + (1 - source alpha) * what is there.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);

  // The image's rows run top down and OpenGL's bottom up: start at the top and zoom by -1 in y,
  // so row k lands k pixels below the first. glWindowPos places the raster position in window
  // coordinates directly, leaving the matrices alone. BGRA with 8_8_8_8_REV reads each 32-bit
  // word as 0xAARRGGBB on any byte order, which is exactly Cairo's layout.
  glWindowPos2i(viewport[0] + text_block_margin_px,
                viewport[1] + viewport[3] - text_block_margin_px);
  glPixelZoom(1.0f, -1.0f);
  glDrawPixels(image.width, image.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               image.pixels.data());

  glPopClientAttrib();
  glPopAttrib();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_buffer));
  if (program != 0) {
    glUseProgram(static_cast<GLuint>(program));
  }
}

void draw_text_block(const std::vector<std::string>& lines) {
  draw_text_block(render_text_block(lines));
}

}  // namespace qf
