// The overlay block with the curvature colour bar under its lines.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/overlay.h"

namespace qf {
namespace {

std::array<int, 3> rgb(std::uint32_t word) {
  return {int((word >> 16) & 255), int((word >> 8) & 255), int(word & 255)};
}

TEST(OverlayImage, TheColourBarRunsOverTheFixedScaleUnderTheLines) {
  const std::vector<std::string> lines{"flowing", "area 8.5451157875747299"};
  const text_block_image plain = overlay_image(lines, nullptr);
  const text_block_image plain_again = render_text_block(lines);
  EXPECT_EQ(plain.pixels, plain_again.pixels) << "without a bar: the text block itself";

  const curvature_scale scale{1.47, -1.7, 5.8};
  const text_block_image with_bar = overlay_image(lines, &scale);
  ASSERT_GT(with_bar.height, plain.height + colour_bar_height);
  ASSERT_GE(with_bar.width, colour_bar_width + 2 * text_block_padding_px);
  // Find the bar: the row under the lines with the most opaque pixels.
  int bar_row = -1;
  for (int row = plain.height - text_block_padding_px; row < with_bar.height && bar_row < 0;
       ++row) {
    int opaque = 0;
    for (int col = 0; col < with_bar.width; ++col) {
      opaque += (with_bar.pixels[std::size_t(row) * with_bar.width + col] >> 24) == 255;
    }
    if (opaque >= colour_bar_width) bar_row = row;
  }
  ASSERT_GE(bar_row, 0) << "no row of the bar";
  auto at = [&](int col) {
    return rgb(
        with_bar.pixels[std::size_t(bar_row) * with_bar.width + text_block_padding_px + col]);
  };
  // u = -2 ... 3 over the bar: violet at the left, blue at 2/5, white at 3/5, red at the right.
  const auto place = [](double u) {
    return static_cast<int>((u + 2) / 5 * colour_bar_width);
  };
  const std::array<int, 3> left = at(0), flat = at(place(0)), round = at(place(1)),
                           right = at(colour_bar_width - 3);
  EXPECT_GT(left[0], 120) << "violet at the low end";
  EXPECT_GT(left[2], left[1] + 100);
  EXPECT_GT(flat[2], flat[0] + 150) << "blue at 0";
  EXPECT_GT(std::min({round[0], round[1], round[2]}), 245) << "white at 1";
  EXPECT_GT(right[0], right[2] + 150) << "red at the high end";
  // The marks of the surface's range across the bar: at u = -1.7 / 1.47 and 5.8 / 1.47 (past
  // the right end, so at it).
  const auto mark = [&](int col) {
    const std::array<int, 3> c = at(col);
    return std::max({c[0], c[1], c[2]}) < 40;
  };
  const int low_mark = static_cast<int>((-1.7 / 1.47 + 2) / 5 * (colour_bar_width - 2) + 0.5);
  EXPECT_TRUE(mark(low_mark)) << low_mark;
  EXPECT_TRUE(mark(colour_bar_width - 2));
  EXPECT_FALSE(mark(place(1))) << "no mark where the range is not";
}

TEST(OverlayImage, ABarAloneAndNothing) {
  const curvature_scale scale{1, 1, 1};
  const text_block_image bar = overlay_image({}, &scale);
  EXPECT_GT(bar.height, colour_bar_height);
  EXPECT_EQ(overlay_image({}, nullptr).width, 0);
}

}  // namespace
}  // namespace qf
