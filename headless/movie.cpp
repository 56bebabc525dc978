#include "headless/movie.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "output/posix.h"

extern char** environ;

namespace qf::headless {

namespace {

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

// Waits for ffmpeg and gives "" when it exited with status 0, otherwise a description.
std::string wait_for_ffmpeg(movie_writer& movie) {
  if (movie.child < 0) {
    return {};
  }
  int status = 0;
  const int wait_error = output::wait_for_child(movie.child, status);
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

// Ends a movie that failed: ffmpeg's own words when it wrote any, else `what`.
std::string fail_movie(movie_writer& movie, const std::string& what) {
  close_fd(movie.frames_fd);
  const std::string ended = wait_for_ffmpeg(movie);
  const std::string said = ffmpeg_messages(movie.messages_fd);
  std::string message = "cannot write the movie '" + movie.file.final_path + "': ";
  if (!said.empty()) {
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
  const int error = output::write_all(fd, data, length);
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

  int frames_pipe[2] = {-1, -1};
  if (::pipe2(frames_pipe, O_CLOEXEC) != 0) {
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
  arguments.push_back("file:" + output::path_to_write(movie.file));
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, frames_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, movie.messages_fd, STDERR_FILENO);
  // ffmpeg starts with no signal blocked and SIGPIPE at its default, whatever this process does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(frames_pipe[0]);
  if (spawned != 0) {
    ::close(frames_pipe[1]);
    errno = spawned;
    return fail_before_start("cannot start ffmpeg");
  }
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
  if (error != 0) {
    return fail_movie(movie, error == EPIPE ? "ffmpeg stopped reading frames"
                                            : std::string("cannot send a frame to ffmpeg: ") +
                                                  std::strerror(error));
  }
  ++movie.frames;
  return {};
}

std::string finish_movie(movie_writer& movie) {
  if (!movie.failure.empty()) {
    return movie.failure;
  }
  if (movie.child < 0) {
    return "cannot finish a movie: none is being written";
  }
  close_fd(movie.frames_fd);
  if (const std::string ended = wait_for_ffmpeg(movie); !ended.empty()) {
    return fail_movie(movie, ended);
  }
  close_fd(movie.messages_fd);
  std::string message = output::commit_temporary(movie.file);
  movie.failure = message;
  return message;
}

void abandon_movie(movie_writer& movie) {
  close_fd(movie.frames_fd);
  if (movie.child >= 0) {
    ::kill(movie.child, SIGTERM);
    wait_for_ffmpeg(movie);
  }
  close_fd(movie.messages_fd);
  output::discard_temporary(movie.file);
}

}  // namespace qf::headless
