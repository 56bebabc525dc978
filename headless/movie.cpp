#include "headless/movie.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "output/posix.h"

namespace qf::headless {

int ffmpeg_stall_seconds = 600;

namespace {

// The stall limit in milliseconds, for poll().
int stall_milliseconds() {
  return ffmpeg_stall_seconds > 2'000'000 ? 2'000'000'000
                                          : std::max(1, ffmpeg_stall_seconds) * 1000;
}

std::string lower_extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return {};
  }
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The arguments after the raw-video input that make the file of each format.
std::vector<std::string> encoder_arguments(movie_format format) {
  switch (format) {
    case movie_format::mp4:
      // faststart puts the index first, so a browser can start playing before the end arrives.
      return {"-c:v", "libx264",   "-pix_fmt",   "yuv420p", "-crf",
              "20",   "-movflags", "+faststart", "-f",      "mp4"};
    case movie_format::webm:
      // Constant quality (-b:v 0 with -crf); "good" at speed 4 is several times faster than the
      // default with little loss for smooth pictures like these.
      return {"-c:v",      "libvpx-vp9", "-pix_fmt",  "yuv420p", "-crf",    "32", "-b:v", "0",
              "-deadline", "good",       "-cpu-used", "4",       "-row-mt", "1",  "-f",   "webm"};
    case movie_format::gif:
      // NOTE: a GIF holds at most 256 colours. One palette is chosen from all frames
      // (palettegen) and every frame mapped onto it (paletteuse); the split filter feeds the
      // frames to both in one pass, so they are never stored as files.
      return {"-filter_complex", "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse", "-f", "gif"};
  }
  return {};
}

// The last lines ffmpeg wrote to its standard error, joined into one line ("" when none).
std::string ffmpeg_messages(int fd) {
  if (fd < 0) {
    return {};
  }
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end <= 0) {
    return {};
  }
  const off_t start = std::max<off_t>(0, end - 4096);
  std::string text(static_cast<std::size_t>(end - start), '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), start);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t stop = text.find_first_of("\r\n", begin);
    if (stop == std::string::npos) {
      stop = text.size();
    }
    std::string line = text.substr(begin, stop - begin);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
      line.pop_back();
    }
    if (!line.empty()) {
      lines.push_back(line);
    }
    begin = stop + 1;
  }
  const std::size_t keep = std::min<std::size_t>(lines.size(), 3);
  std::string joined;
  for (std::size_t k = lines.size() - keep; k < lines.size(); ++k) {
    joined += (joined.empty() ? "" : "; ") + lines[k];
  }
  return joined;
}

