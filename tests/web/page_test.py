#!/usr/bin/python3
"""The page in headless Chromium (software WebGL), served on 127.0.0.1: its keys, drags, menu,
play, state and PNG download, touch, the screen's density, its loading line and accessible name,
no error in the console, and its canvas against the desktop window driven through the same
events in the same X session (each picture compared pixel by pixel).

    scripts/with-xvfb.sh tests/web/page_test.py --site build/web/site --window build/release/app/quellform

Prints the figures it measured (first frame, frames per second while playing, the share of
pixels that differ); exit status 1 on the first failed check of a group, after the others ran."""

import argparse
import contextlib
import functools
import http.server
import json
import os
import re
import runpy
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

SIZE = 800
# A pixel differs when its colour is more than 2 % away (ImageMagick's fuzz); at most 1.5 % of
# the pixels may differ.
FUZZ = "2%"
MOST_DIFFERING = 0.015
# Pictures with text: the page sets the desktop's font file at the desktop's glyph places, but
# Chromium's rasteriser antialiases the glyphs its own way (measured 0.40-1.60 %; Firefox, whose
# rasteriser is FreeType's, 0.00 %).
MOST_DIFFERING_TEXT = 0.025

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


# ---------------------------------------------------------------- the page


# The site as scripts/web.sh --serve serves it: compressed where the browser accepts it.
SiteHandler = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                          "scripts", "serve-site.py"))["Handler"]


class QuietHandler(SiteHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def served(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/" % server.server_address[1]
    finally:
        server.shutdown()


def browser(downloads):
    options = Options()
    for argument in ["--headless=new", "--no-sandbox", "--use-angle=swiftshader",
                     "--enable-unsafe-swiftshader", "--window-size=1000,1000",
                     "--force-device-scale-factor=1", "--hide-scrollbars"]:
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


class Page:
    def __init__(self, driver, url):
        self.d = driver
        started = time.time()
        driver.get(url)
        while not driver.execute_script("return !!(window.quellform && window.quellform.ready)"):
            if time.time() - started > 20:
                raise RuntimeError("the page drew no first frame in 20 s")
            time.sleep(0.02)
        self.first_frame_ms = driver.execute_script("return window.quellform.first_frame_ms")
        self.canvas = driver.find_element(By.ID, "canvas")

    def state(self):
        return self.d.execute_script("return window.quellform.state()")

    def settle(self):
        """Waits for two animation frames, so that the last event's frame is drawn."""
        self.d.execute_async_script(
            "const done = arguments[0];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    def keys(self, *keys):
        chain = ActionChains(self.d)
        for k in keys:
            chain.send_keys(k)
        chain.perform()
        self.settle()

    def drag(self, points, button=MouseButton.LEFT):
        """Presses at the first point, moves through the others, releases at the last."""
        actions = ActionBuilder(self.d, duration=0)
        x, y = points[0]
        actions.pointer_action.move_to_location(x, y)
        actions.pointer_action.pointer_down(button)
        for x, y in points[1:]:
            actions.pointer_action.move_to_location(x, y)
        actions.pointer_action.pointer_up(button)
        actions.perform()
        self.settle()

    def menu(self, *labels):
        """Opens the menu with the right button and chooses the entry under `labels`."""
        ActionChains(self.d).move_to_element(self.canvas).context_click().perform()
        menu = self.d.find_element(By.ID, "menu")
        check(menu.is_displayed(), "the right button opens the menu")
        item = None
        for label in labels:
            scope = item if item is not None else menu
            item = [li for li in scope.find_elements(By.XPATH, "./ul/li | ./li")
                    if li.text.split("\n")[0].startswith(label)][0]
            ActionChains(self.d).move_to_element(item).perform()
        item.click()
        self.settle()
        check(not menu.is_displayed(), "choosing an entry closes the menu")

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(self.canvas.screenshot_as_png)

    def console_errors(self):
        return [e for e in self.d.get_log("browser") if e["level"] == "SEVERE"]


# ---------------------------------------------------------------- the desktop window


class Window:
    def __init__(self, program, cwd=None):
        # The program's path as given, wherever it is run (a relative one from here).
        self.process = subprocess.Popen([os.path.abspath(program)], stdout=subprocess.DEVNULL,
                                        cwd=cwd)
        self.id = subprocess.run(["timeout", "30", "xdotool", "search", "--sync", "--onlyvisible",
                                  "--name", "^Quellform$"], check=True, capture_output=True,
                                 text=True).stdout.split()[-1]
        # Without a window manager the window sits at the screen's corner, partly off screen.
        self.xdotool("windowmove", self.id, "40", "40")
        self.xdotool("mousemove", "--window", self.id, "400", "400", "windowfocus", "--sync",
                     self.id)
        self.last = None

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=True)

    def keys(self, *keys):
        self.xdotool("key", "--delay", "5", *keys)

    def drag(self, points, button="1"):
        args = ["mousemove", "--window", self.id, str(points[0][0]), str(points[0][1]),
                "mousedown", button]
        for x, y in points[1:]:
            args += ["mousemove", "--window", self.id, str(x), str(y)]
        self.xdotool(*args, "mouseup", button)

    def screenshot(self, path):
        """The window once it shows a frame other than the last one taken and keeps it."""
        previous = None
        for _ in range(200):
            raw = subprocess.run(["import", "-window", self.id, "-depth", "8", "ppm:-"],
                                 check=True, capture_output=True).stdout
            if raw == previous and raw != self.last:
                break
            previous = raw
            time.sleep(0.1)
        else:
            raise RuntimeError("the window did not settle")
        self.last = raw
        subprocess.run(["convert", "ppm:-", path], input=raw, check=True)

    def close(self):
        self.process.kill()
        self.process.wait()


def differing_share(a, b):
    """The share of pixels whose colours differ by more than FUZZ."""
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ, a, b, "null:"],
                            capture_output=True, text=True)
    return float(result.stderr.split()[0]) / (SIZE * SIZE)


# ---------------------------------------------------------------- the checks


def check_pictures(page, window, work):
    """The same events in the page and in the window, the pictures compared after each group."""
    shape_drag = [(300, 300), (330, 315), (360, 330), (390, 345)]
    turn = [(400, 400), (460, 355), (520, 310)]
    swing = [(400, 400), (320, 400)]
    peanut = [(200, 300)] + [(200 + 15 * k, 300) for k in range(1, 15)] + \
             [(410, 300 + 11 * k) for k in range(1, 6)]
    steps = [
        # The first-minute hint is text at the start.
        ("start", lambda s: None, lambda s: None, "text"),
        ("shape", lambda p: p.drag(shape_drag), lambda w: w.drag(shape_drag), None),
        ("surface",
         lambda p: (p.keys(*[Keys.ARROW_UP] * 20), p.drag(turn),
                    p.drag(swing, MouseButton.MIDDLE)),
         lambda w: (w.keys(*["Up"] * 20), w.drag(turn), w.drag(swing, "2")), None),
        ("metric", lambda p: p.keys("m"), lambda w: w.keys("m"), None),
        ("curvature",
         lambda p: (p.keys("s", "n"), p.drag(peanut), p.keys("f", *[Keys.ARROW_UP] * 40, "r"),
                    p.drag([(400, 400), (300, 400)], MouseButton.MIDDLE), p.keys("k")),
         lambda w: (w.keys("s", "n"), w.drag(peanut), w.keys("f", *["Up"] * 40, "r"),
                    w.drag([(400, 400), (300, 400)], "2"), w.keys("k")), "text"),
        # The text (the hint, the colour bar's labels, the overlay): held to MOST_DIFFERING_TEXT.
        ("info", lambda p: p.keys("i"), lambda w: w.keys("i"), "text"),
        ("metric-info", lambda p: p.keys("m"), lambda w: w.keys("m"), "text"),
    ]
    figures = {}
    for name, on_page, on_window, text in steps:
        on_page(page)
        on_window(window)
        ours = os.path.join(work, "page-%s.png" % name)
        theirs = os.path.join(work, "window-%s.png" % name)
        page.screenshot(ours)
        window.screenshot(theirs)
        share = differing_share(ours, theirs)
        figures[name] = share
        print("pictures: %-12s %.2f %% of the pixels differ by more than %s"
              % (name, 100 * share, FUZZ), flush=True)
        most = MOST_DIFFERING if text is None else MOST_DIFFERING_TEXT
        check(share <= most, "%s: %.2f %% of the pixels differ from the window's (at most %.1f %%)"
              % (name, 100 * share, 100 * most))
    state = page.state()
    check(state["view"] == "metric" and state["info"] and state["curvature"]
          and state["commands"] == 40 and state["mode"] == "flowing",
          "after the picture steps the state is the peanut's after 40 commands: %s" % state)
    keep = os.environ.get("QUELLFORM_WEB_PICTURES")
    if keep:
        os.makedirs(keep, exist_ok=True)
        for f in os.listdir(work):
            if f.endswith(".png"):
                shutil.copy(os.path.join(work, f), keep)
    return figures


