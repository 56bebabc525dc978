// The key p where the picture cannot be written: a full disk, a write cut short, a directory
// that refuses new files. The window says so on standard error and in the overlay, keeps
// running, and leaves no file behind, under the picture's name or any other; the next picture,
// where one can be written, is saved as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/picture_file.h"
#include "app/window_state.h"
#include "headless/offscreen.h"
#include "render/overlay.h"
#include "tests/app/app_fixture.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr int side = 160;

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Pixels of the top left quarter in which two frames differ.
int corner_differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int n = 0;
  for (int row = side / 2; row < side; ++row) {  // rows from the bottom: the upper half
    for (int col = 0; col < side / 2; ++col) {
      const std::size_t k = 4 * (static_cast<std::size_t>(row) * side + col);
      n += (a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2]) ? 1 : 0;
    }
  }
  return n;
}

// Standard error read through a pipe (a file, as gtest's capture uses, would be cut short by the
// file size limit under test as well).
class stderr_reader {
 public:
  stderr_reader() {
    if (::pipe(fds_) == 0) {
      std::fflush(stderr);
      saved_ = ::dup(2);
      ::dup2(fds_[1], 2);
    }
  }
  std::string finish() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    ::close(fds_[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds_[0]);
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

class PictureFailure : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const std::string error = headless::open_offscreen(side, side);
    if (!error.empty()) {
      GTEST_SKIP() << "no offscreen context: " << error;
    }
    char pattern[] = "/tmp/quellform-picture-failure-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch = pattern;
    old_directory = fs::current_path();
    myReshape(side, side);
    display();
  }
  void TearDown() override {
    if (!old_directory.empty()) {
      fs::current_path(old_directory);
    }
    for (const std::function<void()>& undo : undos) {
      undo();
    }
    if (!scratch.empty()) {
      fs::remove_all(scratch);
    }
    // The offscreen context stays open until the process ends (see projection_test.cpp).
  }

  // "p" pressed with `directory` the working directory: the picture must fail with a message
  // naming `reason`, leave the directory as it was, and the window go on.
  void expect_loud_failure(const std::string& directory, const std::string& reason) {
    const std::set<std::string> before = names_in(directory);
    fs::current_path(directory);
    keyboard('p', 0, 0);
    reset_seam_counts();
    testing::internal::CaptureStderr();
    display();
    const std::string said = testing::internal::GetCapturedStderr();
    fs::current_path(old_directory);

    EXPECT_NE(said.find("quellform: cannot"), std::string::npos) << said;
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    EXPECT_EQ(said, "quellform: " + window_note + "\n") << "the overlay's note is the message";
    EXPECT_EQ(note_alert, 1);
    EXPECT_EQ(save_requested, 0);
    EXPECT_GE(redisplay_requests, 1) << "a redraw to show the news";
    EXPECT_EQ(buffer_swaps, 1) << "the frame is shown all the same";
    EXPECT_EQ(names_in(directory), before) << "a file was left behind in " << directory;

    // In the overlay, with the info overlay off: the frame with the note differs at the top
    // left from the same frame once the next key has cleared it.
    display();
    const std::vector<std::uint8_t> with_note = read_shown_frame(side, side);
    keyboard('f', 0, 0);  // flow mode, which the window is in already: it only clears the news
    EXPECT_TRUE(window_note.empty());
    display();
    const std::vector<std::uint8_t> without_note = read_shown_frame(side, side);
    ASSERT_EQ(with_note.size(), without_note.size());
    ASSERT_FALSE(with_note.empty());
    EXPECT_GT(corner_differences(with_note, without_note), 100) << "the note is not shown";

    // Still running, and the next picture where one can be written is saved.
    special(key_up, 0, 0);
    fs::current_path(scratch);
    keyboard('p', 0, 0);
    testing::internal::CaptureStdout();
    display();
    const std::string printed = testing::internal::GetCapturedStdout();
    fs::current_path(old_directory);
    EXPECT_EQ(note_alert, 0) << window_note;
    const std::string saved = scratch + "/" + picture_name(1);
    EXPECT_EQ(printed, saved + "\n");
    EXPECT_GT(fs::file_size(saved), 0u);
    fs::remove(saved);
  }

