#!/usr/bin/env python3
"""The documents as a reader meets them.

    check_docs.py links SOURCE_DIR [--runnable-pages PAGE...]
        Every relative link and picture in README.md, CHANGELOG.md and docs/**/*.md names a file
        that exists (and, with a #fragment into a Markdown page, a heading of that page), and
        every page of docs/ and the changelog can be reached from README.md by following links.
        The README's first code block gives scripts/run.sh and scripts/test.sh, which exist.
        With --runnable-pages, every page that holds a runnable block is among the PAGEs (the
        pages whose blocks a test runs).

    check_docs.py commands SOURCE_DIR TOOL_DIR... [--only FILE]
        Runs every shell block marked runnable, a fenced block that opens with the line
        ```sh runnable
        in the same pages. Each block runs on its own, with bash -e -o pipefail, in a fresh
        temporary directory that is also its HOME, with the TOOL_DIRs first on PATH (so that
        quellform-flow and quellform are the ones just built) and a plain Debian PATH after them. A block that ends with a non-zero
        status fails the check with its page, line and output. The checkout must be the same
        afterwards: its `git status --porcelain` (or, outside git, the size and time of every
        file) is compared before and after, so a block that writes into tracked files fails too.

Both print one line per finding and end with status 1 if there was any, 0 otherwise.
"""

