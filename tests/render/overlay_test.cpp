// The overlay block with the curvature colour bar under its lines.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/overlay.h"

namespace qf {
namespace {

std::array<int, 3> rgb(std::uint32_t word) {
  return {int((word >> 16) & 255), int((word >> 8) & 255), int(word & 255)};
}

TEST(OverlayImage, TheColourBarRunsFromBlueThroughWhiteToRedUnderTheLines) {
  const std::vector<std::string> lines{"flowing", "area 8.5451157875747299"};
  const text_block_image plain = overlay_image(lines, nullptr);
  const text_block_image plain_again = render_text_block(lines);
  EXPECT_EQ(plain.pixels, plain_again.pixels) << "without a bar: the text block itself";

  const curvature_scale scale = scale_for(-1.7, 5.8, 1.47);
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
  const std::array<int, 3> left = at(0), middle = at(colour_bar_width / 2),
                           right = at(colour_bar_width - 1);
  EXPECT_GT(left[2], left[0] + 150) << "blue at the low end";
  EXPECT_GT(right[0], right[2] + 150) << "red at the high end";
  EXPECT_GT(std::min({middle[0], middle[1], middle[2]}), 240) << "white at the mean";
}

TEST(OverlayImage, ABarAloneAndNothing) {
  const curvature_scale scale = scale_for(1, 1, 1);
  const text_block_image bar = overlay_image({}, &scale);
  EXPECT_GT(bar.height, colour_bar_height);
  EXPECT_EQ(overlay_image({}, nullptr).width, 0);
}

}  // namespace
}  // namespace qf