  std::string scratch;
  fs::path old_directory;
  std::vector<std::function<void()>> undos;
};

TEST_F(PictureFailure, AFullDisk) {
  // A file system of one page, filled to its last byte: the name can still be taken (an empty
  // file costs no block), the picture's bytes cannot be written.
  const std::string mount_point = scratch + "/full";
  fs::create_directory(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  undos.emplace_back([mount_point] { ::umount2(mount_point.c_str(), MNT_DETACH); });
  const std::string filler = mount_point + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const std::vector<char> block(512, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
  expect_loud_failure(mount_point, "No space left on device");
}

TEST_F(PictureFailure, AWriteCutShortByTheFileSizeLimit) {
  // The limit lets the first bytes of the picture through and refuses the rest (EFBIG, the
  // signal SIGXFSZ ignored), as a disk that fills while the picture is written: the partial
  // file must not survive under any name.
  const std::string directory = scratch + "/limited";
  fs::create_directory(directory);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction old_action {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
  undos.emplace_back([old_action] { ::sigaction(SIGXFSZ, &old_action, nullptr); });
  rlimit small = old_limit;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::set<std::string> before = names_in(directory);
  fs::current_path(directory);
  keyboard('p', 0, 0);
  stderr_reader reader;
  display();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const std::string said = reader.finish();
  fs::current_path(old_directory);
  EXPECT_NE(said.find("File too large"), std::string::npos) << said;
  EXPECT_EQ(note_alert, 1);
  EXPECT_EQ(said, "quellform: " + window_note + "\n");
  EXPECT_EQ(names_in(directory), before) << "a partial file was left behind";
  // With the limit lifted, the same directory takes the next picture: the failure held no name.
  fs::current_path(directory);
  keyboard('p', 0, 0);
  testing::internal::CaptureStdout();
  display();
  const std::string printed = testing::internal::GetCapturedStdout();
  fs::current_path(old_directory);
  EXPECT_EQ(printed, directory + "/" + picture_name(1) + "\n") << window_note;
}

TEST_F(PictureFailure, ADirectoryMadeImmutable) {
  // The immutable flag refuses new entries even to root, unlike the permission bits.
  const std::string directory = scratch + "/immutable";
  fs::create_directory(directory);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)) {
    const int error = errno;
    ::close(fd);
    GTEST_SKIP() << "cannot make a directory immutable here: " << std::strerror(error);
  }
  ::close(fd);
  undos.emplace_back([directory] {
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    int f = 0;
    if (dir >= 0 && ::ioctl(dir, FS_IOC_GETFLAGS, &f) == 0) {
      f &= ~FS_IMMUTABLE_FL;
      ::ioctl(dir, FS_IOC_SETFLAGS, &f);
    }
    if (dir >= 0) {
      ::close(dir);
    }
  });
  expect_loud_failure(directory, "Operation not permitted");
}

TEST_F(PictureFailure, ADirectoryOfTheKernelThatTakesNoFiles) {
  // /proc/self is a directory that can be read but takes no new file, whoever asks.
  expect_loud_failure("/proc/self", "cannot create /proc/");
}

TEST_F(PictureFailure, AWindowLargerThanAPictureMayBe) {
  // Refused before anything is allocated or any name taken.
  myReshape(most_picture_side + 1, 300);
  const std::set<std::string> before = names_in(scratch);
  fs::current_path(scratch);
  keyboard('p', 0, 0);
  testing::internal::CaptureStderr();
  display();
  const std::string said = testing::internal::GetCapturedStderr();
  fs::current_path(old_directory);
  EXPECT_NE(said.find("16385 x 300 pixels is larger than a picture may be"), std::string::npos)
      << said;
  EXPECT_EQ(note_alert, 1);
  EXPECT_EQ(names_in(scratch), before);
  myReshape(side, side);
  fs::current_path(scratch);
  keyboard('p', 0, 0);
  testing::internal::CaptureStdout();
  display();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), scratch + "/" + picture_name(1) + "\n");
  fs::current_path(old_directory);
}

}  // namespace
}  // namespace qf
