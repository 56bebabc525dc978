#include "render/compose.h"

#include <algorithm>

#include "render/frame.h"
#include "render/overlay.h"

namespace qf {

double overlay_font_px(int width, int height) {
  constexpr double least_font_px = 7;
  const double scale = std::min(width, height) / static_cast<double>(default_frame_side);
  return std::max(text_block_font_px * scale, least_font_px);
}

std::string compose_frame(const view_description& view, const frame_overlay& overlay,
                          const std::function<std::string()>& frame_drawn) {
  draw_frame(view);
  if (frame_drawn) {
    if (std::string error = frame_drawn(); !error.empty()) {
      return error;
    }
  }
  // NOTE: the text is drawn in window coordinates over the finished frame, after the frame's own
  // matrices are restored, so that it neither turns with the model nor is hidden by its depth.
  const bool bar = overlay.colour_bar && view.curvature_colours;
  const text_block_image block =
      overlay_image(overlay.lines, bar ? &view.curvature : nullptr, overlay.font_px);
  draw_text_block(block);
  if (view.metric && overlay.metric_scale) {
    draw_metric_scale(block.height + 2 * text_block_margin_px);
  }
  return {};
}

}  // namespace qf