// Waits for ffmpeg, at most `limit_ms` milliseconds before it is killed (then `timed_out`, when
// given, is set), and gives "" when it exited with status 0, otherwise a description.
std::string wait_for_ffmpeg(movie_writer& movie, int limit_ms = stall_milliseconds(),
                            bool* timed_out = nullptr) {
  if (movie.child < 0) {
    return {};
  }
  int status = 0;
  // NOTE: an ffmpeg that never ends (a hung encoder, an output pipe nobody reads) is given the
  // stall limit and then killed, so that waiting for it cannot hold the run for ever.
  int waited = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(movie.child, &status, WNOHANG)) == 0 || (ended < 0 && errno == EINTR)) {
    if (ended == 0 && waited >= limit_ms) {
      ::kill(movie.child, SIGKILL);
      output::wait_for_child(movie.child, status);
      movie.child = -1;
      if (timed_out != nullptr) {
        *timed_out = true;
      }
      return "ffmpeg did not end within " + std::to_string(limit_ms / 1000) + " s and was stopped";
    }
    if (ended == 0) {
      ::usleep(10'000);
      waited += 10;
    }
  }
  const int wait_error = ended < 0 ? errno : 0;
  movie.child = -1;
  if (wait_error != 0) {
    return std::string("cannot learn how ffmpeg ended: ") + std::strerror(wait_error);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return {};
  }
  return WIFEXITED(status) ? "ffmpeg ended with status " + std::to_string(WEXITSTATUS(status))
                           : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Ends a movie that failed: ffmpeg's own words when it wrote any, else how it ended, else `what`;
// with `stopped_by_us` (ffmpeg was killed for the reason `what`), `what` before how it ended.
std::string fail_movie(movie_writer& movie, const std::string& what, bool stopped_by_us = false) {
  close_fd(movie.frames_fd);
  const std::string ended = wait_for_ffmpeg(movie);
  const std::string said = ffmpeg_messages(movie.messages_fd);
  std::string message = "cannot write the movie '" + movie.file.final_path + "': ";
  if (stopped_by_us) {
    message += what + (said.empty() ? "" : " (ffmpeg: " + said + ")");
  } else if (!said.empty()) {
    message += "ffmpeg: " + said;
  } else if (!ended.empty()) {
    message += ended;
  } else {
    message += what;
  }
  close_fd(movie.messages_fd);
  output::discard_temporary(movie.file);
  movie.failure = message;
  return message;
}

// Starts ffmpeg by name from PATH with `argv`: its standard input `frames`, its standard output
// /dev/null, its standard error `messages`, and `output` (unless -1) as descriptor 3; no signal
// blocked, SIGPIPE at its default, and SIGKILL when this process ends. Returns the child's pid,
// or minus the errno of what failed (the exec's own, passed back through a pipe).
pid_t spawn_ffmpeg(std::vector<char*>& argv, int frames, int messages, int output) {
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return -errno;
  }
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return -error;
  }
  if (child == 0) {
    // Only calls that are safe between fork and exec from here on.
    // NOTE: the parent-death signal goes with the thread that forked; the movie is started and
    // kept by the thread that runs the flow, which lives as long as the run.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
      ::_exit(127);  // the parent is already gone
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(frames, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(messages, STDERR_FILENO);
    // After the three above, whose sources (all above 2) it may overwrite once they are copied.
    if (output > 3) {
      ::dup2(output, 3);
    } else if (output == 3) {
      ::fcntl(3, F_SETFD, 0);  // dup2 would have cleared close-on-exec; keep it open likewise
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp("ffmpeg", argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t sent = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  const int got = output::read_all(report[0], &error, sizeof error);
  ::close(report[0]);
  if (got == 0) {
    int status = 0;
    output::wait_for_child(child, status);
    return -error;
  }
  return child;
}

// Writes all of `data` to the pipe with SIGPIPE held back, so that a reader that has gone away
// shows as EPIPE here instead of ending the whole process. Returns 0 or an errno.
int write_without_sigpipe(int fd, const std::uint8_t* data, std::size_t length) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  // The pipe is non-blocking: a frame goes as far as ffmpeg takes it, and then the writer waits
  // for room, at most the stall limit at a time.
  int error = 0;
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      break;
    }
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, stall_milliseconds());
    if (ready == 0) {
      error = ETIMEDOUT;
      break;
    }
    if (ready < 0 && errno != EINTR) {
      error = errno;
      break;
    }
  }
  // NOTE: the failed write raised SIGPIPE for this thread; take it while it is still blocked,
  // or it would be delivered (and end the process) the moment the old mask comes back.
  if (error == EPIPE && !already_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

}  // namespace

std::optional<movie_format> movie_format_for(const std::string& path) {
  const std::string extension = lower_extension(path);
  if (extension == ".mp4") {
    return movie_format::mp4;
  }
  if (extension == ".webm") {
    return movie_format::webm;
  }
  if (extension == ".gif") {
    return movie_format::gif;
  }
  return std::nullopt;
}

std::string check_movie_request(const std::string& path, int width, int height, int fps) {
  const std::optional<movie_format> format = movie_format_for(path);
  if (!format) {
    return "cannot write the movie '" + path +
           "': its name must end in .mp4 (H.264), .webm (VP9) or .gif";
  }
  if (width < 1 || height < 1) {
    return "cannot write the movie '" + path + "': a size of " + std::to_string(width) + "x" +
           std::to_string(height) + " pixels has no picture";
  }
  if (*format != movie_format::gif && (width % 2 != 0 || height % 2 != 0)) {
    return "cannot write the movie '" + path +
           "': " + (*format == movie_format::mp4 ? "H.264" : "VP9") +
           " with 4:2:0 colour needs an even width and height, not " + std::to_string(width) + "x" +
           std::to_string(height);
  }
  if (fps < 1 || fps > 240) {
    return "cannot write the movie '" + path + "': a rate of " + std::to_string(fps) +
           " frames per second is outside 1 ... 240";
  }
  return {};
}

