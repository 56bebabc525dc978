#!/usr/bin/python3
"""Makes docs/images/browser.png: the page in headless Chromium (software WebGL) at 800 x 800 on
the peanut c3 = 0.3, c5 = 0.1, flowed 40 steps with the curvature colours and the info overlay,
the same state as the window's docs/images/curvature.png.

    scripts/web.sh && scripts/browser-screenshot.py [--site build/web/site] [--out FILE]

It drives the page through the helpers of the page's own test (tests/web/page_test.py)."""

import argparse
import os
import sys
import tempfile

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(here, "tests", "web"))

import page_test  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--site", default=os.path.join(here, "build", "web", "site"))
    parser.add_argument("--out", default=os.path.join(here, "docs", "images", "browser.png"))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print("browser-screenshot: no site in %s (scripts/web.sh builds it)" % args.site,
              file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as downloads, page_test.served(args.site) as url:
        driver = page_test.browser(downloads)
        try:
            page = page_test.Page(driver, url + "?size=800x800&c3=0.3&c5=0.1")
            page.keys(*([Keys.ARROW_UP] * 40))
            page.keys("k", "i")
            state = page.state()
            if state["commands"] != 40 or not state["curvature"] or not state["info"]:
                print("browser-screenshot: the page is not in the state asked for: %s" % state,
                      file=sys.stderr)
                return 1
            page.screenshot(args.out)
        finally:
            driver.quit()
    print(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
