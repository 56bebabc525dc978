// A whole frame, as it is shown: the view of the solver state (render/frame.h) and over it, at
// the top left, the block of the overlay's lines with the curvature colour bar under them, and
// in the metric view the value scale at the left edge. The window's display callback, the batch
// tool's pictures, movie frames and thumbnails all draw through compose_frame, so the same state,
// view and lines give the same pixels. Draws into whatever OpenGL context is current; reads the
// solver's state, writes only OpenGL state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "render/curvature_colours.h"
#include "render/text_block.h"
#include "render/view.h"

namespace qf {

// What is drawn over the frame.
struct frame_overlay {
  // The block at the top left, top to bottom (the info overlay, the help, or a message); empty:
  // no block unless the colour bar is on.
  std::vector<std::string> lines;
  // Size of the block's text, pixels (the help of a small window is set smaller).
  double font_px = text_block_font_px;
  // The colour bar of view.curvature under the lines (honoured only while
  // view.curvature_colours is on).
  bool colour_bar = false;
  // The value scale of the metric view at the left edge, below the block (honoured only in the
  // metric view).
  bool metric_scale = false;
  // The block kept within the overlay corner (corner_block): the info overlay's; the help takes
  // the window and sets its own size.
  bool within_corner = false;
  // The surface kept clear of the block: in the surface view, with a block to show, the frame is
  // drawn into the part of the frame below the block (the whole width, the height less the
  // block's and its two margins), with the camera unchanged relative to that part, so that the
  // block covers none of the surface; where that part would be less than a third of the frame's
  // height (the whole help), the frame is drawn whole. Off: the frame takes the whole window, as
  // without a block.
  bool surface_below_block = false;
};

// The side of the square frame the window opens with and the batch tool draws when no size is
// asked for, pixels; the overlay's text has its own size (text_block_font_px) there.
inline constexpr int default_frame_side = 800;

// The size of the overlay's text and colour bar in a frame of width x height pixels:
// text_block_font_px at default_frame_side, in proportion to the frame's shorter side, never
// below 7 pixels (where the letters still read) nor above 4 x text_block_font_px, so that the
// block covers the same share of a small window or picture as of a large one.
double overlay_font_px(int width, int height);

// The corner that the info overlay keeps to in a default_frame_side square frame, pixels from
// its top left corner, the margin included; in other frames in proportion to the shorter side.
inline constexpr int overlay_corner_width = 420;
inline constexpr int overlay_corner_height = 260;

// The block of overlay_image(lines, bar, font_px) (render/overlay.h) for a frame of width x
// height pixels, set smaller where it would leave the frame's overlay corner: the largest size
// in steps of half a pixel down to 7 px at which it stays within, or 7 px. A block that fits is
// set at font_px, so the usual states keep their size; only the fullest (a breakdown with the
// area kept, zoom, colours and a note) come out smaller. Needs no OpenGL.
text_block_image corner_block(const std::vector<std::string>& lines, const curvature_scale* bar,
                              double font_px, int width, int height);

// The height in pixels of the part of a width x height frame that the surface is drawn in when it
// is kept below a block `block_height` pixels tall (frame_overlay::surface_below_block): the
// height less block_height + 2 text_block_margin_px, at least one pixel; the whole height for an
// empty block (block_height 0).
int height_below_block(int height, int block_height);

// Draws draw_frame(view) (with overlay.surface_below_block in the surface view, into the part
// below the block, height_below_block, the viewport then set back to the whole frame); then calls
// `frame_drawn` when given (an offscreen canvas turns the frame upright there) and stops with its
// message if it returns one; then the block of overlay.lines with the colour bar (overlay_image,
// render/overlay.h) at the top left and, in the metric view with overlay.metric_scale,
// draw_metric_scale below the block. Returns "" or the message of `frame_drawn`.
std::string compose_frame(const view_description& view, const frame_overlay& overlay,
                          const std::function<std::string()>& frame_drawn = {});

}  // namespace qf
