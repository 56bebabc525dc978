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

// Drawing as into a window. A window system's colour buffer is stored top row first, and Mesa
// rasterises into it upside down relative to a framebuffer object, whose first row is the bottom
// one. The four sample positions of a pixel are fixed in memory, so in one of the two they sit
// mirrored top to bottom: every edge or line that covers part of a pixel then covers other
// samples, and lines and silhouettes come out a shade different from the window's (about 2 % of
// the pixels of a turned surface). Drawing the frame with the window's row order makes it agree
// with a screenshot of the window exactly.
//
// begin_window_order_frame binds the multisampled framebuffer with the clip-space origin at the
// upper left (glClipControl), so that what follows is rasterised into the rows as in a window.
// Returns "" or a one-line message (nothing open; the implementation has no clip control, which
// OpenGL 4.5 and ARB_clip_control bring).
std::string begin_window_order_frame();

// Ends such a frame: resolves it, turns it upright into a single-sample framebuffer and makes
// that current for drawing and reading, with the clip-space origin back at the lower left. What
// is drawn next in window coordinates (glWindowPos, glDrawPixels, gluProject), such as the text
// over a finished frame, lands where it would in the window. read_pixels_rgb then reads that
// framebuffer. Returns "" or a one-line message.
std::string end_window_order_frame();

// Resolves the multisampled framebuffer (or, after end_window_order_frame, takes the upright
// single-sample one; a window-order frame still being drawn is ended first) and reads it as 8-bit
// RGB into `rgb`, which must hold
// exactly 3 * width * height bytes: rows top first (as an image file stores them, the reverse of
// OpenGL's order), each row left to right, 3 bytes per pixel. Waits for the drawing to finish.
// Afterwards the multisampled framebuffer is bound again for drawing and reading. Returns "" or a
// one-line message (nothing open, wrong buffer size, a GL error).
std::string read_pixels_rgb(std::span<std::uint8_t> rgb);

// Releases the framebuffers, the context and the EGL display; harmless when nothing is open.
void close_offscreen();

}  // namespace qf::headless
