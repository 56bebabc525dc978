#include "render/compose.h"

#include <algorithm>

#include "render/frame.h"
#include "render/gl.h"
#include "render/overlay.h"

namespace qf {

namespace {

// The smallest size the overlay's text is set at, pixels: below it the letters no longer read.
constexpr double least_font_px = 7;
// The largest, four times the usual (a window or picture of 3,200 pixels and more a side): the
// block of a window as large as an int can say stays a few thousand pixels, not beyond an int.
constexpr double most_font_px = 4 * text_block_font_px;

// The shorter side of a frame over the default one's.
double frame_scale(int width, int height) {
  return std::min(width, height) / static_cast<double>(default_frame_side);
}

}  // namespace

double overlay_font_px(int width, int height) {
  return std::clamp(text_block_font_px * frame_scale(width, height), least_font_px, most_font_px);
}

text_block_image corner_block(const std::vector<std::string>& lines, const curvature_scale* bar,
                              double font_px, int width, int height) {
  const double scale = frame_scale(width, height);
  const double most_width = overlay_corner_width * scale - text_block_margin_px;
  const double most_height = overlay_corner_height * scale - text_block_margin_px;
  text_block_image block = overlay_image(lines, bar, font_px);
  // NOTE: each size is set and measured rather than predicted from the font's metrics: the
  // bar's labels and the rounding of line heights make the block's size a step function of the
  // font size. Only a block too large is set again, at most a dozen times.
  while ((block.width > most_width || block.height > most_height) && font_px > least_font_px) {
    font_px = std::max(font_px - 0.5, least_font_px);
    block = overlay_image(lines, bar, font_px);
  }
  return block;
}

int height_below_block(int height, int block_height) {
  if (block_height <= 0) {
    return height;
  }
  return std::max(height - block_height - 2 * text_block_margin_px, std::min(height, 1));
}

std::string compose_frame(const view_description& view, const frame_overlay& overlay,
                          const std::function<std::string()>& frame_drawn) {
  // NOTE: the block is set before the frame is drawn (setting it needs no OpenGL), so that the
  // frame can make room for it.
  const bool bar = overlay.colour_bar && view.curvature_colours;
  const curvature_scale* scale = bar ? &view.curvature : nullptr;
  const text_block_image block =
      overlay.within_corner
          ? corner_block(overlay.lines, scale, overlay.font_px, view.width, view.height)
          : overlay_image(overlay.lines, scale, overlay.font_px);
  view_description drawn = view;
  if (overlay.surface_below_block && !view.metric) {
    // NOTE: the viewport's origin is its bottom left corner, so a viewport of the frame's width
    // and a smaller height is the part below the block; the perspective spans its height (or its
    // width, where it is narrower), so the surface is scaled into it whole.
    drawn.height = height_below_block(view.height, block.height);
    // NOTE: a block that leaves less than a third of the frame (the whole help in most windows)
    // would leave a surface too small to see: the frame is then drawn whole under it.
    if (drawn.height < view.height / 3) {
      drawn.height = view.height;
    }
  }
  draw_frame(drawn);
  if (drawn.height != view.height) {
    glViewport(0, 0, std::max(view.width, 0), std::max(view.height, 0));
  }
  if (frame_drawn) {
    if (std::string error = frame_drawn(); !error.empty()) {
      return error;
    }
  }
  // NOTE: the text is drawn in window coordinates over the finished frame, after the frame's own
  // matrices are restored, so that it neither turns with the model nor is hidden by its depth.
  draw_text_block(block);
  if (view.metric && overlay.metric_scale) {
    draw_metric_scale(block.height + 2 * text_block_margin_px, overlay.font_px);
  }
  return {};
}

}  // namespace qf
