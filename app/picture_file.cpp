#include "app/picture_file.h"

#include <cairo.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qf {

namespace {

constexpr std::string_view prefix = "quellform-";
constexpr std::string_view suffix = ".png";

// Cairo's write callback: all of `data` into the file descriptor, or an error.
cairo_status_t write_to_fd(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(closure);
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

std::string failed(picture_file& file, const std::string& what) {
  if (file.fd >= 0) {
    ::close(file.fd);
    file.fd = -1;
  }
  ::unlink(file.path.c_str());
  return "cannot write " + file.path + ": " + what;
}

}  // namespace

std::string picture_name(long long n) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "quellform-%04lld.png", n);
  return buffer;
}

long long picture_number(std::string_view name) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) {
    return 0;
  }
  const std::string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.size() < 4 || digits.size() > 15) {
    return 0;
  }
  long long n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return 0;
    }
    n = 10 * n + (c - '0');
  }
  // Only the spelling picture_name() gives: no extra leading zeros beyond the four digits.
  return picture_name(n) == name ? n : 0;
}

picture_file create_next_picture(const std::string& directory) {
  picture_file file;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    file.error = "cannot read the directory " + directory + ": " + std::strerror(errno);
    return file;
  }
  long long highest = 0;
  while (const dirent* entry = ::readdir(dir)) {
    highest = std::max(highest, picture_number(entry->d_name));
  }
  ::closedir(dir);

  // NOTE: O_EXCL makes the look and the creation one step as far as the file system goes; a name
  // taken in between only moves this picture on to the next number.
  for (long long n = highest + 1; n < highest + 10000; ++n) {
    file.path = directory + "/" + picture_name(n);
    file.fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd >= 0) {
      return file;
    }
    if (errno != EEXIST) {
      file.error = "cannot create " + file.path + ": " + std::strerror(errno);
      return file;
    }
  }
  file.error = "cannot create a picture in " + directory + ": every name is taken";
  return file;
}

std::string write_png(picture_file& file, int width, int height, const std::uint8_t* pixels) {
  if (file.fd < 0) {
    return "cannot write " + file.path + ": the file is not open";
  }
  using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
  surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                      cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return failed(file, cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  // NOTE: Cairo's RGB24 keeps a pixel as one native 32-bit word 0x00RRGGBB with rows from the
  // top; GL's rows come from the bottom as bytes R, G, B, A.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* from = pixels + static_cast<std::size_t>(height - 1 - row) * width * 4;
    auto* to = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
    for (int col = 0; col < width; ++col) {
      to[col] = (std::uint32_t{from[4 * col]} << 16) | (std::uint32_t{from[4 * col + 1]} << 8) |
                std::uint32_t{from[4 * col + 2]};
    }
  }
  cairo_surface_mark_dirty(surface.get());
  const cairo_status_t status =
      cairo_surface_write_to_png_stream(surface.get(), write_to_fd, &file.fd);
  if (status != CAIRO_STATUS_SUCCESS) {
    return failed(file, std::strerror(errno != 0 ? errno : EIO));
  }
  if (::close(file.fd) != 0) {
    file.fd = -1;
    return failed(file, std::strerror(errno));
  }
  file.fd = -1;
  return "";
}

}  // namespace qf
