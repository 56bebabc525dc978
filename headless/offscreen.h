// Drawing without any display: an OpenGL compatibility context made through EGL on Mesa's
// surfaceless platform, drawing into a multisampled framebuffer object. No X server, no window
// system library and no GLUT is involved, so the same fixed-function drawing the window does can
// run on a machine with no display at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qf::headless {

// Samples per pixel of the offscreen colour and depth buffers. The window asks GLUT for a
// multisampled visual, and under Xvfb with Mesa's llvmpipe that visual has 4 samples; drawing
// with the same count makes edges and lines come out as they do on screen.
inline constexpr int offscreen_samples = 4;

// Largest width or height accepted by open_offscreen, in pixels (a bound well under what llvmpipe
// allows, so that a mistyped size fails with a message rather than exhausting memory).
inline constexpr int offscreen_max_side = 8192;

// Opens the offscreen context and makes it current: a compatibility-profile OpenGL context (the
// drawing is fixed-function, immediate mode), with a framebuffer of `width` x `height` pixels
// (1 ... offscreen_max_side each) of 8-bit RGBA colour and a depth buffer, multisampled with
// offscreen_samples. Afterwards that framebuffer is bound for drawing and reading, and the
// viewport covers it. Returns "" on success, otherwise one line saying what could not be had
// (for example no EGL display, no OpenGL API, no framebuffer of that size); the state is then as
// if never opened. An offscreen context already open is closed first.
std::string open_offscreen(int width, int height);

// True between a successful open_offscreen and close_offscreen.
bool offscreen_is_open();

// Width and height in pixels of the open offscreen framebuffer (0 when none is open).
int offscreen_width();
int offscreen_height();

// Resolves the multisampled framebuffer and reads it as 8-bit RGB into `rgb`, which must hold
// exactly 3 * width * height bytes: rows top first (as an image file stores them, the reverse of
// OpenGL's order), each row left to right, 3 bytes per pixel. Waits for the drawing to finish.
// Afterwards the multisampled framebuffer is bound again for drawing and reading. Returns "" or a
// one-line message (nothing open, wrong buffer size, a GL error).
std::string read_pixels_rgb(std::span<std::uint8_t> rgb);

// Releases the framebuffers, the context and the EGL display; harmless when nothing is open.
void close_offscreen();

}  // namespace qf::headless
