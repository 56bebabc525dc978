#!/usr/bin/env python3
"""The page's menu (web/site/quellform-ui.js) has the window's entries (app/glut_menus.cpp): the
same labels with the same values, the same submenus, in the same order.

    tests/web/menu_entries_match.py SOURCE_DIR"""

import re
import sys


def window_menus(text):
    """The main menu's entries as [label, value] or [label, [entries of the submenu]]."""
    menus = {}
    current = None
    main = None
    for line in text.splitlines():
        m = re.search(r"(?:const int (\w+) = )?glutCreateMenu\((\w+)\)", line)
        if m:
            current = []
            menus[m.group(1) or "main"] = current
            if m.group(1) is None:
                main = current
            continue
        m = re.search(r'glutAddMenuEntry\("([^"]*)", (\w+)\)', line)
        if m:
            current.append([m.group(1), m.group(2)])
            continue
        m = re.search(r'glutAddSubMenu\("([^"]*)", (\w+)\)', line)
        if m:
            current.append([m.group(1), menus[m.group(2)]])
    return main


def constants(text):
    return {name: int(value) for name, value in
            re.findall(r"inline constexpr int (menu_\w+) = (\d+);", text)}


def page_menus(text):
    block = re.search(r"const entries = (\[.*?\n  \]);", text, re.S).group(1)
    # The entries are plain JSON but for the trailing commas.
    import json
    return json.loads(re.sub(r",(\s*\])", r"\1", block))


def flatten(entries, values):
    out = []
    for entry in entries:
        if isinstance(entry[1], list):
            out.append([entry[0], flatten(entry[1], values)])
        else:
            out.append([entry[0], values.get(entry[1], entry[1])])
    return out


def main():
    root = sys.argv[1]
    window = window_menus(open(root + "/app/glut_menus.cpp").read())
    values = constants(open(root + "/app/callbacks.h").read())
    expected = flatten(window, values)
    page = [[e[0], [[s[0], s[2]] for s in e[1]]] if isinstance(e[1], list) else [e[0], e[2]]
            for e in page_menus(open(root + "/web/site/quellform-ui.js").read())]
    if not expected:
        print("no menu entries found in app/glut_menus.cpp")
        return 1
    if page != expected:
        print("the page's menu differs from the window's:")
        print("  window:", expected)
        print("  page:  ", page)
        return 1
    print("the page's menu has the window's %d entries" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
