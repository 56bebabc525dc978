#include "app/picture_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/png.h"

namespace qf {

namespace {

constexpr std::string_view prefix = "quellform-";
constexpr std::string_view suffix = ".png";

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

picture_file take_next_picture_name(const std::string& directory) {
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
  return take_picture_name_from(directory, highest + 1);
}

picture_file take_picture_name_from(const std::string& directory, long long first) {
  picture_file file;
  // NOTE: O_EXCL makes the look and the creation one step as far as the file system goes; a name
  // taken in between only moves this picture on to the next number.
  for (long long n = first; n < first + 10000; ++n) {
    file.path = directory + "/" + picture_name(n);
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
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

std::string write_picture(const std::string& path, int width, int height,
                          const std::uint8_t* pixels, std::span<const output::png_text> texts) {
  // NOTE: GL's rows come from the bottom of the picture, a PNG's from the top.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(std::max(width, 0)) *
                                static_cast<std::size_t>(std::max(height, 0)) * 3);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* from = pixels + static_cast<std::size_t>(height - 1 - row) * width * 4;
    std::uint8_t* to = rgb.data() + static_cast<std::size_t>(row) * width * 3;
    for (int col = 0; col < width; ++col) {
      to[3 * col] = from[4 * col];
      to[3 * col + 1] = from[4 * col + 1];
      to[3 * col + 2] = from[4 * col + 2];
    }
  }
  std::string error = output::write_png(path, rgb, width, height, 3, texts);
  if (!error.empty()) {
    ::unlink(path.c_str());
  }
  return error;
}

}  // namespace qf
