// Text chunks in PNG files: written after the header with their CRCs, read back by ImageMagick
// (an independent reader that checks every chunk's CRC) and by text_chunks(), the pixels as
// without them; what PNG does not allow is refused before anything is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/png.h"
#include "tests/support/scratch_directory.h"

namespace {

using qf::output::png_text;
using PngText = ScratchDirectory;

std::vector<std::uint8_t> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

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

TEST_F(PngText, TheTextsGoIntoTheFileAndComeBack) {
  std::vector<std::uint8_t> rgb(3 * 300 * 200);
  for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<std::uint8_t>(k * 7 % 251);
  const std::vector<png_text> texts{{"c3", "0.29999999999999999"}, {"c5", "-0.1"},
                                    {"commands", "540"},          {"failed", "7"},
                                    {"t", "0.213200000000002"},    {"flow", "area-keeping"}};
  ASSERT_EQ(qf::output::write_png(at("plain.png"), rgb, 300, 200, 3), "");
  ASSERT_EQ(qf::output::write_png(at("text.png"), rgb, 300, 200, 3, texts), "");

  const std::vector<png_text> back = qf::output::text_chunks(bytes_of(at("text.png")));
  ASSERT_EQ(back.size(), texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    EXPECT_EQ(back[k].keyword, texts[k].keyword) << k;
    EXPECT_EQ(back[k].text, texts[k].text) << k;
  }
  EXPECT_TRUE(qf::output::text_chunks(bytes_of(at("plain.png"))).empty());
  // ImageMagick reads the file without a complaint (a wrong CRC is one) and finds every chunk.
  const std::string said = output_of("identify -verbose '" + at("text.png") + "' 2>&1");
  EXPECT_EQ(said.find("CRC"), std::string::npos) << said;
  for (const png_text& t : texts) {
    EXPECT_NE(said.find(t.keyword + ": " + t.text), std::string::npos) << t.keyword << "\n" << said;
  }
  // The pixels are those of the file without the chunks.
  EXPECT_EQ(output_of("compare -metric AE '" + at("plain.png") + "' '" + at("text.png") +
                      "' null: 2>&1"),
            "0");
}

TEST_F(PngText, WhatPngDoesNotAllowIsRefusedAndNothingWritten) {
  const std::vector<std::uint8_t> rgb(3);
  const struct {
    const char* name;
    png_text text;
  } refused[] = {{"empty keyword", {"", "x"}},
                 {"leading space", {" c3", "x"}},
                 {"two spaces", {"a  b", "x"}},
                 {"80 characters", {std::string(80, 'k'), "x"}},
                 {"a control character", {"c\n3", "x"}},
                 {"NUL in the text", {"c3", std::string("0.3\0x", 5)}},
                 {"not ASCII", {"c3", "0.3\xc2\xb5"}}};
  for (const auto& r : refused) {
    const std::vector<png_text> one{r.text};
    const std::string error = qf::output::write_png(at("p.png"), rgb, 1, 1, 3, one);
    EXPECT_TRUE(error.starts_with("cannot write '")) << r.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << r.name;
    EXPECT_TRUE(entries().empty()) << r.name;
  }
  std::vector<std::uint8_t> not_png{0x89, 'Q', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(qf::output::text_chunks(not_png).empty());
}

}  // namespace
