// render_text_block (render/text_block.h) for the browser: the page's Canvas 2D sets the lines in
// the same font file as the desktop (DejaVu Sans Mono, loaded by the page as "Quellform Mono") on
// the same box, and the pixels come back premultiplied in the same 0xAARRGGBB words. The drawing
// into the frame is render/'s own draw_text_block.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "render/text_block.h"

namespace {

// The number of characters (code points) of the longest of `lines`.
std::size_t longest_line(const std::vector<std::string>& lines) {
  std::size_t longest = 0;
  for (const std::string& line : lines) {
    std::size_t n = 0;
    for (const char c : line) {
      n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    longest = std::max(longest, n);
  }
  return longest;
}

// Draws the box and the lines (joined by '\n') into `pixels` (width * height words, rows top
// first). NOTE: each character is drawn at its own place, padding + k * advance on the baseline
// padding + k * line height + ascent, all whole pixels, as Cairo places the glyphs of the pinned
// font with hinted metrics on the desktop; the browser's own text layout would space them by
// the unhinted advance (8.43 px at 14 px, not 8) and the lines drift apart.
// clang-format off
// (The body is JavaScript: formatted as C++ it would read "!= =" and "= >".)
EM_JS(void, draw_text_block_pixels, (const char* lines, std::uint32_t* pixels, int width,
                                     int height, double font_px, int padding, int advance,
                                     int line_height, int ascent, double box_alpha,
                                     double box_grey, double text_grey), {
  const text = UTF8ToString(lines).split("\n");
  const canvas = Module.qf_text_canvas || (Module.qf_text_canvas = document.createElement("canvas"));
  canvas.width = width;
  canvas.height = height;
  const c = canvas.getContext("2d", {willReadFrequently: true});
  c.clearRect(0, 0, width, height);
  const r = 4;
  c.beginPath();
  c.arc(width - r, r, r, -Math.PI / 2, 0);
  c.arc(width - r, height - r, r, 0, Math.PI / 2);
  c.arc(r, height - r, r, Math.PI / 2, Math.PI);
  c.arc(r, r, r, Math.PI, 3 * Math.PI / 2);
  c.closePath();
  const g = Math.round(255 * box_grey);
  c.fillStyle = "rgba(" + g + "," + g + "," + g + "," + box_alpha + ")";
  c.fill();
  const t = Math.round(255 * text_grey);
  c.fillStyle = "rgb(" + t + "," + t + "," + t + ")";
  c.font = font_px + "px 'Quellform Mono', monospace";
  c.textBaseline = "alphabetic";
  for (let k = 0; k < text.length; ++k) {
    const baseline = padding + line_height * k + ascent;
    let x = padding;
    for (const ch of text[k]) {
      if (ch !== " ") c.fillText(ch, x, baseline);
      x += advance;
    }
  }
  const data = c.getImageData(0, 0, width, height).data;
  const out = HEAPU32.subarray(pixels >> 2, (pixels >> 2) + width * height);
  for (let k = 0; k < width * height; ++k) {
    const a = data[4 * k + 3];
    const p = (v) => Math.round(v * a / 255);
    out[k] = ((a << 24) | (p(data[4 * k]) << 16) | (p(data[4 * k + 1]) << 8) | p(data[4 * k + 2])) >>> 0;
  }
});
// clang-format on

}  // namespace

namespace qf {

text_block_image render_text_block(const std::vector<std::string>& lines, double font_px) {
  text_block_image image;
  if (lines.empty()) {
    return image;
  }
  const pinned_font_metrics font = pinned_font_metrics_at(font_px);
  std::string joined;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    joined += (k == 0 ? "" : "\n") + lines[k];
  }
  image.width = static_cast<int>(longest_line(lines)) * font.advance + 2 * text_block_padding_px;
  image.height = font.line_height * static_cast<int>(lines.size()) + 2 * text_block_padding_px;
  image.pixels.assign(
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
  draw_text_block_pixels(joined.c_str(), image.pixels.data(), image.width, image.height, font_px,
                         text_block_padding_px, font.advance, font.line_height, font.ascent,
                         text_block_box_alpha, text_block_box_grey, text_block_text_grey);
  return image;
}

text_metrics text_block_metrics(double font_px) {
  const pinned_font_metrics font = pinned_font_metrics_at(font_px);
  return {static_cast<double>(font.advance), font.line_height, static_cast<double>(font.ascent)};
}

std::string text_block_font_family() {
  return "DejaVu Sans Mono";
}

}  // namespace qf
