#include "output/png.h"

#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "output/file.h"

namespace qf::output {

namespace {

// NOTE: the encoding is chosen for series of animation frames, where it is paid once a frame.
// The surface pictures are smooth shading over a flat background: the row above predicts a row
// well (PNG's "up" filter), and deflate at level 4 then gives files about an eighth larger than
// level 6 with every filter tried per row, in about a third of the time (measured on 800x800
// pictures of the surface; see bench/output). The rows are further cut into bands compressed
// side by side: each band's deflate stream ends with a full flush (byte aligned, no reference
// back into the band before), so the bands joined are one valid zlib stream, as a single
// compressor would have written had it reset its window at each band.
constexpr int compression_level = 4;
constexpr unsigned char up_filter = 2;
// Bands of fewer rows than this are not worth a thread.
constexpr int rows_per_band_at_least = 64;
constexpr int bands_at_most = 4;

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value >> 24));
  out.push_back(static_cast<unsigned char>(value >> 16));
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}

// Appends one chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<unsigned char>& out, const char (&type)[5], const unsigned char* data,
               std::size_t length) {
  put_u32(out, static_cast<std::uint32_t>(length));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (length > 0) {
    out.insert(out.end(), data, data + length);
  }
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(length + 4));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

// One band of rows [first, last): its filtered bytes deflated (raw, no zlib header), and their
// Adler-32 for the stream's trailer.
// One band of rows [first, last): its filtered bytes, deflated (raw, no zlib header), and their
// Adler-32 for the stream's trailer. Both buffers are sized by the calling thread before the band
// is compressed (see compress_band).
struct band {
  int first = 0;
  int last = 0;
  std::vector<unsigned char> filtered;
  std::vector<unsigned char> deflated;
  std::size_t deflated_length = 0;
  uLong adler = 1;
  bool failed = false;
};

// zlib's working memory (some 256 KiB a stream) straight from the kernel and back. A helper thread
// that called malloc would get an arena of its own, which keeps its freed memory for the life of
// the process: a long-running program that saves many pictures would grow by that much per
// helper. With every buffer sized by the caller and zlib's memory mapped, the helpers allocate
// nothing from the heap.
constexpr std::size_t mapping_header = 16;  // keeps the block 16-byte aligned

voidpf map_memory(voidpf /*opaque*/, uInt items, uInt size) {
  const std::size_t length = static_cast<std::size_t>(items) * size + mapping_header;
  void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    return Z_NULL;
  }
  std::memcpy(block, &length, sizeof length);
  return static_cast<unsigned char*>(block) + mapping_header;
}

void unmap_memory(voidpf /*opaque*/, voidpf address) {
  void* block = static_cast<unsigned char*>(address) - mapping_header;
  std::size_t length = 0;
  std::memcpy(&length, block, sizeof length);
  ::munmap(block, length);
}

