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
import shutil
import subprocess
import sys
import tempfile
import threading
import time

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


class QuietHandler(http.server.SimpleHTTPRequestHandler):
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
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdout=subprocess.DEVNULL)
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
    page.menu("Quit")
    check(not page.state()["playing"], "Quit ends play and the page goes on")
    pictures = page.d.execute_script("return window.quellform.pictures")
    page.keys("p")
    page.settle()
    last = page.d.execute_script("return window.quellform.last_picture")
    check(page.d.execute_script("return window.quellform.pictures") == pictures + 1
          and last["name"] == "quellform-0001.png" and last["width"] == SIZE
          and last["height"] == SIZE, "p downloads the picture: %s" % last)
    page.menu("Save picture")
    page.settle()
    last = page.d.execute_script("return window.quellform.last_picture")
    check(last["name"] == "quellform-0002.png", "Save picture downloads the next: %s" % last)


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
                window = Window(args.window)
                try:
                    page = Page(driver, url + "?size=%dx%d" % (SIZE, SIZE))
                    first = [page.first_frame_ms]
                    pictures = check_pictures(page, window, work)
                finally:
                    window.close()
                page = Page(driver, url + "?size=%dx%d" % (SIZE, SIZE))
                first.append(page.first_frame_ms)
                check_keys_and_drags(page)
                rate = check_play(page)
                check_teaching(page)
                check_menu_and_picture(page)
                first.append(check_shape_link(driver, url))
                check_page_size(driver, url)
                check_touch(driver, url)
                check_density(driver, url)
                check_page_words(driver, url)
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
