// render_text_block (render/text_block.h) for the browser: the page's Canvas 2D sets the lines in
// its monospace font on the same box, and the pixels come back premultiplied in the same 0xAARRGGBB
// words. The drawing into the frame is render/'s own draw_text_block.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "render/text_block.h"

namespace {

// Measures `lines` (joined by '\n') as the box needs: writes its width and height in pixels.
EM_JS(void, measure_text_block, (const char* lines, int* width, int* height, double font_px,
                                 int padding), {
  const text = UTF8ToString(lines).split("\n");
  const canvas = Module.qf_text_canvas || (Module.qf_text_canvas = document.createElement("canvas"));
  const c = canvas.getContext("2d", {willReadFrequently: true});
  c.font = font_px + "px monospace";
  let widest = 0;
  for (const line of text) widest = Math.max(widest, c.measureText(line).width);
  const m = c.measureText("Mg");
  const ascent = m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent : 0.93 * font_px;
  const descent = m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent : 0.24 * font_px;
  Module.qf_text_line = Math.ceil(ascent + descent);
  Module.qf_text_ascent = ascent;
  HEAP32[width >> 2] = Math.ceil(widest) + 2 * padding;
  HEAP32[height >> 2] = Module.qf_text_line * text.length + 2 * padding;
});

// Draws the box and the lines into `pixels` (width * height words, rows top first).
EM_JS(void, draw_text_block_pixels, (const char* lines, std::uint32_t* pixels, int width,
                                     int height, double font_px, int padding, double box_alpha,
                                     double box_grey, double text_grey), {
  const text = UTF8ToString(lines).split("\n");
  const canvas = Module.qf_text_canvas;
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
  c.font = font_px + "px monospace";
  c.textBaseline = "alphabetic";
  for (let k = 0; k < text.length; ++k) {
    c.fillText(text[k], padding, Math.round(padding + Module.qf_text_line * k + Module.qf_text_ascent));
  }
  const data = c.getImageData(0, 0, width, height).data;
  const out = HEAPU32.subarray(pixels >> 2, (pixels >> 2) + width * height);
  for (let k = 0; k < width * height; ++k) {
    const a = data[4 * k + 3];
    const p = (v) => Math.round(v * a / 255);
    out[k] = ((a << 24) | (p(data[4 * k]) << 16) | (p(data[4 * k + 1]) << 8) | p(data[4 * k + 2])) >>> 0;
  }
});

// The advance of one character (in thousandths of a pixel) and the height of a line of the
// page's monospace font at `font_px`, as the block spaces them.
EM_JS(void, measure_font, (double font_px, int* advance_milli, int* line_height), {
  const canvas = Module.qf_text_canvas || (Module.qf_text_canvas = document.createElement("canvas"));
  const c = canvas.getContext("2d", {willReadFrequently: true});
  c.font = font_px + "px monospace";
  const m = c.measureText("M");
  const ascent = m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent : 0.93 * font_px;
  const descent = m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent : 0.24 * font_px;
  HEAP32[advance_milli >> 2] = Math.round(1000 * m.width);
  HEAP32[line_height >> 2] = Math.ceil(ascent + descent);
});

}  // namespace

namespace qf {

text_block_image render_text_block(const std::vector<std::string>& lines, double font_px) {
  text_block_image image;
  if (lines.empty()) {
    return image;
  }
  std::string joined;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    joined += (k == 0 ? "" : "\n") + lines[k];
  }
  measure_text_block(joined.c_str(), &image.width, &image.height, font_px, text_block_padding_px);
  image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
                      0);
  draw_text_block_pixels(joined.c_str(), image.pixels.data(), image.width, image.height, font_px,
                         text_block_padding_px, text_block_box_alpha, text_block_box_grey,
                         text_block_text_grey);
  return image;
}

text_metrics text_block_metrics(double font_px) {
  int advance_milli = 0;
  int line_height = 0;
  measure_font(font_px, &advance_milli, &line_height);
  return {advance_milli / 1000.0, line_height};
}

std::string text_block_font_family() {
  return "monospace";
}

}  // namespace qf