import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(```+|~~~+)\s*(.*)$")
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
RUNNABLE = "sh runnable"
BLOCK_TIMEOUT_S = 600
DEBIAN_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def pages(source_dir):
    """README.md, CHANGELOG.md and every Markdown page under docs/, as paths relative to the
    checkout, sorted."""
    found = [name for name in ("README.md", "CHANGELOG.md")
             if os.path.isfile(os.path.join(source_dir, name))]
    for root, _, files in os.walk(os.path.join(source_dir, "docs")):
        for name in files:
            if name.endswith(".md"):
                found.append(os.path.relpath(os.path.join(root, name), source_dir))
    return sorted(found)


def read(source_dir, page):
    with open(os.path.join(source_dir, page), encoding="utf-8") as f:
        return f.read().split("\n")


def outside_blocks(lines):
    """(line number, text) of the lines outside fenced blocks."""
    inside = None
    for number, line in enumerate(lines, start=1):
        fence = FENCE.match(line)
        if fence and (inside is None or fence.group(1).startswith(inside)):
            inside = fence.group(1)[0] * 3 if inside is None else None
            continue
        if inside is None:
            yield number, line


def prose_lines(lines):
    """The lines outside fenced blocks with their inline code spans blanked, so that a link
    written as an example in backticks is not taken for one."""
    for number, line in outside_blocks(lines):
        yield number, re.sub(r"`[^`]*`", "``", line)


def slug(heading):
    """The anchor a Markdown renderer gives a heading: lower case, code marks and punctuation
    dropped (letters of any script, digits, hyphens and underscores kept), spaces as hyphens."""
    text = heading.strip().lower().replace("`", "")
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(lines):
    seen = {}
    result = set()
    for _, line in outside_blocks(lines):
        heading = HEADING.match(line)
        if not heading:
            continue
        base = slug(heading.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def check_links(source_dir, runnable_pages):
    problems = []
    all_pages = pages(source_dir)
    links_of = {}
    for page in all_pages:
        lines = read(source_dir, page)
        here = os.path.dirname(page)
        targets = []
        for number, line in prose_lines(lines):
            for match in LINK.finditer(line):
                target = match.group(1)
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):  # http:, https:, mailto:
                    continue
                path, _, fragment = target.partition("#")
                resolved = os.path.normpath(os.path.join(here, path)) if path else page
                if resolved.startswith(".."):
                    problems.append(f"{page}:{number}: the link {target} leaves the checkout")
                    continue
                full = os.path.join(source_dir, resolved)
                if not os.path.exists(full):
                    problems.append(f"{page}:{number}: the link {target} names no file "
                                    f"({resolved})")
                    continue
                if fragment and resolved.endswith(".md"):
                    if fragment not in anchors(read(source_dir, resolved)):
                        problems.append(f"{page}:{number}: the link {target}: {resolved} has no "
                                        f"heading #{fragment}")
                if resolved.endswith(".md"):
                    targets.append(resolved)
        links_of[page] = targets
    if "README.md" not in links_of:
        return problems + ["README.md is missing"]
    problems += check_opening(source_dir)
    reached = {"README.md"}
    queue = ["README.md"]
    while queue:
        for target in links_of.get(queue.pop(), []):
            if target not in reached:
                reached.add(target)
                queue.append(target)
    for page in all_pages:
        if page not in reached:
            problems.append(f"{page}: no chain of links leads to it from README.md")
        if runnable_pages is not None and page not in runnable_pages and \
                runnable_blocks(read(source_dir, page)):
            problems.append(f"{page}: has runnable blocks, but no test runs them (add the page "
                            "to the list in tests/docs/CMakeLists.txt)")
    return problems


def check_opening(source_dir):
    """The README opens with the two commands that set up everything on a fresh machine, one that
    runs the program and one that runs the whole test suite: its first code block names
    scripts/run.sh and scripts/test.sh, and both are executable files of the checkout."""
    problems = []
    lines = read(source_dir, "README.md")
    first = []
    inside = False
    for line in lines:
        if FENCE.match(line):
            if inside:
                break
            inside = True
        elif inside:
            first.append(line.split("#")[0].strip())
    for script in ("scripts/run.sh", "scripts/test.sh"):
        if script not in first:
            problems.append(f"README.md: its first code block does not give {script}")
        elif not os.access(os.path.join(source_dir, script), os.X_OK):
            problems.append(f"README.md: {script} is not an executable file of the checkout")
    return problems


def runnable_blocks(lines):
    """(first line number, text) of every block that opens with ```sh runnable."""
    blocks = []
    inside = None
    for number, line in enumerate(lines, start=1):
        fence = FENCE.match(line)
        if inside is None:
            if fence:
                inside = (fence.group(1), fence.group(2).strip() == RUNNABLE, number, [])
        elif fence and fence.group(1).startswith(inside[0]) and not fence.group(2):
            if inside[1]:
                blocks.append((inside[2] + 1, "\n".join(inside[3]) + "\n"))
            inside = None
        else:
            inside[3].append(line)
    return blocks


def checkout_state(source_dir):
    """What a block must leave as it was: git's view of the checkout or, outside git, the size
    and modification time of every file outside the build directories."""
    try:
        git = subprocess.run(["git", "-C", source_dir, "status", "--porcelain",
                              "--untracked-files=all"],
                             capture_output=True, text=True, check=True)
        return git.stdout
    except (OSError, subprocess.CalledProcessError):
        state = []
        for root, dirs, files in os.walk(source_dir):
            dirs[:] = [d for d in dirs if not (d == ".git" or d.startswith("build"))]
            for name in files:
                info = os.lstat(os.path.join(root, name))
                state.append(f"{os.path.join(root, name)} {info.st_size} {info.st_mtime_ns}")
        return "\n".join(sorted(state))


def run_commands(source_dir, tool_dirs, only):
    problems = []
    before = checkout_state(source_dir)
    # The reader's shell on a plain Debian system: the tools just built, then the system's own
    # directories, so that python3 is Debian's with its numpy and pandas, whatever the caller's
    # PATH puts first.
    path = os.pathsep.join([os.path.abspath(d) for d in tool_dirs] + [DEBIAN_PATH])
    count = 0
    for page in pages(source_dir):
        if only and page != only:
            continue
        for line, text in runnable_blocks(read(source_dir, page)):
            count += 1
            with tempfile.TemporaryDirectory(prefix="quellform-doc-") as directory:
                env = dict(os.environ, PATH=path, HOME=directory, PYTHONDONTWRITEBYTECODE="1")
                env.pop("QUELLFORM_FLOW", None)
                try:
                    done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", text],
                                          cwd=directory, env=env, stdin=subprocess.DEVNULL,
                                          capture_output=True, text=True,
                                          timeout=BLOCK_TIMEOUT_S)
                    status = done.returncode
                    output = done.stdout[-2000:] + done.stderr[-2000:]
                except subprocess.TimeoutExpired:
                    status, output = "a timeout", f"still running after {BLOCK_TIMEOUT_S} s\n"
            if status != 0:
                problems.append(f"{page}:{line}: the runnable block ended with status {status}:\n"
                                + "".join("    " + l + "\n" for l in text.splitlines())
                                + "  its output (the end):\n"
                                + "".join("    " + l + "\n" for l in output.splitlines()))
            else:
                print(f"{page}:{line}: ran")
    after = checkout_state(source_dir)
    if after != before:
        old, new = set(before.splitlines()), set(after.splitlines())
        problems.append("the runnable blocks changed the checkout:\n"
                        + "".join(f"  before: {l}\n" for l in sorted(old - new))
                        + "".join(f"  after:  {l}\n" for l in sorted(new - old)))
    if count == 0:
        problems.append("no runnable block found" + (f" in {only}" if only else ""))
    return problems


def main(argv):
    if len(argv) < 3 or argv[1] not in ("links", "commands"):
        print(__doc__, file=sys.stderr)
        return 2
    source_dir = os.path.abspath(argv[2])
    if argv[1] == "links":
        rest = argv[3:]
        runnable_pages = None
        if rest and rest[0] == "--runnable-pages":
            runnable_pages = set(rest[1:])
        problems = check_links(source_dir, runnable_pages)
    else:
        rest = argv[3:]
        only = None
        if "--only" in rest:
            at = rest.index("--only")
            only = rest[at + 1]
            rest = rest[:at] + rest[at + 2:]
        problems = run_commands(source_dir, rest, only)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