def check_keys_and_drags(page):
    s = page.state()
    check(s["mode"] == "choosing" and s["commands"] == 0 and s["view"] == "surface"
          and not s["playing"], "the page starts as the window does: %s" % s)
    # A shape drag: every move counts, the last one too (30 px steps, 0.001 per pixel).
    page.drag([(300, 300), (330, 315), (360, 330), (390, 345)])
    s = page.state()
    check(abs(s["c3"] - 0.09) < 1e-12 and abs(s["c5"] - 0.045) < 1e-12,
          "a drag of 90 x 45 px gives c3 = 0.09, c5 = 0.045: %s, %s" % (s["c3"], s["c5"]))
    page.keys(*[Keys.ARROW_UP] * 5)
    s = page.state()
    check(s["commands"] == 5 and s["mode"] == "flowing" and s["t"] > 0,
          "five up arrows are five flow commands: %s" % s)
    page.keys(Keys.ARROW_DOWN)
    check(page.state()["commands"] == 6, "the down arrow is a flow command")
    # h opens the help, turns its pages and closes it after the last.
    page.keys("h")
    check(page.state()["help"], "h opens the help")
    for _ in range(6):
        if not page.state()["help"]:
            break
        page.keys("h")
    check(not page.state()["help"], "h closes the help after its last page")
    toggles = [("i", "info"), ("k", "curvature"), ("z", "zoom"), ("a", "area_keeping")]
    for key, name in toggles:
        before = page.state()[name]
        page.keys(key)
        check(page.state()[name] == (not before), "the key %s toggles %s" % (key, name))
        page.keys(key)
        check(page.state()[name] == before, "the key %s toggles %s back" % (key, name))
    page.keys("m")
    check(page.state()["view"] == "metric", "m shows the metric view")
    page.keys("s")
    check(page.state()["view"] == "surface", "s shows the surface")
    pace = page.state()["pace"]
    page.keys("+")
    check(page.state()["pace"] == 2 * pace, "+ doubles the pace")
    page.keys("-")
    check(page.state()["pace"] == pace, "- halves it")
    page.keys("n")
    s = page.state()
    check(s["mode"] == "choosing" and s["commands"] == 0, "n starts shape choosing: %s" % s)
    page.keys("f")
    check(page.state()["mode"] == "flowing", "f ends it")


def check_play(page):
    # Forward: play takes the direction of the last arrow, and backward flow soon breaks down.
    page.keys(Keys.ARROW_UP)
    page.keys(" ")
    s = page.state()
    check(s["playing"], "the space bar plays")
    frames0 = page.d.execute_script("return window.quellform.frames")
    commands0 = s["commands"]
    time.sleep(2)
    frames1 = page.d.execute_script("return window.quellform.frames")
    s = page.state()
    rate = (frames1 - frames0) / 2
    print("play: %.0f frames per second, %d commands in 2 s" % (rate, s["commands"] - commands0))
    check(s["commands"] > commands0 and s["playing"] or not s["still_ok"],
          "play runs flow commands from the frame loop")
    page.keys(" ")
    check(not page.state()["playing"], "the space bar stops playing")
    # q and Escape end play and close the overlays, and the page goes on.
    page.keys(" ")
    page.keys("q")
    s = page.state()
    check(not s["playing"], "q ends play")
    page.keys("h")
    page.keys(Keys.ESCAPE)
    s = page.state()
    check(not s["help"] and not s["playing"], "Escape closes the help")
    page.keys(Keys.ARROW_UP)
    check(page.state()["commands"] == s["commands"] + 1, "the page goes on after q and Escape")
    return rate


def check_teaching(page):
    """The words in the corner followed as a newcomer would: the breakdown names a, a goes on
    with the area kept and space then plays to the round sphere; the switches answer with a
    note; Escape with the help open closes it."""
    page.keys(Keys.ENTER, "f", "k")
    check("curvature colours on" in page.state()["corner"],
          "k answers in the corner: %r" % page.state()["corner"])
    page.keys("k", *["+"] * 9, " ")
    started = time.time()
    while page.state()["playing"] and time.time() - started < 60:
        time.sleep(0.2)
    s = page.state()
    check(not s["still_ok"], "the plain flow of the sphere plays into its breakdown")
    check("shrinks to a point" in s["corner"] and "a: keep the area" in s["corner"],
          "the breakdown is told and names a: %r" % s["corner"])
    page.keys("a")
    s = page.state()
    check(s["still_ok"] and s["area_keeping"], "a goes on, area kept: %s" % s)
    check("area kept from here" in s["corner"], "a says what it did: %r" % s["corner"])
    page.keys(" ")
    started = time.time()
    while page.state()["playing"] and time.time() - started < 60:
        time.sleep(0.2)
    s = page.state()
    check(s["still_ok"] and "round: roundness" in s["corner"],
          "space then plays to the round sphere: %s" % s)
    page.keys("h", Keys.ESCAPE)
    check(not page.state()["help"], "Escape closes the help")
    page.keys(*["-"] * 9, "a", Keys.ENTER)


def check_menu_and_picture(page):
    page.menu("View", "Info")
    check(page.state()["info"], "View > Info shows the info overlay")
    page.menu("View", "Info")
    check(not page.state()["info"], "View > Info hides it")
    page.menu("Spotlight", "Turn off")
    check(not page.state()["spotlight"], "Spotlight > Turn off")
    page.menu("Spotlight", "Turn on")
    check(page.state()["spotlight"], "Spotlight > Turn on")
    page.menu("New shape")
    check(page.state()["mode"] == "choosing", "New shape")
    page.menu("Flow")
    check(page.state()["mode"] == "flowing", "Flow")
    page.menu("Play / pause")
    s = page.state()
    check(s["playing"] or not s["still_ok"], "Play / pause plays: %s" % s)
    # The page's own word for the window's Quit: a page cannot quit.
    page.menu("Close overlays")
    check(not page.state()["playing"], "Close overlays ends play and the page goes on")
    pictures = page.d.execute_script("return window.quellform.pictures")
    page.keys("p")
    page.settle()
    last = page.d.execute_script("return window.quellform.last_picture")
    s = page.state()
    name = picture_name(s)
    check(page.d.execute_script("return window.quellform.pictures") == pictures + 1
          and last["name"] == name and last["width"] == SIZE
          and last["height"] == SIZE, "p downloads the picture as %s: %s" % (name, last))
    check("saved " + name in s["corner"], "the corner names the download: %r" % s["corner"])
    page.keys(Keys.ARROW_UP)
    page.menu("Save picture")
    page.settle()
    last = page.d.execute_script("return window.quellform.last_picture")
    after = picture_name(page.state())
    check(last["name"] == after and after != name,
          "Save picture after one more command downloads %s: %s" % (after, last))


