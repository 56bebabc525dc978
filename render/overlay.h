// The blocks of text over a finished frame: the info or help block at the top left (with the
// colour bar of the curvature colours under its lines), a lone message where no overlay is on,
// and the value scale at the left edge of the metric view. The text is set by the text block
// (render/text_block.h); the colour bar is painted into the same image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/curvature_colours.h"
#include "render/text_block.h"

namespace qf {

// Size of the colour bar, pixels, and the space above it.
inline constexpr int colour_bar_width = 300;
inline constexpr int colour_bar_height = 14;

// The block of `lines` (render_text_block), and when `bar` is given the colour scale below the
// lines, on the same translucent box: a caption ("colours: K area/4π from -1.41 to 2.77", the
// surface's range in the colours' unit, named by bar->units_name), the colour
// bar of curvature_colour_of_units() from colour_u_low on the left to colour_u_high on the right,
// linear in u, with dark marks across it at the surface's least and greatest u (bar->k_min and
// bar->k_max in units of bar->mean), and under it the labels "-2", "0 flat", "1 round", "3" at
// their places. An empty `lines` with a bar gives the scale alone; no lines and no bar, an empty
// image.
// The lines, the bar's caption and labels are set at `font_px` pixels, and the bar is sized in
// proportion (colour_bar_width x colour_bar_height at text_block_font_px).
text_block_image overlay_image(const std::vector<std::string>& lines, const curvature_scale* bar,
                               double font_px = text_block_font_px);

// Draws `image` with its top left corner at (x, y) in window pixels measured from the top left
// of the current viewport, blended as draw_text_block() blends, with all GL state put back.
void draw_image_at(const text_block_image& image, int x, int y);

// The value scale of the metric view at the left edge: the values 0, 0.5, 1 and 1.5, each as a
// small label at the height where the metric view draws that value (metric_graph_point), found
// with the metric view's model-view matrix (the model camera_distance away) and the projection
// matrix now current (the one draw_frame set).
// Labels that would fall outside the viewport or above `top_free` pixels from its top (where an
// overlay block is) are left out. The labels are set at `font_px` pixels, the overlay's size.
void draw_metric_scale(int top_free, double font_px = text_block_font_px);

// The frame just drawn into the window's back buffer as it will be shown: `width` x `height`
// pixels from the bottom left corner, as bytes R, G, B, A, rows from the bottom up. A
// multisampled buffer's samples are resolved first (blitted into a single-sampled framebuffer
// object), as the swap resolves them for the screen; reading it directly would give one sample
// per pixel, with hard-edged lines. Waits for the drawing to finish; every binding and the pixel
// pack settings are put back as they were. Empty when nothing could be read.
std::vector<std::uint8_t> read_shown_frame(int width, int height);

}  // namespace qf
