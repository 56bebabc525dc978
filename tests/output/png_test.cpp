// PNG files: every pixel comes back as given, in the right place; failures leave nothing behind.
#include "output/png.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

using Png = ScratchDirectory;

// The pixels of a PNG file as straight RGBA bytes, rows top first (empty when unreadable).
std::vector<std::uint8_t> read_png(const std::string& path, int& width, int& height) {
  // Cairo returns a surface object even when reading fails, so the status decides, not a null
  // check. On failure width and height keep the caller's values, which is why callers set them to
  // 0.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  std::vector<std::uint8_t> rgba;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
      // Rows are stride bytes apart, which may be more than 4 * width. Each pixel is one
      // native-endian word with alpha in the top byte, so shifts find the channels on any byte
      // order.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t a = row[x] >> 24;
        // Cairo stores colours multiplied by alpha; this divides it out, rounding to nearest. With
        // a = 128 a stored 64 gives (16320 + 64) / 128 = 128, and with a = 255 each value comes
        // back unchanged. Alpha 0 has no colour to recover and would divide by zero.
        auto straight = [a](std::uint32_t c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
        rgba.push_back(static_cast<std::uint8_t>(straight((row[x] >> 16) & 255)));
        rgba.push_back(static_cast<std::uint8_t>(straight((row[x] >> 8) & 255)));
        rgba.push_back(static_cast<std::uint8_t>(straight(row[x] & 255)));
        rgba.push_back(static_cast<std::uint8_t>(a));
      }
    }
  }
  // Only after the loop, since data points into the surface; an error surface is released the same
  // way.
  cairo_surface_destroy(surface);
  return rgba;
}

// Names the first byte that differs instead of printing both vectors, which for the large image
// hold 309428 bytes each. In RGBA data index / 4 is the pixel and index % 4 the channel.
testing::AssertionResult same_bytes(const std::vector<std::uint8_t>& actual,
                                    const std::vector<std::uint8_t>& expected) {
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      return testing::AssertionFailure()
             << "byte [" << i << "] = " << int(actual[i]) << " differs from " << int(expected[i]);
    }
  }
  return testing::AssertionSuccess();
}

TEST_F(Png, RgbPixelsComeBackExactlyInPlace) {
  // 3 x 2, every byte different, so a swapped channel, row or column shows.
  const std::vector<std::uint8_t> rgb = {10,  20,  30,  40,  50,  60,  70,  80,  90,
                                         100, 110, 120, 130, 140, 150, 160, 170, 255};
  ASSERT_EQ(qf::output::write_png(at("a.png"), rgb, 3, 2, 3), "");
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t> back = read_png(at("a.png"), width, height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  std::vector<std::uint8_t> expected;
  // read_png gives four bytes a pixel, so the three given ones get an opaque alpha: 10, 20, 30
  // becomes 10, 20, 30, 255.
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  }
  EXPECT_TRUE(same_bytes(back, expected));
  EXPECT_EQ(entries(), std::vector<std::string>{"a.png"});
}

TEST_F(Png, ALargeImageCompressedInBandsComesBackExactly) {
  // 301 rows: cut into bands compressed apart and joined into one stream, with rows that do not
  // divide evenly among the bands; a smooth part (long matches across the band seams) and a
  // part of pseudo-random bytes (literals), so a band joined wrongly or a row lost shows.
  const int width = 257;
  const int height = 301;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Unsigned overflow wraps by definition, and the seed is fixed, so every run compresses
        // the same bytes.
        noise = noise * 1664525u + 1013904223u;
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3 + c;
        // Columns 0 to 127 are the smooth part, whose sums wrap at 256 (up to 127 + 600 + 80 =
        // 807). The noise takes the top byte, because the low bits of such a generator repeat
        // after few steps.
        rgb[i] = x < width / 2 ? static_cast<std::uint8_t>(x + 2 * y + 40 * c)
                               : static_cast<std::uint8_t>(noise >> 24);
      }
    }
  }
  ASSERT_EQ(qf::output::write_png(at("large.png"), rgb, width, height, 3), "");
  int read_width = 0;
  int read_height = 0;
  const std::vector<std::uint8_t> back = read_png(at("large.png"), read_width, read_height);
  EXPECT_EQ(read_width, width);
  EXPECT_EQ(read_height, height);
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  }
  EXPECT_TRUE(same_bytes(back, expected));
}

TEST_F(Png, RgbaKeepsOpaqueAndClearPixels) {
  // One column of three pixels: opaque red, clear, opaque green-blue. The clear one has colour 0
  // because premultiplied storage keeps no colour under alpha 0, so another colour there could not
  // be read back.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 0, 0, 0, 200, 100, 255};
  ASSERT_EQ(qf::output::write_png(at("b.png"), rgba, 1, 3, 4), "");
  int width = 0;
  int height = 0;
  EXPECT_TRUE(same_bytes(read_png(at("b.png"), width, height), rgba));
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 3);
}

TEST_F(Png, ReplacesAnOlderFile) {
  {
    // The inner scope closes the stream, so the old text is on disk before the picture replaces
    // it.
    std::ofstream old(at("c.png"));
    old << "not a picture";
  }
  const std::vector<std::uint8_t> rgb(4 * 4 * 3, 77);
  ASSERT_EQ(qf::output::write_png(at("c.png"), rgb, 4, 4, 3), "");
  int width = 0;
  int height = 0;
  // 64 bytes, four for each of 16 pixels. Had the old text stayed, read_png would give none.
  EXPECT_EQ(read_png(at("c.png"), width, height).size(), 4u * 4 * 4);
  EXPECT_EQ(entries(), std::vector<std::string>{"c.png"});
}

TEST_F(Png, FailuresGiveOneLineAndLeaveNothing) {
  const std::vector<std::uint8_t> rgb(2 * 2 * 3, 5);
  std::filesystem::create_directory(directory / "taken");
  std::filesystem::create_directory(directory / "taken" / "inside");
  struct failing {
    std::string path;
    // How many of the 12 bytes in rgb are passed. A 2 x 2 picture with 3 channels needs all 12, so
    // 11 must be refused, and the message has to name that count.
    std::size_t bytes;
    int channels;
    std::string says;
  };
  for (const failing& f : {failing{at("missing/d.png"), rgb.size(), 3, "No such file"},
                           // A non-empty directory of that name cannot be replaced by the file.
                           failing{at("taken"), rgb.size(), 3, "cannot create"},
                           failing{at("e.png"), rgb.size() - 1, 3, "11 bytes"},
                           failing{at("f.png"), rgb.size(), 2, "2 channels"}}) {
    // The size stays 2 x 2 in every case, so only the path, the byte count or the channel count
    // can cause the failure.
    const std::string message = qf::output::write_png(
        f.path, std::span<const std::uint8_t>(rgb).first(f.bytes), 2, 2, f.channels);
    EXPECT_NE(message.find(f.path), std::string::npos) << message;
    EXPECT_NE(message.find(f.says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  // Checked after all four failures, so a temporary left by one of them would show here. The list
  // holds only the top level, hence the separate look at the inner directory.
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"});
  EXPECT_TRUE(std::filesystem::is_directory(directory / "taken" / "inside"));
}

}  // namespace