def picture_name(s):
    """The download's name for the state `s` (its shape of two modes): the coefficients as %.6g
    writes them, the flow commands in four digits at least."""
    return "quellform-c3_%.6g-c5_%.6g-%04d.png" % (s["c3"], s["c5"], s["commands"])


def png_chunks(path):
    """The chunks of the PNG file at `path` as (type, data) pairs, each CRC checked."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise RuntimeError("%s is not a PNG file" % path)
    chunks = []
    at = 8
    while at < len(data):
        length, = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise RuntimeError("%s: the CRC of a %s chunk at byte %d is wrong" % (path, kind, at))
        chunks.append((kind.decode("latin-1"), body))
        at += 12 + length
    return chunks


def text_chunks(path):
    return [tuple(body.decode("latin-1").split("\0", 1)) for kind, body in png_chunks(path)
            if kind == "tEXt"]


def waited_file(path, seconds=10):
    started = time.time()
    while not (os.path.exists(path) and os.path.getsize(path) > 0):
        if time.time() - started > seconds:
            raise RuntimeError("no file %s after %d s" % (path, seconds))
        time.sleep(0.1)
    time.sleep(0.2)  # a download is written, then renamed: the name appears complete
    return path


def check_download_chunks(page, window, downloads, window_dir):
    """The page's download of a picture carries the window's text chunks, in the window's order,
    for the same state (the peanut after 40 commands, area-keeping off), and sits after the
    header as the window's do."""
    page.keys("p")
    window.keys("p")
    name = picture_name(page.state())
    ours = waited_file(os.path.join(downloads, name))
    theirs = waited_file(os.path.join(window_dir, "quellform-0001.png"))
    check(text_chunks(ours) == text_chunks(theirs) and text_chunks(ours),
          "the download's text chunks are the window's: %s, the window's %s"
          % (text_chunks(ours), text_chunks(theirs)))
    kinds = [kind for kind, _ in png_chunks(ours)]
    check(kinds[0] == "IHDR" and kinds[1] == "tEXt",
          "the text chunks follow the header: %s" % kinds[:4])


def check_shape_link(driver, url):
    page = Page(driver, url + "?size=%dx%d&c3=0.3&c5=0.1" % (SIZE, SIZE))
    s = page.state()
    check(s["c3"] == 0.3 and s["c5"] == 0.1 and s["mode"] == "choosing" and s["commands"] == 0,
          "?c3=0.3&c5=0.1 opens that shape in shape-choosing mode: %s" % s)
    first_frame_ms = page.first_frame_ms
    # A number the program's reader refuses is taken as 0 and named in the console in the
    # program's one wording of its kind.
    page = Page(driver, url + "?size=%dx%d&c3=1e400&c5=0.1" % (SIZE, SIZE))
    s = page.state()
    # Reading the log empties it: the errors among what is read are checked here.
    entries = page.d.get_log("browser")
    warnings = [e["message"] for e in entries if e["level"] == "WARNING"]
    errors = [e for e in entries if e["level"] == "SEVERE"]
    check(not errors, "nothing is logged as an error: %s" % errors)
    check(s["c3"] == 0 and s["c5"] == 0.1 and s["mode"] == "choosing",
          "?c3=1e400&c5=0.1 opens (0, 0.1): %s" % s)
    check(any("c3=1e400 is out of the range of numbers (beyond" in w for w in warnings),
          "?c3=1e400 is refused in the one wording of a number too large: %s" % warnings)
    return first_frame_ms



def words_on_page(driver):
    """The words the page shows about its link, or "" when it shows none."""
    return driver.execute_script(
        "const b = document.getElementById('link-words');"
        "return b && !b.hidden && b.getClientRects().length > 0 ? b.innerText : ''")


# Links and what they open: the query, the state's fields it must give, and the words the page
# must show ("" for none). Higher modes, the escaped list, the switches; refused numbers and
# shapes in the readers' and the window's own words.
LINKS = [
    ("?c3=0.3&c5=0.1", {"c3": 0.3, "c5": 0.1, "shape": "c3=0.3,c5=0.1", "dimension": 2}, ""),
    ("?dimension=2&c3=0.3", {"shape": "c3=0.3,c5=0", "dimension": 2}, ""),
    ("?dimension=3&shape=c3=0.4,c5=0.1&area=1",
     {"shape": "c3=0.4,c5=0.1", "dimension": 3, "area_keeping": True}, ""),
    ("?dimension=3&c3=2", {"shape": "c3=0,c5=0", "dimension": 3},
     "c3=2: the starting shape's radius is not positive between the poles: it is no 3-sphere of "
     "revolution; the round 3-sphere opens"),
    ("?dimension=3&c3=-0.3&c5=0.1", {"shape": "c3=0,c5=0", "dimension": 3},
     "c3=-0.3&c5=0.1: the starting shape's radius changes faster than its arc length (|psi_s| > "
     "1): its 3-sphere cannot be drawn in space; the round 3-sphere opens"),
    ("?dimension=4&c3=0.3", {"shape": "c3=0.3,c5=0", "dimension": 2},
     "dimension=4 is not a whole number from 2 to 3; dimension 2 opens"),
    ("?shape=c3=0.1,c5=0.4,c9=0.05",
     {"c3": 0.1, "c5": 0.4, "shape": "c3=0.1,c5=0.4,c9=0.05"}, ""),
    ("?shape=c3%3D0.1%2Cc5%3D0.2&curvature=1&info=1&zoom=1&metric=1&area=1",
     {"shape": "c3=0.1,c5=0.2", "curvature": True, "info": True, "zoom": True, "view": "metric",
      "area_keeping": True}, ""),
    ("?grid=1601&shape=c21=0.02", {"shape": "c3=0,c5=0,c21=0.02"}, ""),
    ("?c3=2", {"shape": "c3=0,c5=0"}, "c3=2: refused: the radius turns negative"),
    ("?c3=-0.3&c5=0.1", {"shape": "c3=0,c5=0"},
     "c3=-0.3&c5=0.1: refused: the profile is too steep"),
    ("?c3=abc&c5=0.1", {"shape": "c3=0,c5=0.1"}, "c3=abc is not a finite number; taking 0"),
    ("?c3=1e999", {"shape": "c3=0,c5=0"}, "c3=1e999 is out of the range of numbers"),
    ("?c3=0.3,c5=0.1", {"shape": "c3=0,c5=0"}, "a list of modes is a link's shape="),
    ("?shape=c3=0.1,c4=0.2", {"shape": "c3=0,c5=0"}, 'unknown mode "c4"'),
    ("?shape=c21=0.02", {"shape": "c3=0,c5=0"}, "the grid does not resolve this start"),
    ("?info=yes", {"info": False}, "info=yes is neither 0 nor 1"),
    ("?shape=c3=0.2&c5=0.3", {"shape": "c3=0.2,c5=0"}, "c3= and c5= are left out"),
    ("?c3=0.2&c3=0.3&c3=0.4", {"shape": "c3=0.2,c5=0"},
     "c3= is given more than once; the first counts"),
    ("?c3=%zz&c5=0.1", {"shape": "c3=0,c5=0.1"}, "c3=%zz is not text the page reads"),
]


