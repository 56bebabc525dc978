// Pictures of the window saved as PNG files quellform-0001.png, quellform-0002.png, ... : the
// next free name in a directory, taken so that no existing file is ever overwritten, and the
// pixels of the frame written under it. No OpenGL here: the pixels come from the caller.
#pragma once

#include <span>

#include "output/png.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qf {

// Largest width or height of a saved picture, pixels: that of the largest framebuffer common GL
// implementations draw (Mesa's llvmpipe among them). A larger window is refused with a message.
inline constexpr int most_picture_side = 16384;

// "quellform-0001.png" for n = 1: the number with at least four digits (quellform-12345.png
// after 9999).
std::string picture_name(long long n);

// The number n of a file name picture_name(n) (leading zeros as picture_name writes them, four
// digits at least); 0 for any other name ("quellform-1.png", "quellform-0001.png~", "x.png").
long long picture_number(std::string_view name);

// A picture name taken, or the reason none could be.
struct picture_file {
  std::string path;   // directory + "/" + picture_name(n), an empty file now ours
  std::string error;  // empty when path was taken, else one line saying what failed
};

// Takes the name of the lowest number above every picture_number() of the names in `directory`
// by creating an empty file under it with O_CREAT | O_EXCL, so that a name taken between the
// look and the creation (another program saving at the same moment) is never overwritten: the
// next number is tried instead. The pictures of a directory therefore sort by name in the order
// they were taken, even after some were deleted.
picture_file take_next_picture_name(const std::string& directory);

// The creation step of take_next_picture_name: tries the numbers first, first + 1, ... (up to
// 10,000 of them) with O_CREAT | O_EXCL and takes the first name that is free.
picture_file take_picture_name_from(const std::string& directory, long long first);

// Writes `pixels`, `width` x `height` pixels of 4 bytes (R, G, B, ignored), rows from the bottom
// up as glReadPixels delivers them, as an opaque RGB PNG file at `path` (a name taken by
// take_next_picture_name: the complete file replaces the empty one in one step), with `texts` as
// its text chunks (output/png.h: the parameters of the run it shows). Returns "" on success;
// otherwise one line saying what failed, after removing the empty file.
std::string write_picture(const std::string& path, int width, int height,
                          const std::uint8_t* pixels, std::span<const output::png_text> texts = {});

}  // namespace qf
