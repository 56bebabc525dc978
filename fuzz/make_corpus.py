#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus, fuzz/corpus/, in the input language of fuzz/events.h.

Each seed is a short session a user could have (or one no window system would ever deliver),
so that the fuzzer starts from inputs that already reach the flow's fallback, shape choosing
with accepted and rejected shapes, the trackball, the spotlight, both views, the menus and odd
window sizes. Run it again after changing the input language:
    python3 fuzz/make_corpus.py
"""
import pathlib
import struct

WIDE = 0x10


def i16(v):
    return struct.pack("<h", v)


def i32(v):
    return struct.pack("<i", v)


def key(c):
    return bytes([0, ord(c) if isinstance(c, str) else c])


UP, DOWN, LEFT, RIGHT = 1, 3, 0, 2  # narrow special-key codes: 100 + b % 4


def special(b):
    return bytes([1, b])


def special_raw(code):  # F1 ... F12 = 1 ... 12, page up 104, ...
    return bytes([1, 128 + code])


def special_wide(code):
    return bytes([1 | WIDE]) + i32(code)


def button(b, state, x, y, wide=False):
    coords = (i32(x) + i32(y)) if wide else (i16(x) + i16(y))
    return bytes([2 | (WIDE if wide else 0), b + 8 * state]) + coords


def motion(x, y, wide=False):
    return bytes([3 | (WIDE if wide else 0)]) + ((i32(x) + i32(y)) if wide else (i16(x) + i16(y)))


NEW_SHAPE, FLOW, QUIT = 0, 1, 2


def main_menu(choice):
    return bytes([4, choice])


def main_menu_value(v):
    return bytes([4 | WIDE]) + i32(v)


def spotlight_menu(choice):  # 0 off, 1 on
    return bytes([5, choice])


def spotlight_value(v):
    return bytes([5 | WIDE]) + i32(v)


def reshape(w, h, wide=False):
    return bytes([6 | (WIDE if wide else 0)]) + ((i32(w) + i32(h)) if wide else (i16(w) + i16(h)))


def expose():
    return bytes([7])


LEFT_BUTTON, MIDDLE_BUTTON, RIGHT_BUTTON = 0, 1, 2


def drag(b, x, y, steps, dx, dy, wide=False):
    coords = (i32(x) + i32(y)) if wide else (i16(x) + i16(y))
    return (bytes([8 | (WIDE if wide else 0), b]) + coords
            + bytes([steps - 1, dx & 0xff, dy & 0xff]))


def held(b, repeats):
    return bytes([9, b, repeats - 1])


def hold_up(n):
    out = b""
    while n > 0:
        out += held(UP, min(n, 256))
        n -= 256
    return out


VIEW_INFO, VIEW_HELP, VIEW_CURVATURE, VIEW_ZOOM, VIEW_RESET, VIEW_AREA = range(6)
PLAY, SAVE_PICTURE = 3, 4  # main-menu choices after New shape, Flow, Quit


def view_menu(choice):
    return bytes([10, choice])


def view_value(v):
    return bytes([10 | WIDE]) + i32(v)


def ticks(n, stray=False):  # n = 1 ... 64 ticks of play
    return bytes([11, (n - 1) + (128 if stray else 0)])


# The window's key table (app/window_keys.cpp) in its order; tests/app/window_keys_table_test.cpp
# keeps this copy equal to it.
PROGRAM_KEYS = " +-fn\rmsih?kzagrpq\x1b"


def pkey(c):  # a key picked from the program's own keys
    return bytes([12, PROGRAM_KEYS.index(c)])


def faster(n):
    return b"".join(pkey("+") for _ in range(n))


SAMPLES = {0: 0, 2: 1, 4: 2, 8: 3}
NO_ERROR, INVALID_ENUM, INVALID_VALUE, INVALID_OPERATION, OUT_OF_MEMORY, INVALID_FB_OP = range(6)
WRITES_OK, DISK_FULL_AFTER, NO_DESCRIPTOR, DISK_FULL = range(4)


def conditions(samples=4, error=NO_ERROR, at_call=0, write=WRITES_OK, limit=0):
    """The machine from now on: the window's samples, an error raised by the GL call numbered
    at_call from now, what writing a picture meets (DISK_FULL_AFTER: limit bytes, a multiple of
    64)."""
    return bytes([13, SAMPLES[samples], error, write + 4 * (limit // 64)]) + struct.pack("<H", at_call)


def burst(n):  # the next n = 2 ... 8 events before one frame
    return bytes([14, n - 2])


START_WORDS = ["--info", "--help", "-h", "--version", "-display", ":0", "-geometry", "300x200+5+5",
               "-iconic", "-direct", "-indirect", "-gldebug", "-sync", "--", "-", "",
               "--Info", "--infos", "help", "-geometry=1x1", "0x0+0+0", "-display=:0",
               "--shape", "c3=0.2,c5=0.1", "c3=5", "--profile", "/nonexistent/profile.csv",
               "c7=0.05"]


def start(words, multisample=True):
    out = bytes([15, len(words)])
    for w in words:
        if w in START_WORDS:
            out += bytes([START_WORDS.index(w)])
        else:
            raw = w.encode()
            out += bytes([128 + len(raw)]) + raw
    return out + bytes([1 if multisample else 0])


seeds = {
    # The round sphere flowed backward to its first fallback (command 84), then more commands,
    # which all fall back ("n" alone does not mend the health) until a drag chooses a shape
    # again; then forward.
    "backward-to-fallback": held(DOWN, 90) + held(UP, 3) + key("n") + special(UP) + key("n")
    + drag(LEFT_BUTTON, 50, 50, 2, 1, 0) + held(UP, 20),
    # A shape chosen by a drag (c3 = 0.12, c5 = 0.04), flowed forward and backward.
    "choose-then-flow": drag(LEFT_BUTTON, 400, 400, 40, 3, 1) + hold_up(200) + held(DOWN, 30),
    # Drags far beyond the embedding family: every step rejected and dropped.
    "rejected-shapes": drag(LEFT_BUTTON, 0, 0, 64, 127, 0) + drag(LEFT_BUTTON, 0, 0, 64, 0, 127)
    + drag(LEFT_BUTTON, 0, 0, 64, -127, -127) + special(UP),
    # A member near the edge of the family (c3 = 1.016, c5 = 0.496), which falls back early.
    "edge-member-to-fallback": drag(LEFT_BUTTON, 0, 0, 8, 127, 62) + hold_up(300),
    # A member (c3 = 0.14, c5 = 0.46) whose 23rd backward command succeeds only in its second
    # attempt, from the smoothed snapshot; the 24th falls back.
    "backward-retry": drag(LEFT_BUTTON, 0, 0, 10, 14, 46) + held(DOWN, 30),
    # The trackball: a drag, back exactly onto the press point, the spin keys, a second drag.
    "trackball-and-spin": main_menu(FLOW) + drag(LEFT_BUTTON, 100, 100, 60, 5, 0)
    + button(LEFT_BUTTON, 0, 300, 300) + motion(420, 260) + motion(300, 300) + motion(10, 700)
    + button(LEFT_BUTTON, 1, 10, 700) + held(RIGHT, 100) + held(LEFT, 7)
    + drag(LEFT_BUTTON, 400, 400, 50, -3, 7),
    # The spotlight swung by a middle drag past a full turn, switched off and on.
    "spotlight": drag(MIDDLE_BUTTON, 0, 0, 64, 127, -100) + spotlight_menu(0) + expose()
    + spotlight_menu(1) + spotlight_value(7) + drag(MIDDLE_BUTTON, 5, 5, 30, -90, 120),
    # The metric view while flowing, a trackball drag in it (stored, not shown), back again.
    "metric-view": key("m") + hold_up(60) + main_menu(FLOW) + drag(LEFT_BUTTON, 10, 10, 20, 9, 9)
    + key("s") + expose() + key("m") + key("m") + key("s"),
    # New shape from the key and from the menu, after a flow.
    "new-shape": drag(LEFT_BUTTON, 400, 400, 30, -2, 2) + hold_up(50) + key("n") + hold_up(5)
    + main_menu(NEW_SHAPE) + drag(LEFT_BUTTON, 1, 1, 3, 1, 1) + key("f") + special(UP),
    # Window sizes: empty, one pixel, wide, tall, the largest an X server reports.
    "reshape": reshape(0, 0) + reshape(1, 1) + reshape(800, 400) + reshape(3, 2000)
    + reshape(32767, 32767) + reshape(800, 800),
    # Keys that do nothing: capitals, control characters, function and page keys, unknown codes.
    "ignored-keys": key("F") + key("M") + key("N") + key("S") + key(0) + key(255) + key(27)
    + special_raw(1) + special_raw(12) + special_raw(104) + special_raw(127)
    + special_wide(-1) + special_wide(2**31 - 1) + main_menu_value(-21) + main_menu_value(22),
    # Both buttons held: a trackball drag with the spotlight drag on top; the wheel buttons.
    "two-buttons": main_menu(FLOW) + button(LEFT_BUTTON, 0, 200, 200)
    + button(MIDDLE_BUTTON, 0, 200, 200) + motion(260, 180) + motion(200, 200) + motion(150, 260)
    + button(3, 0, 150, 260) + button(4, 0, 150, 260) + button(MIDDLE_BUTTON, 1, 150, 260)
    + button(LEFT_BUTTON, 1, 150, 260),
    # Play: started, faster and slower, ticks between, stopped by the space bar, stray ticks
    # after it stopped, started again and stopped by an arrow, by a menu choice and by "n".
    "play-ticks": pkey(" ") + ticks(10) + faster(3) + ticks(5) + pkey("-") + ticks(3)
    + pkey(" ") + ticks(2, stray=True) + pkey(" ") + ticks(2) + special(LEFT) + ticks(1)
    + pkey(" ") + ticks(1) + main_menu(FLOW) + ticks(1) + main_menu(PLAY) + ticks(2)
    + spotlight_menu(0) + pkey(" ") + ticks(1) + key("n") + ticks(1, stray=True),
    # Play at full speed into the fallback of an edge member: play stops and says so, the space
    # bar refuses to start it again, until a drag chooses a shape.
    "play-to-fallback": drag(LEFT_BUTTON, 0, 0, 8, 127, 62) + faster(8) + pkey(" ") + ticks(3)
    + faster(4) + ticks(2) + pkey(" ") + ticks(2, stray=True) + drag(LEFT_BUTTON, 5, 5, 2, 1, 1)
    + pkey(" ") + ticks(1) + pkey(" "),
    # Play backward from the last arrow's direction, with the info overlay and the metric view.
    "play-backward": special(DOWN) + pkey("i") + pkey(" ") + ticks(8) + key("m") + ticks(4)
    + view_menu(VIEW_INFO) + pkey("h") + ticks(2) + pkey(" "),
    # The area-keeping flow: on, flowed by arrows and by play, off, on again after a new shape.
    "area-keeping": pkey("a") + held(UP, 40) + pkey(" ") + faster(2) + ticks(10) + pkey("a")
    + ticks(3) + pkey("a") + ticks(3) + pkey(" ") + held(DOWN, 10)
    + drag(LEFT_BUTTON, 400, 400, 20, 3, 1) + pkey(" ") + ticks(20) + view_menu(VIEW_AREA)
    + held(UP, 5) + view_menu(VIEW_AREA),
    # The area-keeping flow into the fallback of an edge member, and backward.
    "area-keeping-to-fallback": drag(LEFT_BUTTON, 0, 0, 8, 127, 62) + pkey("a") + faster(6)
    + pkey(" ") + ticks(10) + special(UP) + key("n") + held(DOWN, 20),
    # The view-only keys and menu entries between flow commands and ticks: they must leave the
    # metric and the clocks as the same session without them would.
    "view-keys": reshape(320, 240) + pkey("i") + special(UP) + pkey("h") + pkey("?") + special(UP) + pkey("k")
    + pkey("z") + held(UP, 10) + pkey("r") + pkey("p") + special(DOWN) + view_menu(VIEW_INFO)
    + view_menu(VIEW_HELP) + view_menu(VIEW_CURVATURE) + view_menu(VIEW_ZOOM) + pkey(" ")
    + ticks(4) + view_menu(VIEW_RESET) + ticks(2) + main_menu(SAVE_PICTURE) + key("k")
    + key("m") + pkey("k") + pkey("z") + key("s") + view_value(-1) + view_value(2**31 - 1),
    # Pictures of odd windows: small, empty, one wider than a picture may be, and the menu's.
    "pictures": reshape(64, 48) + pkey("p") + reshape(0, 0) + pkey("p") + reshape(20000, 300)
    + pkey("p") + reshape(-3, 40) + pkey("p") + reshape(300, 200) + pkey("i") + pkey("p")
    + pkey("k") + main_menu(SAVE_PICTURE) + pkey("p") + pkey("p"),
    # The overlay and the colours with a shape that broke down, in both views.
    "overlays-after-breakdown": drag(LEFT_BUTTON, 0, 0, 8, 127, 62) + hold_up(150) + pkey("i")
    + pkey("k") + pkey("z") + expose() + key("m") + expose() + pkey("h") + pkey("?")
    + key("s") + reshape(300, 300) + pkey("p"),
    # Escape and q end the program at once, playing or not.
    "quit-escape": pkey(" ") + ticks(2) + pkey("\x1b") + ticks(5) + hold_up(10),
    "quit-q": pkey("a") + hold_up(2) + pkey("q") + hold_up(10),
    # Pictures read back from a single-sampled window (no resolving blit), then a multisampled
    # one with 8 samples.
    "single-sample-pictures": conditions(samples=0) + pkey("p") + reshape(300, 200) + pkey("p")
    + conditions(samples=8) + pkey("p") + key("m") + pkey("p"),
    # Errors raised by GL calls at every distance into a picture's frame: before the read-back
    # (cleared by it), within it (the picture fails with an alert and leaves nothing), after it.
    "gl-errors-in-pictures": reshape(64, 48) + expose() + b"".join(
        conditions(samples=(0, 4, 8)[n % 3], error=(OUT_OF_MEMORY, INVALID_OPERATION,
                                                    INVALID_FB_OP, INVALID_VALUE)[n % 4],
                   at_call=n) + pkey("p")
        for n in range(0, 300, 12))
    # (A frame of this window makes about 239 calls; the read-back is among the last 15.)
    + b"".join(conditions(samples=(0, 4)[n % 2], error=OUT_OF_MEMORY, at_call=n) + pkey("p")
               for n in range(222, 240))
    + conditions(error=INVALID_VALUE, at_call=3) + expose() + special(UP),
    # Writes that fail: the disk full at once, after 64 and 4,032 bytes, no file descriptor.
    "failing-writes": conditions(write=DISK_FULL) + reshape(64, 48) + pkey("p")
    + conditions(write=DISK_FULL_AFTER, limit=64) + pkey("p")
    + conditions(write=DISK_FULL_AFTER, limit=4032) + pkey("p")
    + conditions(write=NO_DESCRIPTOR) + main_menu(SAVE_PICTURE) + conditions() + pkey("p"),
    # Several events before one frame: p then a reshape (the picture is of the new size), p then
    # the metric view, a drag and a key, a reshape to nothing then p.
    "bursts": burst(2) + pkey("p") + reshape(320, 200) + burst(3) + pkey("p") + key("m")
    + special(UP) + burst(4) + drag(LEFT_BUTTON, 10, 10, 5, 3, 3) + pkey("i") + reshape(0, 0)
    + pkey("p") + reshape(200, 200) + burst(2) + pkey(" ") + ticks(3) + pkey(" "),
    # Started anew with command lines: --info, GLUT's options, on a display without
    # multisampling; refused ones end the input.
    "start-info-no-multisample": start(["--info", "-geometry", "300x200+5+5", "-sync"], False)
    + pkey("p") + held(UP, 5) + start(["-display", ":0", "-iconic"]) + pkey("i") + pkey("p"),
    "start-help": hold_up(3) + start(["--info", "--help"]) + hold_up(3),
    "start-version": start(["--version"]),
    "start-refused": start(["-geometry"]) + hold_up(3),
    "start-unknown": start(["--infos", "x"]),
    "start-shape": start(["--shape", "c3=0.2,c5=0.1", "--info"]) + held(UP, 30) + pkey("n")
    + drag(LEFT_BUTTON, 10, 10, 4, 2, 2) + start(["--shape", "c3=5"]) + hold_up(2),
    "start-profile-missing": start(["--profile", "/nonexistent/profile.csv"]),
    # Findings, kept as regressions.
    # Pointer positions far outside any screen, negative and at the ends of int, in every mode:
    # shape choosing, the trackball, the spotlight. The differences of positions were taken in
    # int and overflowed (the trackball's negated y too, for the lowest int).
    "finding-extreme-coordinates": button(LEFT_BUTTON, 0, -40000, 2**31 - 1, wide=True)
    + motion(2**31 - 1, -2**31, wide=True) + motion(-2**31, 2**31 - 1, wide=True)
    + button(LEFT_BUTTON, 1, 0, 0) + main_menu(FLOW)
    + button(LEFT_BUTTON, 0, -2**31, -2**31, wide=True) + motion(2**31 - 1, 2**31 - 1, wide=True)
    + motion(-2**31, -2**31, wide=True) + button(LEFT_BUTTON, 1, 0, 0)
    + button(MIDDLE_BUTTON, 0, 2**31 - 1, -2**31, wide=True) + motion(-2**31, 2**31 - 1, wide=True)
    + button(MIDDLE_BUTTON, 1, 0, 0),
    # A reshape to a negative height (and width) reached glViewport unchanged: GL_INVALID_VALUE.
    "finding-negative-reshape": reshape(0, -129) + reshape(-5, 800) + reshape(-1, -1, wide=True)
    + reshape(-2**31, 2**31 - 1, wide=True) + expose(),
    # The metric view's scale with the info overlay in a window INT_MAX pixels tall: a label's
    # place, a value just below the bottom edge, was taken in int beyond its range.
    "finding-metric-scale-tall-window": pkey("i") + key("m") + reshape(800, 2**31 - 1, wide=True)
    + expose() + reshape(-2**31, 2**31 - 1, wide=True) + expose() + key("m") + expose(),
    # A word of the command line with a line end or other control characters was copied into
    # the refusal as it was: a message of two lines, or one that moves the terminal's cursor.
    "finding-control-characters-in-arguments": start(["a\nb"]),
    "finding-escape-sequence-in-an-option": start(["-\x1b[2J\x7f"]),
    "finding-escape-sequence-in-a-shape": start(["--shape", "c\x1b[2J=1"]),
    # "Quit" in the middle: nothing after it runs.
    "quit": hold_up(3) + main_menu(QUIT) + hold_up(100),
}


def main():
    here = pathlib.Path(__file__).resolve().parent / "corpus"
    here.mkdir(exist_ok=True)
    for name, data in seeds.items():
        (here / name).write_bytes(data)


if __name__ == "__main__":
    main()
