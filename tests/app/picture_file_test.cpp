// Saved pictures: the next free name, never an overwrite, and the PNG that comes out.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/picture_file.h"

namespace qf {
namespace {

// Runs the picture naming and PNG writing code against real files in a scratch directory that each
// test gets fresh and loses again at its end. Taking a name already creates the file, so the tests
// look at the directory as well as at the returned path and error; an empty error means success.
// Writing is a separate, later step that gets the path, which lets a test change the disk between
// the two.
class PictureFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quellform-pictures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void touch(const std::string& name, const std::string& content = "x") {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call looks at the directory.
    std::ofstream(dir + "/" + name) << content;
  }
  std::string content(const std::string& name) {
    std::ifstream in(dir + "/" + name);
    // The empty braces stand for the end-of-stream iterator. A file that cannot be opened reads as
    // an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Creates the next picture and closes it at once; its name.
  std::string next() {
    picture_file f = take_next_picture_name(dir);
    EXPECT_TRUE(f.error.empty()) << f.error;
    EXPECT_TRUE(std::filesystem::is_regular_file(f.path)) << "the name is taken by a file";
    return std::filesystem::path(f.path).filename().string();
  }

  std::string dir;
};

TEST_F(PictureFile, NamesAndTheirNumbers) {
  EXPECT_EQ(picture_name(1), "quellform-0001.png");
  EXPECT_EQ(picture_name(9999), "quellform-9999.png");
  EXPECT_EQ(picture_name(10000), "quellform-10000.png");
  struct case_ {
    const char* name;
    long long number;
  };
  // Zero means "not a picture name". Digits are padded to four and a longer number has no leading
  // zero, so 12345 counts while 00001 and 1 do not: each number has exactly one spelling.
  for (const case_& c :
       {case_{"quellform-0001.png", 1}, case_{"quellform-0420.png", 420},
        case_{"quellform-12345.png", 12345}, case_{"quellform-1.png", 0},
        case_{"quellform-00001.png", 0}, case_{"quellform-0001.png~", 0},
        case_{"quellform-0001.PNG", 0}, case_{"quellform-00a1.png", 0}, case_{"quellform-.png", 0},
        case_{"Quellform-0001.png", 0}, case_{"quellform--001.png", 0}, case_{"x.png", 0}}) {
    EXPECT_EQ(picture_number(c.name), c.number) << c.name;
  }
}

TEST_F(PictureFile, EachPictureTakesTheNumberAfterTheHighestAndNothingIsOverwritten) {
  EXPECT_EQ(next(), "quellform-0001.png");
  EXPECT_EQ(next(), "quellform-0002.png");
  touch("quellform-0007.png", "seven");
  touch("quellform-0100.png~", "backup");  // not a picture name: no effect
  // Two digits only, so this one does not count either; if it did, the next name would be 0013 and
  // not 0008.
  touch("quellform-12.png", "twelve");
  EXPECT_EQ(next(), "quellform-0008.png");
  std::filesystem::remove(dir + "/quellform-0001.png");
  EXPECT_EQ(next(), "quellform-0009.png") << "a deleted early picture is not replaced";
  EXPECT_EQ(content("quellform-0007.png"), "seven");
  EXPECT_EQ(content("quellform-12.png"), "twelve");
}

TEST_F(PictureFile, ANameTakenAfterTheLookIsSkippedNotOverwritten) {
  // As if another program had saved quellform-0003.png and -0004.png after the directory was
  // read: the creation moves on instead of writing over them, even through a dangling link.
  touch("quellform-0003.png", "theirs");
  // The link's target does not exist, so a plain creating open would follow the link and make
  // "elsewhere"; only an exclusive creation sees the name as taken.
  ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (dir + "/quellform-0004.png").c_str()), 0);
  picture_file f = take_picture_name_from(dir, 3);
  ASSERT_TRUE(f.error.empty()) << f.error;
  EXPECT_EQ(std::filesystem::path(f.path).filename(), "quellform-0005.png");
  EXPECT_EQ(content("quellform-0003.png"), "theirs");
  EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere"));
  // The search begins at the number given, not after the highest: 2 is free, so it is used
  // although 3 to 5 exist.
  EXPECT_EQ(std::filesystem::path(take_picture_name_from(dir, 2).path).filename(),
            "quellform-0002.png");
}

TEST_F(PictureFile, AMissingDirectoryIsAnErrorThatSaysSo) {
  picture_file f = take_next_picture_name(dir + "/missing");
  EXPECT_NE(f.error.find(dir + "/missing"), std::string::npos) << f.error;
  EXPECT_NE(f.error.find("No such file or directory"), std::string::npos) << f.error;
}

TEST_F(PictureFile, ThePngHoldsThePixelsTopRowFirst) {
  // 3 x 2 pixels as glReadPixels gives them: bottom row first, R G B A.
  const int w = 3, h = 2;
  // The second pixel of the top row has alpha 0. Cairo multiplies colours by alpha on loading, so
  // 40, 50, 60 come back only if the PNG was written without that transparency.
  const std::vector<std::uint8_t> gl = {
      255, 0,  0,  255, 0,  255, 0,  255, 0,   0,   255, 255,  // bottom row
      10,  20, 30, 255, 40, 50,  60, 0,   250, 251, 252, 255,  // top row
  };
  picture_file f = take_next_picture_name(dir);
  ASSERT_TRUE(f.error.empty()) << f.error;
  ASSERT_EQ(write_picture(f.path, w, h, gl.data()), "");

  cairo_surface_t* png = cairo_image_surface_create_from_png(f.path.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(png), w);
  ASSERT_EQ(cairo_image_surface_get_height(png), h);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      // Cairo pixels are native 32-bit words with red in bits 16 to 23. Stride counts bytes, so
      // the row offset is added before the cast.
      const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + row * stride)[col];
      // Flips the rows: for row 0, column 1 the index is ((2 - 1 - 0) * 3 + 1) * 4 = 16, where 40,
      // 50, 60 begin.
      const std::uint8_t* expected = &gl[((h - 1 - row) * w + col) * 4];
      EXPECT_EQ((p >> 16) & 0xFF, expected[0]) << "row " << row << " column " << col;
      EXPECT_EQ((p >> 8) & 0xFF, expected[1]) << "row " << row << " column " << col;
      EXPECT_EQ(p & 0xFF, expected[2]) << "row " << row << " column " << col;
    }
  }
  cairo_surface_destroy(png);
}

TEST_F(PictureFile, APictureThatCannotBeWrittenLeavesNoFileBehind) {
  // The directory goes away between taking the name and writing the picture.
  const std::string sub = dir + "/sub";
  std::filesystem::create_directory(sub);
  picture_file f = take_next_picture_name(sub);
  ASSERT_TRUE(f.error.empty()) << f.error;
  // This deletes the file just created along with its directory, so the write has nowhere to put
  // its output.
  std::filesystem::remove_all(sub);
  const std::vector<std::uint8_t> pixels(64 * 64 * 4, 128);
  const std::string error = write_picture(f.path, 64, 64, pixels.data());
  EXPECT_NE(error.find(f.path), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // The message has to stay on one line, even though it joins a path and the system's reason.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(f.path));
}

}  // namespace
}  // namespace qf