def check_links(driver, url):
    """Each link of LINKS opens its shape and view in shape-choosing mode with the first-minute
    hint, or says on the page what it could not open; the shape's text opens the same bits
    again; the address is left as written until the picture changes."""
    for query, fields, words in LINKS:
        page = Page(driver, url + query)
        s = page.state()
        wrong = {k: s.get(k) for k, v in fields.items() if s.get(k) != v}
        check(not wrong and s["mode"] == "choosing" and s["commands"] == 0,
              "%s opens %s in shape choosing: %s" % (query, fields, wrong or s["mode"]))
        shown = words_on_page(driver)
        check(words in shown if words else shown == "",
              "%s: the page says %r: %r" % (query, words, shown))
        if not s["info"]:
            hint = "flows the 3-sphere" if s.get("dimension") == 3 else "drag: shape"
            check(hint in s["corner"], "%s shows the first-minute hint: %r"
                  % (query, s["corner"]))
        check(driver.execute_script("return location.search") == query,
              "%s: the address stays as written until the picture changes" % query)
    # The shape's text is the exact list: opened again, it gives the same numbers.
    page = Page(driver, url + "?size=%dx%d&c3=0.3&c5=0.1" % (SIZE, SIZE))
    page.drag([(300, 300), (317, 311), (349, 323)])
    before = page.state()
    again = Page(driver, url + "?shape=" + before["shape"]).state()
    check((again["c3"], again["c5"]) == (before["c3"], before["c5"]),
          "the shape %s opens (c3, c5) = (%r, %r) again: %r, %r" % (
              before["shape"], before["c3"], before["c5"], again["c3"], again["c5"]))
    page = Page(driver, url + "?size=400x400&shape=c3=0.1,c5=0.4,c9=0.05")
    page.keys("f", *[Keys.ARROW_UP] * 3, "p")
    name = driver.execute_script("return window.quellform.last_picture.name")
    check(name == "quellform-c3_0.1-c5_0.4-c9_0.05-0003.png"
          and re.fullmatch(r"[A-Za-z0-9._+-]+", name),
          "a download is named by its modes and commands in characters a shell takes: %s" % name)


def sphere_played_until(page, done, seconds):
    """Plays the 3-sphere until done(state) or `seconds` have passed; pauses; the last state."""
    page.keys(" ")
    started = time.time()
    s = page.state()
    while not done(s) and time.time() - started < seconds:
        time.sleep(0.1)
        s = page.state()
    if s["playing"]:
        page.keys(" ")
        s = page.state()
    return s


def check_three_sphere(driver, url):
    """?dimension=3 opens the 3-sphere as the window's --dimension 3 does: a dumbbell plays to
    its pinch with the guidance words and the neck's figures closing, Cut (c) gives two pieces
    that each vanish, the address keeps dimension=3, and the buttons show Cut only here."""
    page = Page(driver, url + "?size=%dx%d&dimension=3&c3=0.4" % (SIZE, SIZE))
    s = page.state()
    if not check(s.get("dimension") == 3 and "sphere" in s,
                 "?dimension=3 opens the 3-sphere, its figures in the state: %s" % s):
        return
    sphere = s["sphere"]
    check(sphere["pieces"] == 1 and sphere["endings"] == ["flowing"]
          and sphere["t"] == 0 and 0.2 < sphere["neck"] < 0.35 and sphere["neck_at"] == 0.5,
          "?dimension=3&c3=0.4 opens a whole 3-sphere with its neck in the middle: %s" % sphere)
    check(control(driver, "Cut").is_displayed() and control(driver, "Keep volume") is not None
          and control(driver, "Keep area") is None,
          "in dimension 3 the buttons show Cut, and Keep area is Keep volume")
    help_text = driver.execute_script("return Module.UTF8ToString(Module._qf_page_help())")
    check(re.search(r"^ *c +surgery at the 3-sphere's neck \(a link's dimension=3\)", help_text,
                    re.M) and "Cut" in help_text and "Keep volume" in help_text,
          "the page's help has c as a link's key, and names Cut and Keep volume: %r" % help_text)
    keep = control(driver, "Keep volume")
    keep.click()
    page.settle()
    check(page.state()["area_keeping"] and keep.get_attribute("aria-pressed") == "true",
          "Keep volume turns the volume-keeping flow on, and shows it")
    keep.click()
    page.settle()
    check(not page.state()["area_keeping"], "Keep volume again turns it off")
    page.keys("+", "+", "+", "+")  # the fastest pace: each frame half the time left
    s = sphere_played_until(page, lambda s: s["sphere"]["endings"] != ["flowing"], 60)
    sphere = s["sphere"]
    check(sphere["endings"] == ["pinched"] and 0 < sphere["t"] and sphere["neck"] < 1e-3,
          "the dumbbell plays to its pinch, the neck closed: %s" % sphere)
    check("the neck pinched at t = " in s["corner"] and "c cuts it" in s["corner"],
          "the pinch is said in words: %r" % s["corner"])
    pinched_at = sphere["t"]
    page.keys(Keys.ARROW_UP)
    check(page.state()["sphere"]["t"] == pinched_at, "a pinched 3-sphere flows no further")
    control(driver, "Cut").click()
    page.settle()
    s = page.state()
    if s["playing"]:
        page.keys(" ")
        s = page.state()
    check(s["sphere"]["pieces"] == 2 and s["sphere"]["endings"] == ["flowing", "flowing"]
          and s["sphere"]["neck"] is None,
          "Cut cuts the whole at its neck into two pieces that flow on: %s" % s["sphere"])
    s = sphere_played_until(page, lambda s: "flowing" not in s["sphere"]["endings"], 60)
    sphere = s["sphere"]
    check(sphere["endings"] == ["extinct", "extinct"]
          and all(t is not None and t > pinched_at for t in sphere["t_end"]),
          "each piece vanishes at its own end: %s" % sphere)
    check("both pieces have vanished" in s["corner"], "the vanishing is said: %r" % s["corner"])
    # The address follows the picture and keeps the dimension: a switch moves it.
    page.keys("k")
    want = "?size=%dx%d&dimension=3&shape=c3=0.4,c5=0&curvature=1" % (SIZE, SIZE)
    started = time.time()
    search = lambda: driver.execute_script("return location.search")
    while search() != want and time.time() - started < 2:
        time.sleep(0.05)
    check(search() == want, "the address keeps dimension=3: %s" % search())
    # The 2-sphere's page has no Cut, and its key cuts nothing there.
    page = Page(driver, url + "?c3=0.3")
    check(page.state().get("dimension") == 2 and "sphere" not in page.state()
          and not control(driver, "Cut").is_displayed()
          and control(driver, "Keep area").is_displayed(),
          "in dimension 2 Cut is hidden and Keep area keeps its name")
    check(not page.console_errors(), "the 3-sphere logs no error")


def check_address(driver, url):
    """The address follows the shape and the switches: at the end of a drag at once, otherwise
    within half a second, and never more often than every half second."""
    page = Page(driver, url + "?size=%dx%d&c3=0.3&c5=0.1" % (SIZE, SIZE))
    search = lambda: driver.execute_script("return location.search")
    page.drag([(300, 300), (330, 315), (360, 330)])
    s = page.state()
    check(search() == "?size=%dx%d&shape=%s" % (SIZE, SIZE, s["shape"]),
          "the address follows a drag at its end: %s for %s" % (search(), s["shape"]))
    # Keys change the switches quickly, about ten times a second for over a second (k and i seven
    # times each: both end on); the address follows within half a second of the last, and is
    # replaced no more often than every half second meanwhile.
    driver.execute_script(
        "window.qf_replaced = [];"
        "const replace = history.replaceState.bind(history);"
        "history.replaceState = (...a) => { window.qf_replaced.push(performance.now());"
        "                                   replace(...a); };")
    for _ in range(7):
        page.keys("k")
        time.sleep(0.05)
        page.keys("i")
        time.sleep(0.05)
    page.keys("m")
    s = page.state()
    started = time.time()
    want = "?size=%dx%d&shape=%s&curvature=1&info=1&metric=1" % (SIZE, SIZE, s["shape"])
    while search() != want and time.time() - started < 2:
        time.sleep(0.05)
    waited = time.time() - started
    check(search() == want and waited < 0.7,
          "the address follows the switches within half a second: %s after %.2f s, for %s"
          % (search(), waited, want))
    times = driver.execute_script("return window.qf_replaced")
    gaps = [b - a for a, b in zip(times, times[1:])]
    check(gaps and min(gaps) >= 499, "the address is replaced at most every half second: %s ms"
          % ["%.0f" % g for g in gaps])
    # The address opens what it shows.
    address = driver.execute_script("return location.href")
    again = Page(driver, address).state()
    check(all(again[k] == s[k] for k in ("shape", "curvature", "info", "view")),
          "the address opens what was shown: %s" % address)


