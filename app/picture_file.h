// Pictures of the window saved as PNG files quellform-0001.png, quellform-0002.png, ... : the
// next free name in a directory, created so that no existing file is ever overwritten, and the
// PNG written into it. No OpenGL here: the pixels come from the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qf {

// "quellform-0001.png" for n = 1: the number with at least four digits (quellform-12345.png
// after 9999).
std::string picture_name(long long n);

// The number n of a file name picture_name(n) (leading zeros as picture_name writes them, four
// digits at least); 0 for any other name ("quellform-1.png", "quellform-0001.png~", "x.png").
long long picture_number(std::string_view name);

// A picture file just created, open for writing, or the reason it could not be.
struct picture_file {
  int fd = -1;        // open for writing, or -1
  std::string path;   // directory + "/" + picture_name(n)
  std::string error;  // empty when fd is open, else one line saying what failed
};

// Creates the file of the lowest number above every picture_number() of the names in
// `directory`, with O_CREAT | O_EXCL, so that a file that appears between the look and the
// creation (another program saving at the same moment) is never overwritten: the next number
// is tried instead. The pictures of a directory therefore sort by name in the order they were
// taken, even after some were deleted.
picture_file create_next_picture(const std::string& directory);

// Writes `pixels`, `width` x `height` pixels of 4 bytes (R, G, B, ignored), rows from the bottom
// up as glReadPixels delivers them, as a PNG into `file` and closes it. Returns "" on success;
// otherwise a line saying what failed, after removing the partly written file.
std::string write_png(picture_file& file, int width, int height, const std::uint8_t* pixels);

}  // namespace qf
