// Text chunks in PNG files: put after the header with their CRCs, read back by ImageMagick (an
// independent reader that checks every chunk's CRC) and by text_chunks(), the pixels untouched.
#include "headless/png_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headless/png.h"
#include "tests/headless/headless_files.h"

namespace {

using qf::headless::png_text;
using PngText = ScratchDirectory;

// Raw bytes through stream buffer iterators, so no byte is skipped or translated. A file that
// cannot be opened gives an empty vector.
std::vector<std::uint8_t> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The shell runs the command, so quotes and "2>&1" work in it; callers need the latter because
// ImageMagick's complaints and compare's metric go to stderr. The exit status is dropped, and a
// pipe that fails to open gives "", so a check that some word is absent proves nothing without one
// that expects output.
std::string output_of(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

TEST_F(PngText, TheRunsParametersGoIntoTheFileAndComeBack) {
  std::vector<std::uint8_t> rgb(3 * 4 * 3);
  // The cast wraps: k = 13 gives 260, stored as 4. All 36 bytes still differ, since 20 * k repeats
  // modulo 256 only after 64 steps.
  for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<std::uint8_t>(20 * k);
  ASSERT_EQ(qf::headless::write_png(at("plain.png"), rgb, 4, 3, 3), "");
  const std::vector<png_text> texts =
      qf::headless::run_parameter_texts(0.3, -0.1, 540, 1, 0.213200000000002, true, "1.2.3");
  const std::vector<std::uint8_t> with = qf::headless::with_text_chunks(bytes_of(at("plain.png")), texts);
  // An empty result is how a refusal shows, so stop before writing it out as a file.
  ASSERT_FALSE(with.empty());
  write_bytes(at("text.png"), with);

  // The values, exact, in their order.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"c3", "0.29999999999999999"}, {"c5", "-0.10000000000000001"}, {"commands", "540"},
      {"failed", "1"},    {"t", "0.213200000000002"},   {"flow", "area-keeping"},
      {"Software", "quellform 1.2.3"}};
  const std::vector<png_text> back = qf::headless::text_chunks(with);
  // Fatal on a mismatch, because the loop indexes back by expected's size.
  ASSERT_EQ(back.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(back[k].keyword, expected[k].first) << k;
    EXPECT_EQ(back[k].text, expected[k].second) << k;
  }
  // ImageMagick reads the file without a complaint (a wrong CRC is one) and finds every chunk.
  const std::string said = output_of("identify -verbose '" + at("text.png") + "' 2>&1");
  EXPECT_EQ(said.find("CRC"), std::string::npos) << said;
  for (const auto& [keyword, text] : expected) {
    EXPECT_NE(said.find(keyword + ": " + text), std::string::npos) << keyword << "\n" << said;
  }
  // The pixels are those of the file without the chunks.
  EXPECT_EQ(output_of("compare -metric AE '" + at("plain.png") + "' '" + at("text.png") +
                      "' null: 2>&1"),
            "0");
}

TEST_F(PngText, WhatPngDoesNotAllowIsRefused) {
  std::vector<std::uint8_t> rgb(3);
  ASSERT_EQ(qf::headless::write_png(at("p.png"), rgb, 1, 1, 3), "");
  const std::vector<std::uint8_t> png = bytes_of(at("p.png"));
  // Must come first: were both the file's bytes and the result empty, the equality below would
  // hold for nothing.
  ASSERT_FALSE(qf::headless::with_text_chunks(png, {}).empty());
  EXPECT_EQ(qf::headless::with_text_chunks(png, {}), png) << "no texts: the file as it was";
  // Each entry breaks one rule. PNG keywords have 1 to 79 characters, so 80 is the first length
  // too long. The text with a NUL gives its length, 5, because a plain literal would end at "0.3".
  const struct {
    const char* name;
    png_text text;
  } refused[] = {{"empty keyword", {"", "x"}},
                 {"leading space", {" c3", "x"}},
                 {"two spaces", {"a  b", "x"}},
                 {"80 characters", {std::string(80, 'k'), "x"}},
                 {"a control character", {"c\n3", "x"}},
                 {"NUL in the text", {"c3", std::string("0.3\0x", 5)}}};
  for (const auto& r : refused) {
    const std::vector<png_text> one{r.text};
    EXPECT_TRUE(qf::headless::with_text_chunks(png, one).empty()) << r.name;
  }
  const std::vector<png_text> fine{{"c3", "0.3"}};
  std::vector<std::uint8_t> not_png = png;
  // Byte 1 is the 'P' of the PNG signature; the rest of the file stays valid.
  not_png[1] = 'Q';
  EXPECT_TRUE(qf::headless::with_text_chunks(not_png, fine).empty());
  // The signature takes 8 bytes and the header chunk 25, so 20 bytes end inside the header, just
  // after the width.
  EXPECT_TRUE(qf::headless::with_text_chunks(std::vector<std::uint8_t>(png.begin(), png.begin() + 20), fine).empty());
  EXPECT_TRUE(qf::headless::text_chunks(not_png).empty());
}

}  // namespace
