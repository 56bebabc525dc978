// Movies made by piping raw RGB frames into the ffmpeg program found on PATH. Frames go straight
// down the pipe as they come, so the memory used does not grow with the length of the movie.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "output/temporary_file.h"

namespace qf::headless {

// The kinds of movie file, chosen by the file name's extension (compared ignoring case).
enum class movie_format {
  mp4,   // ".mp4": H.264 (libx264), 4:2:0 chroma, so width and height must be even
  webm,  // ".webm": VP9 (libvpx-vp9), 4:2:0 chroma, so width and height must be even
  gif,   // ".gif": one palette made for the whole movie, looping
};

// The format for `path` by its extension, or nullopt for any other extension (or none).
std::optional<movie_format> movie_format_for(const std::string& path);

// "" when a movie of `width` x `height` pixels (each at least 1) at `fps` frames per second
// (1 ... 240) can be written to `path` in the format its extension names; otherwise a one-line
// message saying what is wrong (unknown extension, odd size for 4:2:0, bad rate). Looks at no file.
std::string check_movie_request(const std::string& path, int width, int height, int fps);

// "" when a program named ffmpeg is found on PATH (an executable regular file in one of its
// directories; an empty entry means the current directory), otherwise a one-line message. Meant
// to be asked before any work starts.
std::string check_ffmpeg_on_path();

// Seconds ffmpeg may go without taking any of a frame that is waiting for it, or without ending
// once its input has closed, before the movie fails and ffmpeg is killed: an ffmpeg that stopped
// reading (its output a pipe nobody reads, a hung encoder) must not hold the run for ever. Long
// enough for any encoder's pause; starts at 600.
extern int ffmpeg_stall_seconds;

// One movie being written. Made by start_movie, ended by finish_movie or abandon_movie (the
// destructor abandons a movie that was neither finished nor abandoned).
struct movie_writer {
  movie_writer() = default;
  movie_writer(const movie_writer&) = delete;
  movie_writer& operator=(const movie_writer&) = delete;
  ~movie_writer();

  output::temporary_file file;  // the temporary ffmpeg writes, renamed to the final name at the end
  pid_t child = -1;             // ffmpeg's process id while it runs, otherwise -1
  int frames_fd = -1;           // write end of the pipe into ffmpeg's standard input, or -1
  int messages_fd = -1;         // an unlinked file holding ffmpeg's standard error, or -1
  int width = 0;                // pixels of every frame
  int height = 0;               // pixels of every frame
  long long frames = 0;         // frames written so far
  std::string failure;          // the first failure, "" while all is well
};

// Checks the request (check_movie_request), creates the temporary beside `path` and starts
// ffmpeg reading frames of `width` x `height` at `fps` from a pipe. ffmpeg is started by name
// from PATH with an argument vector, never through a shell, so the file name is taken as it is.
// ffmpeg is killed when this process ends, however it ends (the parent-death signal), so it never
// outlives a run that was killed. A `path` that is a named pipe is opened here, without waiting:
// one that no process reads is refused. Returns "" or a one-line message (then nothing runs and
// nothing is left behind).
std::string start_movie(movie_writer& movie, const std::string& path, int width, int height,
                        int fps);

// Sends one frame: `rgb` holds exactly 3 * width * height bytes, rows top first, 3 bytes per
// pixel. Returns "" or a one-line message. When ffmpeg has stopped reading (it failed, or was
// killed), the message is ffmpeg's own from its standard error, the movie is abandoned (nothing
// under the final name, temporary removed) and every later call returns the same message. The
// process is never ended by SIGPIPE.
std::string add_movie_frame(movie_writer& movie, std::span<const std::uint8_t> rgb);

// Ends the input, waits for ffmpeg (at most ffmpeg_stall_seconds, then it is killed) and, when it
// succeeded and wrote a file that is not empty, renames the temporary to the final name. Returns
// "" or a one-line message (ffmpeg's own when it failed); on failure nothing appears under the
// final name and the temporary is removed.
// With `staged`, the complete temporary is handed over to it instead of being renamed: the caller
// renames it (with the run's other final outputs) or removes it.
std::string finish_movie(movie_writer& movie, output::temporary_file* staged = nullptr);

// Stops ffmpeg (SIGTERM to that child, then waits for it, SIGKILL after 5 s) and removes the
// temporary; nothing appears under the final name. Harmless when no movie is running.
void abandon_movie(movie_writer& movie);

}  // namespace qf::headless