std::string check_ffmpeg_on_path() {
  const char* variable = std::getenv("PATH");
  // With PATH unset, posix_spawnp searches the system's default directories.
  const std::string path = variable != nullptr ? variable : "/bin:/usr/bin";
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t stop = path.find(':', begin);
    if (stop == std::string::npos) {
      stop = path.size();
    }
    const std::string directory = stop > begin ? path.substr(begin, stop - begin) : ".";
    const std::string candidate = directory + "/ffmpeg";
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return {};
    }
    begin = stop + 1;
  }
  return "cannot make movies: the program ffmpeg is not on PATH (Debian package ffmpeg)";
}

movie_writer::~movie_writer() {
  abandon_movie(*this);
}

std::string start_movie(movie_writer& movie, const std::string& path, int width, int height,
                        int fps) {
  abandon_movie(movie);
  movie.failure.clear();
  movie.frames = 0;
  if (std::string message = check_movie_request(path, width, height, fps); !message.empty()) {
    return message;
  }
  if (std::string message = output::create_temporary_beside(path, movie.file); !message.empty()) {
    return message;
  }
  const auto fail_before_start = [&](const std::string& what) {
    std::string message =
        "cannot write the movie '" + path + "': " + what + ": " + std::strerror(errno);
    close_fd(movie.messages_fd);
    output::discard_temporary(movie.file);
    return message;
  };

  // ffmpeg's standard error goes to a file that has no name from the start, so a run that is
  // killed leaves nothing behind, and a talkative ffmpeg can never block on a full pipe.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/ffmpeg-log.XXXXXX";
  std::vector<char> log_name(pattern.begin(), pattern.end());
  log_name.push_back('\0');
  movie.messages_fd = ::mkostemp(log_name.data(), O_CLOEXEC);
  if (movie.messages_fd < 0) {
    return fail_before_start("cannot create a file for ffmpeg's messages");
  }
  ::unlink(log_name.data());

  // A named pipe is opened here without waiting, and handed to ffmpeg open: one that no process
  // reads fails now (ENXIO), where ffmpeg's own open would wait for a reader for ever.
  int output_fd = -1;
  struct stat output_info {};
  if (movie.file.in_place && ::stat(path.c_str(), &output_info) == 0 &&
      S_ISFIFO(output_info.st_mode)) {
    output_fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (output_fd < 0) {
      if (errno == ENXIO) {
        close_fd(movie.messages_fd);
        output::discard_temporary(movie.file);
        return "cannot write the movie '" + path + "': no process reads the named pipe";
      }
      return fail_before_start("cannot open the named pipe");
    }
    ::fcntl(output_fd, F_SETFL, ::fcntl(output_fd, F_GETFL) & ~O_NONBLOCK);
  }

  int frames_pipe[2] = {-1, -1};
  if (::pipe2(frames_pipe, O_CLOEXEC) != 0) {
    close_fd(output_fd);
    return fail_before_start("cannot make a pipe to ffmpeg");
  }

  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // NOTE: "file:" makes ffmpeg take the rest as a plain file name: without it, a name with a
  // colon would be read as a protocol and a name starting with '-' as an option.
  // NOTE: -xerror, because without it ffmpeg reports an output it could not finish (a full
  // disk met while writing the trailer) with its messages but exit status 0, and a truncated
  // movie would be renamed into place as if it were whole.
  std::vector<std::string> arguments = {
      "ffmpeg",     "-hide_banner",      "-nostdin", "-xerror", "-loglevel",   "error",
      "-f",         "rawvideo",          "-pix_fmt", "rgb24",   "-video_size", size,
      "-framerate", std::to_string(fps), "-i",       "pipe:0"};
  for (std::string& argument : encoder_arguments(*movie_format_for(path))) {
    arguments.push_back(std::move(argument));
  }
  arguments.push_back("-y");
  // The named pipe already open comes as descriptor 3.
  arguments.push_back(output_fd >= 0 ? "pipe:3" : "file:" + output::path_to_write(movie.file));
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  const pid_t child = spawn_ffmpeg(argv, frames_pipe[0], movie.messages_fd, output_fd);
  const int spawn_error = child < 0 ? static_cast<int>(-child) : 0;
  ::close(frames_pipe[0]);
  close_fd(output_fd);
  if (child < 0) {
    ::close(frames_pipe[1]);
    errno = spawn_error;
    return fail_before_start("cannot start ffmpeg");
  }
  // Writes that wait for ffmpeg wait in poll(), where the stall limit can end them.
  ::fcntl(frames_pipe[1], F_SETFL, ::fcntl(frames_pipe[1], F_GETFL) | O_NONBLOCK);
  movie.child = child;
  movie.frames_fd = frames_pipe[1];
  movie.width = width;
  movie.height = height;
  return {};
}

