// output/png.h for the browser: the picture is encoded by the page (a canvas's PNG), given the
// window's text chunks, and offered as a download named after the shape and the flow commands it
// shows (picture_download_name), so that the names say what each picture is and a reload of the
// page does not begin the numbers again.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/flow_record.h"
#include "output/png.h"
#include "solver/metric_state.h"
#include "util/number_text.h"
#include "web/page.h"

namespace {

// PNG's CRC-32 (ISO 3309: the reflected polynomial 0xedb88320, all ones in and out), of a
// chunk's type and data. The desktop takes zlib's crc32; the browser build has no zlib.
std::uint32_t chunk_crc(const std::uint8_t* bytes, std::size_t length) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffU;
  for (std::size_t i = 0; i < length; ++i) {
    c = table[(c ^ bytes[i]) & 0xffU] ^ (c >> 8);
  }
  return c ^ 0xffffffffU;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The tEXt chunks of `texts`, each whole (length, type, keyword, NUL, text, CRC), in their order:
// what the desktop's encoder writes right after the header.
std::vector<std::uint8_t> text_chunk_bytes(std::span<const qf::output::png_text> texts) {
  std::vector<std::uint8_t> out;
  for (const qf::output::png_text& t : texts) {
    put_u32(out, static_cast<std::uint32_t>(t.keyword.size() + 1 + t.text.size()));
    const std::size_t type_at = out.size();
    for (const char c : std::string("tEXt") + t.keyword + '\0' + t.text) {
      out.push_back(static_cast<std::uint8_t>(c));
    }
    put_u32(out, chunk_crc(out.data() + type_at, out.size() - type_at));
  }
  return out;
}

// `chunks` (text_chunk_bytes) go in after the canvas PNG's signature and header (8 + 25 bytes).
// clang-format off
EM_JS(int, download_png, (const char* name, const std::uint8_t* pixels, int width, int height,
                          int channels, const std::uint8_t* chunks, int chunk_length), {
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
  const encoded = atob(canvas.toDataURL("image/png").split(",")[1]);
  const header = 33;
  const png = new Uint8Array(encoded.length + chunk_length);
  for (let k = 0; k < header; ++k) png[k] = encoded.charCodeAt(k);
  png.set(HEAPU8.subarray(chunks, chunks + chunk_length), header);
  for (let k = header; k < encoded.length; ++k) png[k + chunk_length] = encoded.charCodeAt(k);
  const q = window.quellform || (window.quellform = {});
  q.pictures = (q.pictures || 0) + 1;
  q.last_picture = {name: file, width: width, height: height, bytes: png.length};
  const url = URL.createObjectURL(new Blob([png], {type: "image/png"}));
  const link = document.createElement("a");
  link.href = url;
  link.download = file;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has its own copy once it has begun.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  return 1;
});
// clang-format on

}  // namespace

namespace qf {

std::string page_picture_saved;

std::string picture_download_name() {
  std::string name = "quellform-c3_" + screen_number(c3) + "-c5_" + screen_number(c5);
  for (int i = 0; i < n_higher_modes; ++i) {
    const double c = higher_modes[static_cast<std::size_t>(i)];
    if (c != 0) {
      name += "-c" + std::to_string(7 + 2 * i) + "_" + screen_number(c);
    }
  }
  std::string commands = std::to_string(shape_record.commands);
  commands.insert(0, commands.size() < 4 ? 4 - commands.size() : 0, '0');
  return name + "-" + commands + ".png";
}

}  // namespace qf

namespace qf::output {

// The picture under picture_download_name(), not under the name `path` took in the page's
// in-memory directory: page_picture_saved tells the frame loop the name the browser was given.
// The texts are the window's (picture_texts_now: numbers and words, which PNG's tEXt allows). The
// link rule and the batch have nothing to act on: a download is a new file the browser names,
// complete when it arrives.
std::string write_png(const std::string& /*path*/, std::span<const std::uint8_t> pixels, int width,
                      int height, int channels, std::span<const png_text> texts, link_rule /*rule*/,
                      output_batch* /*batch*/) {
  if (width < 1 || height < 1 || (channels != 3 && channels != 4) ||
      pixels.size() != static_cast<std::size_t>(width) * height * channels) {
    return "cannot save the picture: no pixels";
  }
  const std::string name = picture_download_name();
  const std::vector<std::uint8_t> chunks = text_chunk_bytes(texts);
  download_png(name.c_str(), pixels.data(), width, height, channels, chunks.data(),
               static_cast<int>(chunks.size()));
  page_picture_saved = name;
  return "";
}

}  // namespace qf::output