def check_copy_link(driver, url):
    """Copy link puts the address of what is shown on the clipboard and says so."""
    page = Page(driver, url + "?size=%dx%d&c3=0.3&c5=0.1&zoom=1" % (SIZE, SIZE))
    origin = url.rstrip("/")
    driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": origin, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    page.keys("k")
    driver.find_element(By.ID, "copy-link").click()
    page.settle()
    said = driver.find_element(By.ID, "link-said").text
    copied = driver.execute_async_script(
        "const done = arguments[0];"
        "navigator.clipboard.readText().then(done, (e) => done('refused: ' + e));")
    want = origin + "/?size=%dx%d&shape=c3=0.3,c5=0.1&curvature=1&zoom=1" % (SIZE, SIZE)
    check(copied == want and said == "link copied",
          "Copy link copies %s and says so: %r, %r" % (want, copied, said))
    button = driver.find_element(By.ID, "copy-link")
    check(button.size["width"] >= 40 and button.size["height"] >= 40,
          "Copy link is large enough to touch: %s" % button.size)


def check_size_limits(driver, url):
    """A ?size beyond what WebGL draws or memory holds is held, said in words, and drawn; the
    browser's WebGL still works afterwards; a lost context is said and restored."""
    for query in ["?size=99999x99999", "?size=8192x8192"]:
        page = Page(driver, url + query)
        limits = driver.execute_script("return window.quellform.size_limits")
        w, h = driver.execute_script(
            "const c = document.getElementById('canvas'); return [c.width, c.height]")
        check(w <= limits["width"] and h <= limits["height"] and w * h <= limits["pixels"],
              "%s: the canvas %d x %d is held to %s" % (query, w, h, limits))
        check("is more than this browser draws" in words_on_page(driver),
              "%s: the page says it held the size: %r" % (query, words_on_page(driver)))
        centre = driver.execute_script(
            "const c = document.createElement('canvas'); c.width = 1; c.height = 1;"
            "const g = c.getContext('2d'); const s = document.getElementById('canvas');"
            "g.drawImage(s, s.width / 2, s.height / 2, 1, 1, 0, 0, 1, 1);"
            "return Array.from(g.getImageData(0, 0, 1, 1).data)")
        check(centre[:3] != [0, 0, 0], "%s: the surface is drawn: %s" % (query, centre))
    page = Page(driver, url + "?size=%dx%d&c3=0.2" % (SIZE, SIZE))
    check(page.state()["c3"] == 0.2, "WebGL works after the large sizes")
    # A lost context: the words, then the page again at its address once the context is back.
    driver.execute_script(
        "window.qf_lose = document.getElementById('canvas').getContext('webgl2')"
        ".getExtension('WEBGL_lose_context'); window.qf_lose.loseContext();")
    time.sleep(0.3)
    check("took the picture's WebGL context away" in words_on_page(driver)
          and not driver.execute_script("return window.quellform.ready"),
          "a lost context is said in words: %r" % words_on_page(driver))
    driver.execute_script("window.qf_lose.restoreContext()")
    started = time.time()
    while time.time() - started < 20:
        try:
            if driver.execute_script("return !!(window.quellform && window.quellform.ready"
                                     " && !window.qf_lose)"):
                break
        except Exception:  # the page is between two loads
            pass
        time.sleep(0.1)
    s = driver.execute_script("return window.quellform.ready && window.quellform.state()")
    check(s and s["c3"] == 0.2, "the context given back, the page opens the same shape: %s" % s)



def check_hosting(driver, url, site):
    """The site as served: text and the module gzipped for a browser that accepts it, byte for
    byte the files; the icons the program's own files."""
    for name in ["index.html", "quellform-page.wasm", "quellform-links.js"]:
        request = urllib.request.Request(url + name, headers={"Accept-Encoding": "gzip"})
        with urllib.request.urlopen(request) as reply:
            coding = reply.headers.get("Content-Encoding")
            body = reply.read()
        with open(os.path.join(site, name), "rb") as f:
            check(coding == "gzip" and zlib.decompress(body, 31) == f.read(),
                  "%s is served gzipped and whole (Content-Encoding %s)" % (name, coding))
    icons = driver.execute_script(
        "return Array.from(document.querySelectorAll('link[rel=icon]'), (l) => l.href)")
    here = os.path.dirname(os.path.abspath(__file__))
    for href in icons:
        with urllib.request.urlopen(href) as reply:
            served_icon = reply.read()
        with open(os.path.join(here, "..", "..", "packaging", "icons",
                               href.rsplit("/", 1)[1]), "rb") as f:
            check(served_icon == f.read(), "the icon %s is the program's own" % href)
    check(len(icons) >= 1, "the page has an icon: %s" % icons)


class Touch:
    """Fingers on the page through the DevTools protocol's touch events (the browser makes pointer
    events of pointerType "touch" from them, as from a touch screen)."""

    def __init__(self, driver):
        self.d = driver
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                               {"enabled": True, "maxTouchPoints": 5})

    def send(self, kind, points):
        self.d.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind,
            "touchPoints": [{"x": x, "y": y, "id": k} for k, (x, y) in enumerate(points)]})

    def drag(self, paths):
        """Puts one finger per path down at its first point, moves all of them through their
        points together and lifts them at the last."""
        self.send("touchStart", [path[0] for path in paths])
        for k in range(1, len(paths[0])):
            self.send("touchMove", [path[k] for path in paths])
        self.send("touchEnd", [])

    def close(self):
        self.d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})


def check_touch(driver, url):
    """A finger does what the left button does, two fingers what the middle button does, a long
    press opens the menu, and the canvas takes the browser's gestures."""
    page = Page(driver, url + "?size=%dx%d" % (SIZE, SIZE))
    touch = Touch(driver)
    settle = page.settle
    try:
        check(driver.execute_script(
            "return getComputedStyle(document.getElementById('canvas')).touchAction") == "none",
            "the canvas takes no browser gesture (touch-action: none)")
        # The same drag as the mouse's in check_keys_and_drags, every move counting.
        touch.drag([[(300, 300), (330, 315), (360, 330), (390, 345)]])
        settle()
        s = page.state()
        check(abs(s["c3"] - 0.09) < 1e-12 and abs(s["c5"] - 0.045) < 1e-12,
              "a finger's drag of 90 x 45 px gives c3 = 0.09, c5 = 0.045: %s, %s"
              % (s["c3"], s["c5"]))
        # Two fingers moving together swing the spotlight as a middle drag of their centre does:
        # the same swing from the mouse and from the fingers (flowing, so no shape moves).
        page.keys("f")
        swing = [(400, 400), (370, 420), (320, 450)]
        before = page.state()["spotlight_angles"]
        page.drag(swing, MouseButton.MIDDLE)
        by_mouse = page.state()["spotlight_angles"]
        touch.drag([[(x - 50, y) for x, y in swing], [(x + 50, y) for x, y in swing]])
        settle()
        s = page.state()
        by_fingers = s["spotlight_angles"]
        mouse_turn = [b - a for a, b in zip(before, by_mouse)]
        finger_turn = [b - a for a, b in zip(by_mouse, by_fingers)]
        check(mouse_turn != [0, 0] and finger_turn == mouse_turn,
              "two fingers swing the spotlight as the middle button does: %s by the fingers, %s "
              "by the mouse" % (finger_turn, mouse_turn))
        check(s["c3"] == 0.09 and s["mode"] == "flowing", "two fingers leave the shape: %s" % s)
        menu = driver.find_element(By.ID, "menu")
        # A tap is no long press; a finger held still is.
        touch.send("touchStart", [(400, 400)])
        touch.send("touchEnd", [])
        time.sleep(0.7)
        check(not menu.is_displayed(), "a tap opens no menu")
        touch.send("touchStart", [(400, 400)])
        time.sleep(0.7)
        check(menu.is_displayed(), "a long press opens the menu")
        touch.send("touchEnd", [])
        settle()
        check(menu.is_displayed(), "the menu stays open when the finger is lifted")
        touch.send("touchStart", [(100, 100)])
        touch.send("touchEnd", [])
        settle()
        check(not menu.is_displayed(), "a tap on the picture closes the menu")
        # A finger that moves is a drag, not a press: no menu, however long it is held.
        touch.send("touchStart", [(400, 400)])
        touch.send("touchMove", [(440, 400)])
        time.sleep(0.7)
        touch.send("touchEnd", [])
        check(not menu.is_displayed(), "a finger that moves opens no menu")
    finally:
        touch.close()
    errors = page.console_errors()
    check(not errors, "touch logs no error: %s" % errors)