// Filters and deflates band `b`, whose buffers the caller has sized: filtered to its rows'
// filtered bytes, deflated to compressBound of that plus room for the final flush.
void compress_band(const std::uint8_t* pixels, std::size_t row_bytes, bool final_band, band& b) {
  // Filter: each row becomes its filter type and the differences from the row above (the row
  // above the first is zero).
  unsigned char* out = b.filtered.data();
  for (int y = b.first; y < b.last; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * row_bytes;
    *out++ = up_filter;
    if (y == 0) {
      std::memcpy(out, row, row_bytes);
    } else {
      const std::uint8_t* above = row - row_bytes;
      for (std::size_t i = 0; i < row_bytes; ++i) {
        out[i] = static_cast<unsigned char>(row[i] - above[i]);
      }
    }
    out += row_bytes;
  }
  b.adler = adler32(1L, b.filtered.data(), static_cast<uInt>(b.filtered.size()));

  z_stream stream{};
  stream.zalloc = map_memory;
  stream.zfree = unmap_memory;
  if (deflateInit2(&stream, compression_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    b.failed = true;
    return;
  }
  stream.next_in = b.filtered.data();
  stream.avail_in = static_cast<uInt>(b.filtered.size());
  stream.next_out = b.deflated.data();
  stream.avail_out = static_cast<uInt>(b.deflated.size());
  const int result = deflate(&stream, final_band ? Z_FINISH : Z_FULL_FLUSH);
  const bool complete = final_band ? result == Z_STREAM_END
                                   : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
  b.deflated_length = b.deflated.size() - stream.avail_out;
  deflateEnd(&stream);
  b.failed = !complete;
}

// A keyword PNG allows: 1 to 79 printable Latin-1 characters (here: ASCII 32 ... 126), no
// leading or trailing space, no two spaces in a row.
bool allowed_keyword(const std::string& k) {
  if (k.empty() || k.size() > 79 || k.front() == ' ' || k.back() == ' ' ||
      k.find("  ") != std::string::npos) {
    return false;
  }
  return std::all_of(k.begin(), k.end(), [](char c) { return c >= 32 && c <= 126; });
}

// Why `texts` cannot be stored, or "".
std::string refused_text(std::span<const png_text> texts) {
  for (const png_text& t : texts) {
    if (!allowed_keyword(t.keyword)) {
      // NOTE: not echoed: a keyword PNG refuses may hold a line end or a control character.
      return "a text chunk's keyword is not one PNG allows (1 to 79 printable ASCII characters)";
    }
    if (!std::all_of(t.text.begin(), t.text.end(),
                     [](char c) { return c != 0 && static_cast<unsigned char>(c) < 128; })) {
      return "the text of \"" + t.keyword + "\" is not plain ASCII without NUL";
    }
  }
  return {};
}

std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// The PNG file of the image, or empty when the compressor failed.
std::vector<unsigned char> encode(const std::uint8_t* pixels, int width, int height, int channels,
                                  std::span<const png_text> texts) {
  const std::size_t row_bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  const int band_count = std::clamp(height / rows_per_band_at_least, 1, bands_at_most);
  std::vector<band> bands(static_cast<std::size_t>(band_count));
  for (int i = 0; i < band_count; ++i) {
    band& b = bands[static_cast<std::size_t>(i)];
    b.first = height * i / band_count;
    b.last = height * (i + 1) / band_count;
    b.filtered.resize(static_cast<std::size_t>(b.last - b.first) * (row_bytes + 1));
    // A full flush ends with an empty stored block of 5 bytes beyond what compressBound allows
    // for a whole zlib stream.
    b.deflated.resize(compressBound(static_cast<uLong>(b.filtered.size())) + 16);
  }
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < bands.size(); ++i) {
      helpers.emplace_back(
          [&, i] { compress_band(pixels, row_bytes, i + 1 == bands.size(), bands[i]); });
    }
    compress_band(pixels, row_bytes, bands.size() == 1, bands[0]);
  }
  std::vector<unsigned char> idat = {0x78, 0x5e};  // deflate, 32 KiB window, "fast" level
  uLong adler = 1;
  for (const band& b : bands) {
    if (b.failed) {
      return {};
    }
    idat.insert(idat.end(), b.deflated.begin(),
                b.deflated.begin() + static_cast<std::ptrdiff_t>(b.deflated_length));
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.filtered.size()));
  }
  put_u32(idat, static_cast<std::uint32_t>(adler));

  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<unsigned char> header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  // 8 bits a sample; colour type 2 (RGB) or 6 (RGBA); deflate; adaptive filtering; no interlace.
  header.insert(header.end(), {8, static_cast<unsigned char>(channels == 4 ? 6 : 2), 0, 0, 0});
  put_chunk(file, "IHDR", header.data(), header.size());
  for (const png_text& t : texts) {
    // tEXt: the keyword, a NUL, the text.
    std::vector<unsigned char> data(t.keyword.begin(), t.keyword.end());
    data.push_back(0);
    data.insert(data.end(), t.text.begin(), t.text.end());
    put_chunk(file, "tEXt", data.data(), data.size());
  }
  put_chunk(file, "IDAT", idat.data(), idat.size());
  put_chunk(file, "IEND", nullptr, 0);
  return file;
}

}  // namespace

std::string write_png(const std::string& path, std::span<const std::uint8_t> pixels, int width,
                      int height, int channels, std::span<const png_text> texts, link_rule rule,
                      output_batch* batch) {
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
  if (std::string refused = refused_text(texts); !refused.empty()) {
    return "cannot write '" + path + "': " + refused;
  }
  const std::vector<unsigned char> encoded = encode(pixels.data(), width, height, channels, texts);
  if (encoded.empty()) {
    return "cannot write '" + path + "': the PNG encoder failed";
  }
  const std::string_view bytes(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  return batch != nullptr ? batch->add(path, bytes, rule)
                          : write_file_atomically(path, bytes, rule);
}

std::vector<png_text> text_chunks(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<png_text> found;
  if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin())) {
    return found;
  }
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::size_t length = get_u32(png, at);
    if (length > png.size() - at - 12) {
      break;
    }
    const auto type = png.subspan(at + 4, 4);
    if (std::equal(type.begin(), type.end(), "tEXt")) {
      const auto data = png.subspan(at + 8, length);
      const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
      if (nul != data.end()) {
        found.push_back({std::string(data.begin(), nul), std::string(nul + 1, data.end())});
      }
    }
    at += 12 + length;
  }
  return found;
}

}  // namespace qf::output
