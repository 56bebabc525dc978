#!/usr/bin/python3
"""The page in Firefox ESR (under the X server of scripts/with-xvfb.sh, WebGL2 on Mesa), driven
through Firefox's own remote protocol (Marionette; Debian has no geckodriver): the first frame,
the state, keys and a shape drag (by the mouse and by a finger), no script error, and the canvas against the desktop window in
the same states.

    scripts/with-xvfb.sh tests/web/firefox_test.py --site build/web/site --window build/release/app/quellform
"""

import argparse
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import MOST_DIFFERING, SIZE, Window, check, differing_share, failures, served  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Marionette:
    """The few commands of Marionette's protocol the test needs: length-prefixed JSON messages,
    [0, id, command, parameters] out and [1, id, error, result] back."""

    def __init__(self, port):
        started = time.time()
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port))
                break
            except OSError:
                if time.time() - started > 60:
                    raise
                time.sleep(0.2)
        self.buffer = b""
        self.id = 0
        self.receive()  # the greeting
        self.command("WebDriver:NewSession", {})

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.socket.recv(65536)
        length, rest = self.buffer.split(b":", 1)
        length = int(length)
        while len(rest) < length:
            rest += self.socket.recv(65536)
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def command(self, name, parameters):
        self.id += 1
        data = json.dumps([0, self.id, name, parameters]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        reply = self.receive()
        if reply[2] is not None:
            raise RuntimeError("%s: %s" % (name, reply[2]))
        return reply[3]

    def script(self, body, *args):
        return self.command("WebDriver:ExecuteScript", {"script": body, "args": list(args)})["value"]

    def actions(self, actions):
        self.command("WebDriver:PerformActions", {"actions": actions})
        self.command("WebDriver:ReleaseActions", {})

    def keys(self, *keys):
        sequence = []
        for k in keys:
            sequence += [{"type": "keyDown", "value": k}, {"type": "keyUp", "value": k}]
        self.actions([{"type": "key", "id": "keyboard", "actions": sequence}])
        self.settle()

    def drag(self, points, pointer="mouse"):
        """A drag with the left button of a mouse, or with one finger ("touch")."""
        sequence = [{"type": "pointerMove", "x": points[0][0], "y": points[0][1], "duration": 0},
                    {"type": "pointerDown", "button": 0}]
        for x, y in points[1:]:
            sequence.append({"type": "pointerMove", "x": x, "y": y, "duration": 0})
        sequence.append({"type": "pointerUp", "button": 0})
        self.actions([{"type": "pointer", "id": pointer, "parameters": {"pointerType": pointer},
                       "actions": sequence}])
        self.settle()

    def click(self, selector):
        """A click of the mouse on the element of the CSS selector (WebDriver's element click)."""
        element = self.command("WebDriver:FindElement",
                               {"using": "css selector", "value": selector})
        reference = element["value"] if "value" in element else element
        self.command("WebDriver:ElementClick", {"id": list(reference.values())[0]})
        self.settle()

    def settle(self):
        self.command("WebDriver:ExecuteAsyncScript", {
            "script": "const done = arguments[0];"
                      "requestAnimationFrame(() => requestAnimationFrame(() => done()));",
            "args": []})

    def canvas_png(self, path):
        element = self.command("WebDriver:FindElement", {"using": "css selector", "value": "#canvas"})
        reference = element["value"] if "value" in element else element
        data = self.command("WebDriver:TakeScreenshot", {"id": list(reference.values())[0],
                                                         "full": False, "hash": False})["value"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


def check_controls_and_gestures(m):
    """The buttons beside the picture do what their keys do, and the menu opened near the corner
    stays on screen."""
    state = lambda: m.script("return window.quellform.state()")
    button = lambda name: '#controls button[aria-label="%s"]' % name
    before = state()
    m.click(button("Step"))
    after = state()
    check(after["commands"] == before["commands"] + 1 and after["mode"] == "flowing",
          "Firefox: Step is one flow command: %s" % after)
    m.click(button("Play"))
    check(state()["playing"], "Firefox: Play plays")
    time.sleep(0.3)
    m.click(button("Play"))
    s = state()
    check(not s["playing"] and s["commands"] > after["commands"],
          "Firefox: Play again pauses, after flow commands: %s" % s)
    m.click(button("Keep area"))
    check(state()["area_keeping"], "Firefox: Keep area turns the area-keeping flow on")
    m.click(button("Keep area"))
    m.click(button("Start again"))
    s = state()
    check(s["commands"] == 0 and not s["area_keeping"] and s["still_ok"],
          "Firefox: Start again starts the shape again: %s" % s)
    # (Marionette's touch actions move one finger only: the pinch is tested in Chromium.)
    # The right button near the bottom right corner of the window.
    m.actions([{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                "actions": [{"type": "pointerMove", "x": 795, "y": 795, "duration": 0},
                            {"type": "pointerDown", "button": 2},
                            {"type": "pointerUp", "button": 2}]}])
    box = m.script("const r = document.getElementById('menu').getBoundingClientRect();"
                   "return [r.left, r.top, r.right, r.bottom, document.documentElement.clientWidth,"
                   "        document.documentElement.clientHeight, r.width]")
    check(box[6] > 0 and box[0] >= 0 and box[1] >= 0 and box[2] <= box[4] and box[3] <= box[5],
          "Firefox: the menu near the corner stays on screen: %s" % box)
    m.keys("\ue00c")  # Escape closes it


def check_iframe(m, url):
    """Inside a course page's iframe the page takes no key until it is clicked."""
    m.command("WebDriver:Navigate", {"url": url + "no-such-page"})  # a page of the same origin
    m.script("document.body.innerHTML = '<p><input id=\"host\"></p><iframe id=\"frame\" src=\"' +"
             " arguments[0] + '\" width=\"420\" height=\"320\"></iframe>';"
             "document.getElementById('host').focus();", url)
    found = m.command("WebDriver:FindElement", {"using": "css selector", "value": "#frame"})
    frame = found["value"] if "value" in found else found
    m.command("WebDriver:SwitchToFrame", {"element": list(frame.values())[0]})
    started = time.time()
    while not m.script("return !!(window.quellform && window.quellform.ready)"):
        if time.time() - started > 20:
            raise RuntimeError("the framed page drew no first frame in Firefox in 20 s")
        time.sleep(0.05)
    m.command("WebDriver:SwitchToParentFrame", {})
    m.keys(" ", "\ue013")  # space and the up arrow, on the course page
    m.command("WebDriver:SwitchToFrame", {"element": list(frame.values())[0]})
    s = m.script("return window.quellform.state()")
    check(not s["playing"] and s["commands"] == 0,
          "Firefox: keys on the course page do not reach the framed page: %s" % s)
    m.click("#canvas")
    m.keys("\ue013")
    s = m.script("return window.quellform.state()")
    check(s["commands"] == 1, "Firefox: once clicked the framed page takes the keys: %s" % s)
    m.command("WebDriver:SwitchToParentFrame", {})


def check_file_page(m, site):
    """Firefox lets a page opened as a file load its program (Chromium does not, and the page then
    says to serve it, tests/web/page_test.py): it runs, and the words about serving go."""
    m.command("WebDriver:Navigate", {"url": "file://" + os.path.abspath(site) + "/index.html"})
    started = time.time()
    while not m.script("return !!(window.quellform && window.quellform.ready)"):
        if time.time() - started > 20:
            break
        time.sleep(0.1)
    shown = m.script("const m = document.getElementById('message');"
                     "return [!!(window.quellform && window.quellform.ready), m.hidden]")
    check(shown == [True, True], "Firefox: a page opened as a file runs, without the words "
          "about serving it: ready, words hidden = %s" % shown)
def opened(m, url):
    m.command("WebDriver:Navigate", {"url": url})
    started = time.time()
    while not m.script("return !!(window.quellform && window.quellform.ready)"):
        if time.time() - started > 20:
            raise RuntimeError("no first frame in Firefox in 20 s: %s" % url)
        time.sleep(0.05)
    return m.script("return window.quellform.state()")


def check_links(m, url):
    """A link with a higher mode and the view's switches opens them; the address follows a drag;
    a refused link says why on the page."""
    state = opened(m, url + "?size=%dx%d&shape=c3=0.1,c5=0.4,c9=0.05&curvature=1&metric=1"
                   % (SIZE, SIZE))
    check(state["shape"] == "c3=0.1,c5=0.4,c9=0.05" and state["curvature"]
          and state["view"] == "metric" and state["mode"] == "choosing",
          "Firefox: the link opens its modes and switches: %s" % state)
    m.keys("s")
    m.drag([(300, 300), (330, 315), (360, 330)])
    time.sleep(0.7)
    state = m.script("return window.quellform.state()")
    search = m.script("return location.search")
    check(search == "?size=%dx%d&shape=%s&curvature=1" % (SIZE, SIZE, state["shape"])
          and state["shape"] != "c3=0.1,c5=0.4,c9=0.05",
          "Firefox: the address follows the drag and the view: %s for %s"
          % (search, state["shape"]))
    state = opened(m, url + "?c3=2")
    words = m.script("const b = document.getElementById('link-words');"
                     "return b && !b.hidden ? b.innerText : ''")
    check(state["shape"] == "c3=0,c5=0" and "c3=2: refused: the radius turns negative" in words,
          "Firefox: a refused link says why and opens the round sphere: %r, %s"
          % (words, state["shape"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--window", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp()
    profile = os.path.join(work, "profile")
    os.makedirs(profile)
    port = free_port()
    with open(os.path.join(profile, "user.js"), "w") as f:
        f.write('user_pref("marionette.port", %d);\n' % port)
        f.write('user_pref("browser.shell.checkDefaultBrowser", false);\n')
    firefox = subprocess.Popen(["firefox-esr", "--marionette", "--no-remote", "--profile", profile,
                                "--width", "1000", "--height", "1000"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with served(os.path.abspath(args.site)) as url:
            m = Marionette(port)
            # Script errors and console.error calls of the page, kept for the end.
            m.command("WebDriver:Navigate", {"url": url + "?size=%dx%d" % (SIZE, SIZE)})
            m.script("window.qf_errors = [];"
                     "window.addEventListener('error', e => window.qf_errors.push(String(e.message)));"
                     "const error = console.error.bind(console);"
                     "console.error = (...a) => { window.qf_errors.push(a.join(' ')); error(...a); };")
            started = time.time()
            while not m.script("return !!(window.quellform && window.quellform.ready)"):
                if time.time() - started > 20:
                    raise RuntimeError("no first frame in Firefox in 20 s")
                time.sleep(0.05)
            first = m.script("return window.quellform.first_frame_ms")
            print("firefox: first frame %.0f ms after the page was opened" % first)
            check(first <= 2000, "Firefox: the first frame within 2 s")
            state = m.script("return window.quellform.state()")
            check(state["mode"] == "choosing" and state["commands"] == 0,
                  "Firefox: the page starts as the window does: %s" % state)

            window = Window(args.window)
            try:
                shape = [(300, 300), (330, 315), (360, 330), (390, 345)]
                steps = [("start", lambda: None, lambda: None),
                         ("shape", lambda: m.drag(shape), lambda: window.drag(shape)),
                         ("flowed", lambda: m.keys(*["\ue013"] * 10),
                          lambda: window.keys(*["Up"] * 10))]
                for name, on_page, on_window in steps:
                    on_page()
                    on_window()
                    ours = os.path.join(work, "firefox-%s.png" % name)
                    theirs = os.path.join(work, "window-%s.png" % name)
                    m.canvas_png(ours)
                    window.screenshot(theirs)
                    share = differing_share(ours, theirs)
                    print("firefox pictures: %-8s %.2f %% of the pixels differ" % (name, 100 * share))
                    check(share <= MOST_DIFFERING, "Firefox %s: %.2f %% of the pixels differ"
                          % (name, 100 * share))
            finally:
                window.close()
            m.keys("k")
            state = m.script("return window.quellform.state()")
            check(abs(state["c3"] - 0.09) < 1e-12 and abs(state["c5"] - 0.045) < 1e-12
                  and state["commands"] == 10 and state["curvature"],
                  "Firefox: the drag, ten up arrows and k: %s" % state)
            # A finger's drag moves the shape as the mouse's does (n: choosing again, from the
            # shape now shown).
            m.keys("n")
            before = m.script("return window.quellform.state()")
            m.drag(shape, "touch")
            state = m.script("return window.quellform.state()")
            check(abs(state["c3"] - before["c3"] - 0.09) < 1e-12
                  and abs(state["c5"] - before["c5"] - 0.045) < 1e-12,
                  "Firefox: a finger's drag of 90 x 45 px moves c3 by 0.09, c5 by 0.045: %s, %s "
                  "from %s, %s" % (state["c3"], state["c5"], before["c3"], before["c5"]))
            check_controls_and_gestures(m)
            check_links(m, url)
            keep = os.environ.get("QUELLFORM_WEB_PICTURES")
            if keep:
                os.makedirs(keep, exist_ok=True)
                for f in os.listdir(work):
                    if f.endswith(".png"):
                        shutil.copy(os.path.join(work, f), keep)
            errors = m.script("return window.qf_errors")
            check(not errors, "Firefox: no script error: %s" % errors)
            check_iframe(m, url)
            check_file_page(m, args.site)
    finally:
        firefox.kill()
        firefox.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all Firefox checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