def check_density(driver, url):
    """The canvas's backing store has one pixel per device pixel, at load and when the density
    changes, its CSS size unchanged; and the frame is drawn at that size."""
    sizes = lambda: driver.execute_script(
        "const c = document.getElementById('canvas'); const r = c.getBoundingClientRect();"
        "return [c.width, c.height, r.width, r.height]")
    metrics = lambda density: driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 900, "height": 700, "deviceScaleFactor": density, "mobile": False})

    def follows(density, css, what):
        started = time.time()
        while time.time() - started < 5:
            w, h, cw, ch = sizes()
            if (w, h) == (density * cw, density * ch):
                break
            time.sleep(0.05)
        w, h, cw, ch = sizes()
        check((cw, ch) == css and (w, h) == (density * cw, density * ch),
              "%s: at density %s the canvas is %s CSS px with %s x %s pixels"
              % (what, density, (cw, ch), w, h))

    try:
        metrics(2)
        for query, css in [("", (900, 700)), ("?size=400x300", (400, 300))]:
            page = Page(driver, url + query)
            follows(2, css, "loaded with %r" % query)
            frames = driver.execute_script("return window.quellform.frames")
            page.keys(Keys.ARROW_UP)
            check(driver.execute_script("return window.quellform.frames") > frames
                  and page.state()["commands"] == 1, "a frame is drawn at density 2")
            picture = page.d.execute_script(
                "const c = document.createElement('canvas'); c.width = 1; c.height = 1;"
                "const g = c.getContext('2d'); const s = document.getElementById('canvas');"
                "g.drawImage(s, s.width / 2, s.height / 2, 1, 1, 0, 0, 1, 1);"
                "return Array.from(g.getImageData(0, 0, 1, 1).data)")
            check(picture[:3] != [0, 0, 0],
                  "the frame at density 2 shows the surface in the canvas's centre: %s" % picture)
        # The density changes under the open page (a zoom, another screen).
        metrics(3)
        follows(3, (400, 300), "the density changed to 3")
        frames = driver.execute_script("return window.quellform.frames")
        page.keys(Keys.ARROW_UP)
        check(driver.execute_script("return window.quellform.frames") > frames,
              "a frame is drawn after the density changed")
        errors = page.console_errors()
        check(not errors, "density changes log no error: %s" % errors)
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_page_words(driver, url):
    """The page says it is loading until the first frame (and while the module cannot be had),
    and its canvas has an accessible name."""
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*.wasm"]})
    try:
        driver.get(url)
        time.sleep(1)
        loading = driver.find_element(By.ID, "loading")
        check(loading.is_displayed() and "Loading" in loading.text
              and not driver.execute_script("return window.quellform.ready"),
              "without its module the page says it is loading: %r" % loading.text)
    finally:
        driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
        driver.execute_cdp_cmd("Network.disable", {})
    driver.get_log("browser")  # the blocked module's errors are expected
    page = Page(driver, url + "?size=%dx%d" % (SIZE, SIZE))
    check(not driver.find_element(By.ID, "loading").is_displayed(),
          "the loading line is gone with the first frame")
    name = page.canvas.accessible_name
    check("Ricci flow" in name, "the canvas is named for screen readers: %r" % name)


def check_page_size(driver, url):
    """Without ?size the canvas fills the page and follows it."""
    page = Page(driver, url)
    size = lambda: driver.execute_script(
        "return [canvas.width, canvas.height, window.innerWidth, window.innerHeight]"
        .replace("canvas", "document.getElementById('canvas')"))
    w, h, inner_w, inner_h = size()
    check((w, h) == (inner_w, inner_h), "the canvas fills the page: %s" % size())
    driver.set_window_size(900, 700)
    started = time.time()
    while size()[:2] != size()[2:] and time.time() - started < 5:
        time.sleep(0.05)
    w2, h2, inner_w2, inner_h2 = size()
    check((w2, h2) == (inner_w2, inner_h2) and (w2, h2) != (w, h),
          "the canvas follows the page's size: %s, was %s" % (size(), (w, h)))
    frames = driver.execute_script("return window.quellform.frames")
    page.keys(Keys.ARROW_UP)
    check(driver.execute_script("return window.quellform.frames") > frames,
          "a frame is drawn at the new size")
    driver.set_window_size(1000, 1000)


# ---------------------------------------------------------------- controls, gestures, menu, iframe

# The buttons beside the picture: their accessible names, each with the switch of state() it
# shows as pressed (None: a button that does, not a switch).
CONTROLS = [("Play", "playing"), ("Step", None), ("Keep area", "area_keeping"),
            ("Start again", None), ("New shape", None), ("Info", "info"),
            ("Colours", "curvature"), ("Help", "help"), ("Copy link", None)]


@contextlib.contextmanager
def screen(driver, width, height, density, touch):
    """The page's screen emulated: its CSS size, density and, for a phone, touch."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": density, "mobile": touch})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                           {"enabled": touch, "maxTouchPoints": 5})
    try:
        yield
    finally:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def rect(driver, element):
    return driver.execute_script(
        "const r = arguments[0].getBoundingClientRect();"
        "return {left: r.left, top: r.top, right: r.right, bottom: r.bottom,"
        "        width: r.width, height: r.height}", element)


def viewport(driver):
    return driver.execute_script(
        "return {width: document.documentElement.clientWidth,"
        "        height: document.documentElement.clientHeight}")


def inside(r, view):
    return r["left"] >= 0 and r["top"] >= 0 and r["right"] <= view["width"] + 0.5 \
        and r["bottom"] <= view["height"] + 0.5


def control(driver, name):
    found = [b for b in driver.find_elements(By.CSS_SELECTOR, "#controls button")
             if b.get_attribute("aria-label") == name]
    return found[0] if found else None


def tap(driver, touch, element):
    """A finger's tap on the middle of the element."""
    r = rect(driver, element)
    at = (int(r["left"] + r["width"] / 2), int(r["top"] + r["height"] / 2))
    touch.send("touchStart", [at])
    touch.send("touchEnd", [])


