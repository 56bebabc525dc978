#include "output/png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <string_view>
#include <vector>

#include "output/file.h"

namespace qf::output {

namespace {

// NOTE: the encoding is chosen for series of animation frames, where it is paid once a frame.
// The surface pictures are smooth shading over a flat background: the row above predicts a
// row well (the "up" filter), and deflate at level 4 then gives files about an eighth larger
// than level 6 with every filter tried per row, in about a third of the time (measured on
// 800x800 pictures of the surface; see bench/output).
constexpr int compression_level = 4;
constexpr int row_filters = PNG_FILTER_UP;

void append_to_buffer(png_structp png, png_bytep data, png_size_t length) {
  auto* encoded = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  encoded->insert(encoded->end(), data, data + length);
}

void flush_nothing(png_structp /*png*/) {}

// Encodes the image into `encoded`; false when libpng reports an error (then `error` holds its
// text). libpng reports errors by longjmp: nothing with a destructor lives in this frame, and the
// buffer is owned by the caller.
bool encode(const std::uint8_t* pixels, int width, int height, int channels,
            std::vector<unsigned char>* encoded, const char** error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  // NOLINTNEXTLINE(cert-err52-cpp): libpng's only way of reporting an error is longjmp.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    *error = "the PNG encoder failed";
    return false;
  }
  png_set_write_fn(png, encoded, append_to_buffer, flush_nothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compression_level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, row_filters);
  png_write_info(png, info);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  for (int y = 0; y < height; ++y) {
    // libpng's row pointer is not const, but a write only reads the row.
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * row_bytes));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string write_png(const std::string& path, std::span<const std::uint8_t> pixels, int width,
                      int height, int channels) {
  if (width < 1 || height < 1 || (channels != 3 && channels != 4)) {
    return "cannot write '" + path + "': an image of " + std::to_string(width) + "x" +
           std::to_string(height) + " pixels with " + std::to_string(channels) +
           " channels cannot be stored";
  }
  const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                               static_cast<std::size_t>(channels);
  if (pixels.size() != expected) {
    return "cannot write '" + path + "': " + std::to_string(pixels.size()) +
           " bytes given for an image that needs " + std::to_string(expected);
  }
  std::vector<unsigned char> encoded;
  // Compressed pictures of the surface come to about a tenth of the raw pixels.
  encoded.reserve(expected / 8);
  const char* error = nullptr;
  if (!encode(pixels.data(), width, height, channels, &encoded, &error)) {
    return "cannot write '" + path + "': " + error;
  }
  return write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
}

}  // namespace qf::output
