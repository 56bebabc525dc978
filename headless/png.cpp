/*
 * Checks an image's dimensions and byte count, repacks it into a Cairo surface and has Cairo
 * encode that as PNG into a temporary file beside the target. The encoder hands its bytes to
 * write_to_sink, which shares a png_sink with write_png so that the errno of a failed write is
 * still known once Cairo has returned its own status. The temporary is committed to the target
 * path only after both encoding and close have succeeded; a failure to open, encode or close
 * discards it. Errors come back as a one-line message.
 */
#include "headless/png.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "headless/temporary_file.h"

namespace qf::headless {

namespace {

using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Where Cairo's PNG encoder sends its bytes: an open file, and the errno of the first failed write.
struct png_sink {
  int fd = -1;
  int error = 0;
};

// write may accept fewer bytes than asked, so the loop advances past what was taken and tries
// again until nothing is left; a call interrupted by a signal before it wrote anything is simply
// repeated.
cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<png_sink*>(closure);
  while (length > 0) {
    const ssize_t written = ::write(sink->fd, data, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      sink->error = errno;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  return CAIRO_STATUS_SUCCESS;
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
  // An exact match is required because the copying loop below reads the span unchecked: 2x2 pixels
  // with 3 channels need 12 bytes.
  if (pixels.size() != expected) {
    return "cannot write '" + path + "': " + std::to_string(pixels.size()) +
           " bytes given for an image that needs " + std::to_string(expected);
  }

  // NOTE: Cairo stores a pixel as one native-endian 32-bit word 0xAARRGGBB with the colour
  // premultiplied by alpha; RGB24 is the same word with the alpha byte unused, and is written out
  // as an opaque RGB file.
  const cairo_format_t format = channels == 4 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  surface_ptr surface(cairo_image_surface_create(format, width, height), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return "cannot write '" + path +
           "': " + cairo_status_to_string(cairo_surface_status(surface.get()));
  }
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  // Cairo may pad its rows, so destination rows step by this stride while the tightly packed
  // source rows step by width * channels.
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(y) *
                                                 static_cast<std::size_t>(width) *
                                                 static_cast<std::size_t>(channels);
    for (int x = 0; x < width; ++x, in += channels) {
      std::uint32_t a = channels == 4 ? in[3] : 255;
      // Adding 127 rounds to the nearest value: c = 100 with a = 129 gives 13027 / 255 = 51, where
      // plain truncation would give 50. With a = 255, c comes out unchanged.
      auto premultiplied = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) |
               premultiplied(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());

  temporary_file file;
  if (std::string message = create_temporary_beside(path, file); !message.empty()) {
    return message;
  }
  png_sink sink;
  sink.fd = ::open(path_to_write(file).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (sink.fd < 0) {
    std::string message = "cannot write '" + path + "': " + std::strerror(errno);
    discard_temporary(file);
    return message;
  }
  const cairo_status_t status =
      cairo_surface_write_to_png_stream(surface.get(), write_to_sink, &sink);
  const int close_result = ::close(sink.fd);
  // Saved at once, since later calls may overwrite errno; it is reported only when encoding
  // succeeded and close failed.
  const int close_error = errno;
  if (status != CAIRO_STATUS_SUCCESS || close_result != 0) {
    const std::string reason = sink.error != 0                  ? std::strerror(sink.error)
                               : status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status)
                                                                : std::strerror(close_error);
    discard_temporary(file);
    return "cannot write '" + path + "': " + reason;
  }
  return commit_temporary(file);
}

}  // namespace qf::headless