def check_controls(driver, url):
    """The buttons on a phone (390 x 844 CSS px at density 3, tapped) and at a laptop (clicked):
    large enough to touch, named, doing what their keys do, clear of the picture on the phone,
    named by the page's help, and folded away at a desk for good."""
    with screen(driver, 390, 844, 3, True):
        driver.get(url + "?nothing")  # a clean slate for the remembered fold
        driver.execute_script("localStorage.clear()")
        page = Page(driver, url)
        touch = Touch(driver)
        canvas = rect(driver, page.canvas)
        bar = rect(driver, driver.find_element(By.ID, "controls"))
        check(bar["top"] >= canvas["bottom"] - 0.5 and canvas["bottom"] > 600,
              "on a phone the buttons are below the canvas, not over it: bar %s, canvas %s"
              % (bar, canvas))
        sizes = {}
        for name, _ in CONTROLS:
            button = control(driver, name)
            if not check(button is not None, "a button named %r" % name):
                continue
            r = rect(driver, button)
            sizes[name] = (r["width"], r["height"])
            check(r["width"] >= 40 and r["height"] >= 40 and inside(r, viewport(driver)),
                  "the button %s is at least 40 CSS px and on screen: %s" % (name, r))
            check(button.accessible_name == name, "the button's accessible name is %r: %r"
                  % (name, button.accessible_name))
            check(button.get_attribute("aria-disabled") is None,
                  "the button %s is enabled once the picture is drawn" % name)
        # Each does what its key does, the state before and after.
        s = page.state()
        tap(driver, touch, control(driver, "Step"))
        page.settle()
        after = page.state()
        check(after["commands"] == s["commands"] + 1 and after["mode"] == "flowing",
              "Step is one flow command, as the up arrow: %s" % after)
        tap(driver, touch, control(driver, "Play"))
        page.settle()
        check(page.state()["playing"] and control(driver, "Play").get_attribute(
            "aria-pressed") == "true", "Play plays, and shows it")
        time.sleep(0.3)
        tap(driver, touch, control(driver, "Play"))
        page.settle()
        s = page.state()
        check(not s["playing"] and s["commands"] > after["commands"],
              "Play again pauses, after flow commands: %s" % s)
        tap(driver, touch, control(driver, "Keep area"))
        page.settle()
        check(page.state()["area_keeping"], "Keep area turns the area-keeping flow on")
        tap(driver, touch, control(driver, "Keep area"))
        page.settle()
        check(not page.state()["area_keeping"], "Keep area again turns it off")
        tap(driver, touch, control(driver, "Start again"))
        page.settle()
        s = page.state()
        check(s["commands"] == 0 and s["t"] == 0 and s["still_ok"],
              "Start again starts the shape again, as Return: %s" % s)
        page.keys(Keys.ARROW_UP)
        tap(driver, touch, control(driver, "New shape"))
        page.settle()
        check(page.state()["mode"] == "choosing", "New shape turns shape choosing on, as the menu")
        for name, switch in CONTROLS:
            if switch not in ("info", "curvature", "help"):
                continue
            tap(driver, touch, control(driver, name))
            page.settle()
            check(page.state()[switch] and control(driver, name).get_attribute("aria-pressed")
                  == "true", "%s turns %s on and shows it pressed" % (name, switch))
            # Help again turns its pages (three on this phone), then closes it.
            for _ in range(6):
                tap(driver, touch, control(driver, name))
                page.settle()
                if not page.state()[switch]:
                    break
            check(not page.state()[switch], "%s turns %s off again" % (name, switch))
        # The page's help and hint name every button.
        help_text = driver.execute_script(
            "return Module.UTF8ToString(Module._qf_page_help())")
        for name, _ in CONTROLS:
            check(name in help_text, "the page's help names the button %s" % name)
        check("quits" not in help_text and "downloads" in help_text,
              "the page's help does not quit, and p downloads")
        touch.close()
        errors = page.console_errors()
        check(not errors, "the buttons log no error: %s" % errors)
    print("controls on a phone: Play %r CSS px" % (sizes.get("Play"),))
    # A refused link's words on a phone held upright: above the bar, over none of its buttons.
    with screen(driver, 390, 844, 3, True):
        Page(driver, url + "?c3=2")
        block = rect(driver, driver.find_element(By.ID, "link-words"))
        bar = rect(driver, driver.find_element(By.ID, "controls"))
        check(block["height"] > 0 and block["bottom"] <= bar["top"] + 0.5,
              "a refused link's words on a phone lie above the buttons: %s, bar %s" % (block, bar))

    # At a desk: clicked, and folded away for good (the fold remembered over a reload).
    with screen(driver, 1280, 800, 2, False):
        page = Page(driver, url)
        s = page.state()
        control(driver, "Step").click()
        page.settle()
        check(page.state()["commands"] == s["commands"] + 1, "a click on Step steps")
        page.keys(Keys.ARROW_UP)
        check(page.state()["commands"] == s["commands"] + 2,
              "after a click the keys still reach the picture")
        fold = driver.find_element(By.CSS_SELECTOR, "#controls .fold")
        check(fold.accessible_name == "Hide controls", "the fold button: %r" % fold.accessible_name)
        fold.click()
        check(not control(driver, "Play").is_displayed()
              and fold.get_attribute("aria-expanded") == "false",
              "Hide controls folds the buttons away")
        page = Page(driver, url)
        check(not control(driver, "Play").is_displayed(), "the fold is remembered over a reload")
        driver.find_element(By.CSS_SELECTOR, "#controls .fold").click()
        check(control(driver, "Play").is_displayed(), "Show controls brings them back")
        page = Page(driver, url)
        check(control(driver, "Play").is_displayed(), "and that is remembered too")


def check_pinch(driver, url):
    """Two fingers spreading or closing zoom the picture, and the page neither zooms nor
    scrolls; the spotlight stays where it was."""
    with screen(driver, 390, 844, 3, True):
        page = Page(driver, url)
        touch = Touch(driver)
        page.keys("f")
        before = page.state()
        page_scale = lambda: driver.execute_script(
            "return [visualViewport.scale, window.scrollX, window.scrollY,"
            "        visualViewport.offsetLeft, visualViewport.offsetTop]")
        # 100 CSS px apart, spread to 250: two and a half times.
        touch.drag([[(145 - 10 * k, 350) for k in range(0, 8)] + [(70, 350)],
                    [(245 + 10 * k, 350) for k in range(0, 8)] + [(320, 350)]])
        page.settle()
        s = page.state()
        check(abs(s["picture_zoom"] - 2.5) < 1e-12,
              "fingers spread from 100 to 250 CSS px zoom the picture 2.5 times: %s"
              % s["picture_zoom"])
        check(s["spotlight_angles"] == before["spotlight_angles"],
              "a pinch leaves the spotlight: %s, was %s"
              % (s["spotlight_angles"], before["spotlight_angles"]))
        check(page_scale() == [1, 0, 0, 0, 0], "the page neither zooms nor scrolls: %s"
              % page_scale())
        # Closing them back from 250 to 125: half of that.
        touch.drag([[(70 + 10 * k, 400) for k in range(0, 7)] + [(132.5, 400)],
                    [(320 - 10 * k, 400) for k in range(0, 7)] + [(257.5, 400)]])
        page.settle()
        s = page.state()
        check(abs(s["picture_zoom"] - 1.25) < 1e-12,
              "closing them to half the spread halves the zoom: %s" % s["picture_zoom"])
        # A finger dragged up the canvas, as to scroll: the shape or the trackball, not the page.
        touch.drag([[(200, 600), (200, 500), (200, 300), (200, 100)]])
        page.settle()
        check(page_scale() == [1, 0, 0, 0, 0], "a finger's drag scrolls nothing: %s"
              % page_scale())
        # The picture is larger: its middle row has more surface in it.
        touch.close()
        errors = page.console_errors()
        check(not errors, "pinching logs no error: %s" % errors)


HOST = ("document.body.innerHTML = '<p><input id=\"host\" value=\"the course page\"></p>"
        "<iframe id=\"frame\" src=\"%s\" width=\"%d\" height=\"%d\""
        " style=\"margin-left: 30px; border: 0\"></iframe>';")


def framed(driver, url, query, width, height):
    """The page in an iframe of a page of the same site (a course page): returns once the frame's
    first frame is drawn, with the driver in the host page."""
    driver.get(url + "no-such-page")  # a page of the same origin to stand for the host
    driver.execute_script(HOST % (url + query, width, height))
    frame = driver.find_element(By.ID, "frame")
    driver.switch_to.frame(frame)
    started = time.time()
    while not driver.execute_script("return !!(window.quellform && window.quellform.ready)"):
        if time.time() - started > 20:
            raise RuntimeError("the framed page drew no first frame in 20 s")
        time.sleep(0.05)
    driver.switch_to.default_content()
    return frame


def framed_state(driver, frame):
    driver.switch_to.frame(frame)
    try:
        return driver.execute_script("return window.quellform.state()")
    finally:
        driver.switch_to.default_content()


