// A block of text drawn over a finished frame: light lines on a translucent dark box at the top
// left of the viewport, readable on the black background and on the lit surface alike. The text
// is set by Cairo in one pinned font file (text_block_font_file), then copied into the frame with
// OpenGL; no window system is involved, so the window and an offscreen context draw it alike, and
// the size of every block is the same on every machine that has the font's package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qf {

// The font of every text block: DejaVu Sans Mono, from Debian's package fonts-dejavu-core (which
// scripts/install-deps.sh installs), named by its file so that no other font installed on the
// machine can take its place. A fixed pitch keeps the columns of numbers in line from one frame
// to the next. Where the file is missing, fontconfig's "monospace" stands in. The face is made
// once, on the first block, and kept for the life of the process.
inline constexpr const char* text_block_font_file =
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Height of the text in pixels (Cairo's font size), the space between the box's edge and the
// text, and the gap between the viewport's corner and the box.
inline constexpr double text_block_font_px = 14.0;
inline constexpr int text_block_padding_px = 8;
inline constexpr int text_block_margin_px = 10;

// Opacity of the box behind the text (0 clear ... 1 opaque) and its grey level and the text's
// (0 black ... 1 white).
inline constexpr double text_block_box_alpha = 0.62;
inline constexpr double text_block_box_grey = 0.06;
inline constexpr double text_block_text_grey = 0.96;

// The box with its text, as pixels: `width` x `height`, rows top first, each pixel one
// native-endian 32-bit word 0xAARRGGBB with the colour premultiplied by alpha (Cairo's ARGB32).
// Empty (0 x 0, no pixels) for no lines.
struct text_block_image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height words
};

// Setting the text (render_text_block, text_block_metrics, text_block_font_family) is the text
// backend's, which the program links (cmake/Backends.cmake): Cairo (render/text_block_cairo.cpp)
// on the desktop, the page's Canvas 2D (web/text_block_canvas.cpp) in the browser. The pinned
// metrics and the drawing into the frame (render/text_block.cpp) are the same for both.

// Sets `lines` (UTF-8; each drawn as one line, an empty one as a blank line) in the pinned font at
// `font_px` pixels (> 0) on the box. Needs no OpenGL.
text_block_image render_text_block(const std::vector<std::string>& lines,
                                   double font_px = text_block_font_px);

// The advance of one character and the height of one line of the pinned font at `font_px`
// pixels, as render_text_block() spaces them (the line height a whole number of pixels).
struct text_metrics {
  double advance;
  int line_height;
  double ascent;  // from the top of a line to its baseline
};
text_metrics text_block_metrics(double font_px = text_block_font_px);

// The pinned font's metrics at `font_px` pixels, whole pixels, from the file's own numbers
// (2048 units to the em; every advance 1233 units; hhea ascender 1901, descender 483, no line
// gap) rounded as FreeType's hinted metrics round them, which Cairo's font extents report with
// hinted metrics on: the advance and the line height to the nearest pixel, ascent and descent
// up. The browser, which sets the same file with its own rasteriser, places its glyphs by these,
// so its blocks have the desktop's size and layout; the tests hold them to Cairo's.
struct pinned_font_metrics {
  int advance;
  int ascent;
  int descent;
  int line_height;
};
pinned_font_metrics pinned_font_metrics_at(double font_px);

// The family name of the font that render_text_block() sets the text in ("DejaVu Sans Mono"
// where the pinned file is present).
std::string text_block_font_family();

// Draws `image` with its top left corner text_block_margin_px right of and below the top left
// corner of the current viewport, blended over what is there (the box darkens, the text lightens).
// Needs a current OpenGL compatibility context; reads nothing else. Every piece of GL state it
// changes is put back as it was (enables such as lighting, depth test, blending and texturing,
// the blend function, pixel zoom and unpack settings, the raster position and the current
// colour), and the matrices are not touched, so it can be drawn last in a frame at any point.
void draw_text_block(const text_block_image& image);

// render_text_block followed by draw_text_block.
void draw_text_block(const std::vector<std::string>& lines);

}  // namespace qf
