// PNG files of pixel blocks: pictures read back from a framebuffer, charts drawn by Cairo.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qf::output {

// Writes a `width` x `height` image as a PNG file at `path`. `pixels` holds the rows top first,
// each row left to right, `channels` bytes per pixel: 3 for RGB (the file is opaque RGB) or 4 for
// straight (not premultiplied) RGBA (the file keeps the alpha). pixels.size() must be exactly
// channels * width * height, and width and height at least 1. Every pixel is stored exactly as
// given (PNG is lossless).
// The file is written under a temporary name in the same directory and renamed when complete, so
// no partial file ever appears under `path`; an older file there is replaced in one step, or left
// as it was on failure. Returns "" or a one-line message.
std::string write_png(const std::string& path, std::span<const std::uint8_t> pixels, int width,
                      int height, int channels);

}  // namespace qf::output