def check_iframe(driver, url):
    """Inside a course page's iframe the page takes no key until it is clicked, and its menu stays
    inside the frame; at the top of a window it takes the keys at once."""
    page = Page(driver, url + "?size=400x300")
    check(driver.execute_script("return document.activeElement === document.getElementById("
                                "'canvas')"), "at top level the canvas has the keys at once")
    frame = framed(driver, url, "", 420, 320)
    driver.get_log("browser")  # the host page stands on a missing page of the site: its 404s
    time.sleep(0.3)
    ActionChains(driver).send_keys(" ").perform()
    time.sleep(0.3)
    s = framed_state(driver, frame)
    check(not s["playing"] and driver.execute_script(
        "return document.activeElement !== document.getElementById('frame')"),
        "a space on the course page does not reach the framed page: %s" % s)
    driver.switch_to.frame(frame)
    canvas = driver.find_element(By.ID, "canvas")
    ActionChains(driver).move_to_element_with_offset(canvas, 0, 0).click().perform()
    ActionChains(driver).send_keys(Keys.ARROW_UP).perform()
    driver.switch_to.default_content()
    time.sleep(0.3)
    s = framed_state(driver, frame)
    check(s["commands"] == 1, "once clicked the framed page takes the keys: %s" % s)
    # The menu near the frame's bottom right corner stays inside the frame.
    driver.switch_to.frame(frame)
    try:
        r = rect(driver, canvas)
        ActionChains(driver).move_to_element_with_offset(
            canvas, int(r["width"] / 2) - 8, int(r["height"] / 2) - 8).context_click().perform()
        menu = driver.find_element(By.ID, "menu")
        view = viewport(driver)
        m = rect(driver, menu)
        check(menu.is_displayed() and inside(m, view) and view["width"] == 420,
              "the menu opened near the frame's corner stays inside the frame: %s in %s"
              % (m, view))
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
    finally:
        driver.switch_to.default_content()
    errors = page.console_errors()
    check(not errors, "the framed page logs no error: %s" % errors)


def check_menu_on_screen(driver, url):
    """The menu opened near a corner stays on screen, and its View submenu opens to the side that
    has room, on a 390 px phone (a long press, a tap on View) and at a desk (the right button)."""
    with screen(driver, 390, 844, 3, True):
        page = Page(driver, url)
        touch = Touch(driver)
        canvas = rect(driver, page.canvas)
        for x, y in [(380, int(canvas["bottom"]) - 10), (10, 10), (380, 10)]:
            touch.send("touchStart", [(x, y)])
            time.sleep(0.7)
            touch.send("touchEnd", [])
            menu = driver.find_element(By.ID, "menu")
            view = viewport(driver)
            check(menu.is_displayed() and inside(rect(driver, menu), view),
                  "a long press at %s opens the menu on screen: %s in %s"
                  % ((x, y), rect(driver, menu), view))
            entry = [li for li in menu.find_elements(By.CSS_SELECTOR, "li.sub")
                     if li.text.startswith("View")][0]
            tap(driver, touch, entry)
            sub = entry.find_element(By.TAG_NAME, "ul")
            check(sub.is_displayed() and inside(rect(driver, sub), view),
                  "View opens its submenu on screen at %s: %s in %s"
                  % ((x, y), rect(driver, sub), view))
            touch.send("touchStart", [(200, 300)])
            touch.send("touchEnd", [])
            page.settle()
        touch.close()
    page = Page(driver, url)
    r = rect(driver, page.canvas)
    ActionChains(driver).move_to_element_with_offset(
        page.canvas, int(r["width"] / 2) - 5, int(r["height"] / 2) - 5).context_click().perform()
    menu = driver.find_element(By.ID, "menu")
    view = viewport(driver)
    check(inside(rect(driver, menu), view),
          "the right button near the bottom right corner opens the menu on screen: %s in %s"
          % (rect(driver, menu), view))
    entry = [li for li in menu.find_elements(By.CSS_SELECTOR, "li.sub")
             if li.text.startswith("View")][0]
    ActionChains(driver).move_to_element(entry).perform()
    sub = entry.find_element(By.TAG_NAME, "ul")
    check(sub.is_displayed() and inside(rect(driver, sub), view),
          "and its View submenu opens to the side with room: %s" % rect(driver, sub))
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()


def check_text_size(driver, url):
    """The overlay's text is sized in CSS pixels: at least 10 on a phone at density 3 (the info
    overlay and the hint), 11 in the help; at a laptop at density 2 the window's 14."""
    screens = [(390, 844, 3, True, 10), (1280, 800, 2, False, 14)]
    for width, height, density, touch, least in screens:
        with screen(driver, width, height, density, touch):
            page = Page(driver, url)
            hint = page.state()["font_px"] / density
            page.keys("i")
            info = page.state()["font_px"] / density
            page.keys("i", "h")
            helped = page.state()["font_px"] / density
            check(hint >= least and info >= least and helped >= 11,
                  "at %d x %d CSS px, density %s, the text is %s, %s and %s CSS px (hint, info, "
                  "help; at least %s)" % (width, height, density, hint, info, helped, least))
            print("text on %d x %d at density %s: hint %.1f, info %.1f, help %.1f CSS px"
                  % (width, height, density, hint, info, helped))


def check_file_page(driver, site):
    """Opened as a file the page says to serve it, not a black page."""
    driver.get("file://" + os.path.abspath(site) + "/index.html")
    time.sleep(1.5)
    message = driver.find_element(By.ID, "message")
    check(message.is_displayed() and "scripts/web.sh --serve" in message.text
          and not driver.find_element(By.ID, "loading").is_displayed(),
          "a page opened as a file says to serve it: %r" % message.text)
    play = control(driver, "Play")
    check(play is not None and play.get_attribute("aria-disabled") == "true",
          "its buttons say that they do nothing")
    driver.get_log("browser")  # the refused module's errors are expected


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--window", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp()
    try:
        with served(os.path.abspath(args.site)) as url:
            driver = browser(work)
            try:
                window_dir = os.path.join(work, "window")
                os.makedirs(window_dir)
                window = Window(args.window, cwd=window_dir)
                try:
                    page = Page(driver, url + "?size=%dx%d" % (SIZE, SIZE))
                    first = [page.first_frame_ms]
                    pictures = check_pictures(page, window, work)
                    check_download_chunks(page, window, work, window_dir)
                finally:
                    window.close()
                page = Page(driver, url + "?size=%dx%d" % (SIZE, SIZE))
                first.append(page.first_frame_ms)
                check_keys_and_drags(page)
                rate = check_play(page)
                check_teaching(page)
                check_menu_and_picture(page)
                first.append(check_shape_link(driver, url))
                check_links(driver, url)
                check_three_sphere(driver, url)
                check_address(driver, url)
                check_copy_link(driver, url)
                check_size_limits(driver, url)
                check_hosting(driver, url, os.path.abspath(args.site))
                check_page_size(driver, url)
                check_touch(driver, url)
                check_density(driver, url)
                check_page_words(driver, url)
                # A browser of its own for the phone: after a two-finger touch of one page
                # (check_touch) Chromium's touch emulation hands the next page's two fingers to
                # its own pinch zoom, whatever the page (the page before these checks too).
                phone = browser(work)
                try:
                    check_controls(phone, url)
                    check_pinch(phone, url)
                    check_menu_on_screen(phone, url)
                    check_iframe(phone, url)
                    check_text_size(phone, url)
                    check_file_page(phone, args.site)
                finally:
                    phone.quit()
                errors = page.console_errors()
                check(not errors, "nothing is logged as an error: %s" % errors)
                print("first frame: %s ms after the page was opened" %
                      ", ".join("%.0f" % f for f in first))
                check(max(first) <= 2000, "the first frame within 2 s")
                print(json.dumps({"first_frame_ms": first, "frames_per_second": rate,
                                  "differing_share": pictures}))
            finally:
                driver.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all page checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