std::string add_movie_frame(movie_writer& movie, std::span<const std::uint8_t> rgb) {
  if (!movie.failure.empty()) {
    return movie.failure;
  }
  if (movie.frames_fd < 0) {
    return "cannot add a frame: no movie is being written";
  }
  const std::size_t expected =
      static_cast<std::size_t>(movie.width) * static_cast<std::size_t>(movie.height) * 3;
  if (rgb.size() != expected) {
    return "cannot add a frame to '" + movie.file.final_path + "': " + std::to_string(rgb.size()) +
           " bytes given for a frame of " + std::to_string(expected);
  }
  const int error = write_without_sigpipe(movie.frames_fd, rgb.data(), rgb.size());
  if (error == ETIMEDOUT) {
    // It may never read again: stopped now, its own words (if any) kept for the message.
    ::kill(movie.child, SIGKILL);
    return fail_movie(
        movie,
        "ffmpeg took no frame for " + std::to_string(ffmpeg_stall_seconds) + " s and was stopped",
        true);
  }
  if (error != 0) {
    return fail_movie(movie, error == EPIPE ? "ffmpeg stopped reading frames"
                                            : std::string("cannot send a frame to ffmpeg: ") +
                                                  std::strerror(error));
  }
  ++movie.frames;
  return {};
}

std::string finish_movie(movie_writer& movie, output::temporary_file* staged) {
  if (!movie.failure.empty()) {
    return movie.failure;
  }
  if (movie.child < 0) {
    return "cannot finish a movie: none is being written";
  }
  close_fd(movie.frames_fd);
  bool timed_out = false;
  if (const std::string ended = wait_for_ffmpeg(movie, stall_milliseconds(), &timed_out);
      !ended.empty()) {
    return fail_movie(movie, ended, timed_out);
  }
  // NOTE: ffmpeg can end with status 0 and no movie (a stand-in of that name, an output it
  // never opened): a file of no bytes is no movie, and is not renamed into place as one.
  if (!movie.file.in_place) {
    struct stat written {};
    if (::stat(movie.file.temporary.c_str(), &written) != 0 || written.st_size == 0) {
      return fail_movie(movie, "ffmpeg ended without writing the movie");
    }
  }
  close_fd(movie.messages_fd);
  if (staged != nullptr) {
    *staged = std::move(movie.file);
    movie.file = {};
    return {};
  }
  std::string message = output::commit_temporary(movie.file);
  movie.failure = message;
  return message;
}

void abandon_movie(movie_writer& movie) {
  close_fd(movie.frames_fd);
  if (movie.child >= 0) {
    // A few seconds to end on SIGTERM; one that holds out is killed.
    constexpr int grace_ms = 5000;
    ::kill(movie.child, SIGTERM);
    wait_for_ffmpeg(movie, grace_ms);
  }
  close_fd(movie.messages_fd);
  output::discard_temporary(movie.file);
}

}  // namespace qf::headless
