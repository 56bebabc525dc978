// PNG files of pixel blocks: pictures read back from a framebuffer, charts drawn by Cairo.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/file.h"
#include "output/temporary_file.h"

namespace qf::output {

// One text chunk (PNG's tEXt): a keyword of 1 to 79 printable ASCII characters, without a
// leading, trailing or double space, and its text, ASCII without NUL. A picture carries the
// parameters of the run it shows in them, so that it can be made again.
struct png_text {
  std::string keyword;
  std::string text;
};

// Writes a `width` x `height` image as a PNG file at `path`. `pixels` holds the rows top first,
// each row left to right, `channels` bytes per pixel: 3 for RGB (the file is opaque RGB) or 4 for
// straight (not premultiplied) RGBA (the file keeps the alpha). pixels.size() must be exactly
// channels * width * height, and width and height at least 1. Every pixel is stored exactly as
// given (PNG is lossless).
// The file is written under a temporary name in the same directory and renamed when complete, so
// no partial file ever appears under `path`; an older file there is replaced in one step, or left
// as it was on failure; links and existing files as output/temporary_file.h says for `rule`.
// `texts` become tEXt chunks right after the header, in their order; a keyword or text that PNG
// does not allow is refused before anything is written. Returns "" or a one-line message.
// With `batch`, the file is added to it (written under its temporary name, renamed when the batch
// is committed) instead of being renamed at once.
std::string write_png(const std::string& path, std::span<const std::uint8_t> pixels, int width,
                      int height, int channels, std::span<const png_text> texts = {},
                      link_rule rule = link_rule::follow, output_batch* batch = nullptr);

// The tEXt chunks of the PNG file `png` (its bytes), in file order; empty when there are none or
// it is not a PNG file. Their CRCs are not checked.
std::vector<png_text> text_chunks(std::span<const std::uint8_t> png);

}  // namespace qf::output
