// output/png.h for the browser: the picture is encoded by the page (a canvas's PNG) and offered
// as a download named after the last part of `path`. The name itself was taken in the page's
// in-memory file system, so the numbers of one visit go up as in a directory.
#include <emscripten.h>

#include <cstdint>
#include <span>
#include <string>

#include "output/png.h"

namespace {

EM_JS(int, download_png, (const char* name, const std::uint8_t* pixels, int width, int height,
                          int channels), {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const c = canvas.getContext("2d");
  const image = c.createImageData(width, height);
  const from = HEAPU8.subarray(pixels, pixels + width * height * channels);
  for (let k = 0; k < width * height; ++k) {
    image.data[4 * k] = from[channels * k];
    image.data[4 * k + 1] = from[channels * k + 1];
    image.data[4 * k + 2] = from[channels * k + 2];
    image.data[4 * k + 3] = channels == 4 ? from[channels * k + 3] : 255;
  }
  c.putImageData(image, 0, 0);
  const file = UTF8ToString(name);
  const url = canvas.toDataURL("image/png");
  const q = window.quellform || (window.quellform = {});
  q.pictures = (q.pictures || 0) + 1;
  q.last_picture = {name: file, width: width, height: height, bytes: url.length};
  const link = document.createElement("a");
  link.href = url;
  link.download = file;
  document.body.appendChild(link);
  link.click();
  link.remove();
  return 1;
});

}  // namespace

namespace qf::output {

// The text chunks (the state the picture shows) are left out: the canvas's PNG encoder writes
// none. The link rule and the batch have nothing to act on: a download is a new file the
// browser names, complete when it arrives.
std::string write_png(const std::string& path, std::span<const std::uint8_t> pixels, int width,
                      int height, int channels, std::span<const png_text> /*texts*/,
                      link_rule /*rule*/, output_batch* /*batch*/) {
  if (width < 1 || height < 1 || (channels != 3 && channels != 4) ||
      pixels.size() != static_cast<std::size_t>(width) * height * channels) {
    return "cannot save the picture: no pixels";
  }
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  download_png(name.c_str(), pixels.data(), width, height, channels);
  return "";
}

}  // namespace qf::output
