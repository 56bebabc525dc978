// Text chunks in PNG files: the parameters of the run a picture shows, stored in the file itself
// so that the picture can be made again (PNG's tEXt chunks, keyword and text in Latin-1; here
// both are plain ASCII).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qf::headless {

// One tEXt chunk: a keyword of 1 to 79 printable ASCII characters (no leading, trailing or double
// spaces) and its text, ASCII without NUL.
struct png_text {
  std::string keyword;
  std::string text;
};

// The parameters of a flow as text chunks, in this order: "c3" and "c5" (the starting shape's
// coefficients, exact: full_number's 17 digits), "commands" (flow commands run since the shape
// was chosen, failed ones included), "failed" (of them, those that fell back), "t" (the flow
// time, exact), "flow" ("plain" or "area-keeping") and "Software" ("quellform " and `version`).
std::vector<png_text> run_parameter_texts(double c3, double c5, long long commands,
                                          long long failed, double t, bool area_keeping,
                                          const std::string& version);

// The PNG file `png` (a whole file: signature, IHDR first) with a tEXt chunk for each of `texts`
// put right after its IHDR chunk, each with its CRC. Empty when `png` does not start with the
// signature and an IHDR chunk, or a keyword is not one PNG allows, or a text holds a NUL.
std::vector<std::uint8_t> with_text_chunks(std::span<const std::uint8_t> png,
                                           std::span<const png_text> texts);

// The tEXt chunks of the PNG file `png`, in file order; empty when there are none or the file
// is not a PNG. Their CRCs are not checked.
std::vector<png_text> text_chunks(std::span<const std::uint8_t> png);

}  // namespace qf::headless
