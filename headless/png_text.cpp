/*
 * Builds a run's parameters as keyword and text pairs, inserts such pairs into a finished PNG held
 * in memory, and reads them back. with_text_chunks copies the file up to the end of IHDR, appends
 * the new chunks and then the remaining bytes unchanged, so the image data is never decoded.
 * text_chunks walks the file from chunk to chunk by the stored lengths. Input without the PNG
 * signature gives an empty result rather than a message.
 */
#include "headless/png_text.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "util/number_text.h"

namespace qf::headless {

namespace {

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, then IHDR: length (4), type (4), 13 bytes of header, CRC (4).
constexpr std::size_t ihdr_end = 8 + 4 + 4 + 13 + 4;

// PNG stores integers most significant byte first: 00 00 00 0D reads as 13. The caller must make
// sure that four bytes exist from `at` on.
std::uint32_t read_be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (const int shift : {24, 16, 8, 0}) {
    out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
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

}  // namespace

std::vector<png_text> run_parameter_texts(double c3, double c5, long long commands,
                                          long long failed, double t, bool area_keeping,
                                          const std::string& version) {
  return {{"c3", full_number(c3)},
          {"c5", full_number(c5)},
          {"commands", std::to_string(commands)},
          {"failed", std::to_string(failed)},
          {"t", full_number(t)},
          {"flow", area_keeping ? "area-keeping" : "plain"},
          {"Software", "quellform " + version}};
}

std::vector<std::uint8_t> with_text_chunks(std::span<const std::uint8_t> png,
                                           std::span<const png_text> texts) {
  // The size is tested first so that the reads after it stay in bounds.
  if (png.size() < ihdr_end || !std::equal(signature.begin(), signature.end(), png.begin()) ||
      read_be32(png, 8) != 13 || !std::equal(png.begin() + 12, png.begin() + 16, "IHDR")) {
    return {};
  }
  std::vector<std::uint8_t> out(png.begin(), png.begin() + ihdr_end);
  for (const png_text& entry : texts) {
    if (!allowed_keyword(entry.keyword) || entry.text.find('\0') != std::string::npos) {
      return {};
    }
    // The chunk: length of its data, "tEXt", keyword, NUL, text, CRC-32 of type and data.
    std::vector<std::uint8_t> body{'t', 'E', 'X', 't'};
    body.insert(body.end(), entry.keyword.begin(), entry.keyword.end());
    body.push_back(0);
    body.insert(body.end(), entry.text.begin(), entry.text.end());
    // The stored length counts neither the type nor the CRC: keyword "t" with text "0.5" makes a
    // body of 9 bytes and a length of 5.
    append_be32(out, static_cast<std::uint32_t>(body.size() - 4));
    out.insert(out.end(), body.begin(), body.end());
    append_be32(out, static_cast<std::uint32_t>(
                         crc32(0L, body.data(), static_cast<uInt>(body.size()))));
  }
  out.insert(out.end(), png.begin() + ihdr_end, png.end());
  return out;
}

std::vector<png_text> text_chunks(std::span<const std::uint8_t> png) {
  std::vector<png_text> found;
  if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin())) {
    return found;
  }
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::size_t length = read_be32(png, at);
    // Compared by subtraction, which cannot wrap because the loop condition guarantees the 12
    // bytes of length, type and CRC. A chunk claiming more than remains ends the walk, and what
    // was found so far is kept.
    if (length > png.size() - at - 12) {
      break;
    }
    const auto type = png.subspan(at + 4, 4);
    if (std::equal(type.begin(), type.end(), "tEXt")) {
      const auto data = png.subspan(at + 8, length);
      const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
      // A tEXt chunk without a NUL between keyword and text is skipped.
      if (nul != data.end()) {
        found.push_back({std::string(data.begin(), nul), std::string(nul + 1, data.end())});
      }
    }
    at += 12 + length;
  }
  return found;
}

}  // namespace qf::headless
