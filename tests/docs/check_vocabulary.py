#!/usr/bin/env python3
"""Holds the copies of the batch tool's vocabularies against their one tables.

The tables (the run table's columns, the atlas table's columns, the options) are printed by
flow_vocabulary; the copies are the lists a person reads: --help (its synopsis and its column
lists), the manual page quellform-flow(1) (its SYNOPSIS, its OPTIONS and its column lists) and
the docs (the synopsis and the run table's header in docs/batch-tool.md, the atlas header and its
normalized columns in docs/research.md). Every entry a copy lacks, every name it has that the
table does not, and a list in another order is reported as one line naming the copy and the
entry; the status is 1 when anything is reported.

  check_vocabulary.py VOCABULARY HELP MANPAGE BATCH_TOOL_MD RESEARCH_MD

VOCABULARY is flow_vocabulary's output and HELP the text of quellform-flow --help, each in a file;
the names of the copies in the messages are the paths as given.
"""

import re
import sys


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def vocabulary(path):
    run, atlas, normalized, options = [], [], [], []
    for line in read(path).splitlines():
        fields = line.split("\t")
        if fields[0] == "run-column":
            run.append(fields[1])
        elif fields[0] == "atlas-column":
            (atlas if fields[2] == "plain" else normalized).append(fields[1])
        elif fields[0] == "option":
            options.append((fields[1], fields[2]))
    return run, atlas, normalized, options


def unroff(text):
    """The manual page's source as words: escapes and macros dropped, one line per source line."""
    text = text.replace("\\-", "-").replace("\\ ", " ").replace("\\(en", "-")
    text = re.sub(r"\\f[BIRP]", "", text)
    text = re.sub(r"\\[|&]", "", text)
    lines = []
    for line in text.splitlines():
        if line.startswith(".") and not line.startswith(("..")):
            parts = line.split(None, 1)
            line = parts[1] if len(parts) > 1 else ""
        lines.append(line)
    return "\n".join(lines)


def section(text, name):
    """The lines of the manual page's section `name` (its source unroffed)."""
    match = re.search(r"^\.SH " + name + r"\n(.*?)(?=^\.SH |\Z)", text, re.S | re.M)
    return unroff(match.group(1)) if match else None


def column_list(text, first, second):
    """The comma-separated names starting at the first line (leading blanks and backquotes aside)
    that begins with `first,` followed by `second` or any name, and its continuation lines while
    a line ends in a comma; None when there is no such line."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        stripped = line.strip().strip("`")
        if re.match(re.escape(first) + r",[a-z]", stripped):
            joined = stripped
            j = i
            while joined.endswith(",") and j + 1 < len(lines):
                j += 1
                joined += lines[j].strip().strip("`")
            return re.match(r"[a-z0-9_,]*", joined).group(0).strip(",").split(",")
    return None


def inline_list(text, first):
    """The comma-separated names at the first occurrence of `first` followed by a comma."""
    match = re.search(r"(?<![a-z0-9_])" + re.escape(first) + r",[a-z0-9_,]*", text)
    return match.group(0).strip(",").split(",") if match else None


problems = []


def compare(copy, what, table, found):
    if found is None:
        problems.append("%s: has no list of %s (it starts with '%s')" % (copy, what, table[0]))
        return
    for name in table:
        if name not in found:
            problems.append("%s: its list of %s lacks '%s'" % (copy, what, name))
    for name in found:
        if name not in table:
            problems.append("%s: its list of %s has '%s', which the table has not" %
                            (copy, what, name))
    if not [n for n in table if n not in found] and not [n for n in found if n not in table] \
            and found != table:
        problems.append("%s: its list of %s is not in the table's order (%s)" %
                        (copy, what, ",".join(table)))


def option_words(text):
    return set(re.findall(r"(?<![A-Za-z0-9-])--[a-z][a-z0-9-]*", text))


def compare_options(copy, where, options, text, with_values):
    """Every option of the table named in `text` (with its value, when `with_values`), and no
    option named there that the table has not."""
    names = [name for name, _ in options]
    words = option_words(text)
    squashed = re.sub(r"[\s\"\[\]]", "", text)
    for name, value in options:
        if name not in words:
            problems.append("%s: %s lacks %s" % (copy, where, name))
        elif with_values and value and (name + re.sub(r"\s", "", value)) not in squashed:
            problems.append("%s: %s does not give %s its value %s" % (copy, where, name, value))
    for word in sorted(words - set(names)):
        problems.append("%s: %s names %s, which is no option of the table" % (copy, where, word))


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    _, vocabulary_path, help_path, man_path, batch_path, research_path = argv
    run, atlas, normalized, options = vocabulary(vocabulary_path)
    if not run or not atlas or not normalized or not options:
        sys.exit("%s: a table is missing from the vocabulary" % vocabulary_path)
    help_text = read(help_path)
    man = read(man_path)
    batch = read(batch_path)
    research = read(research_path)

    run_what = "the run table's columns"
    atlas_what = "the atlas table's columns"
    normalized_what = "the columns of the normalized flow's atlas table"
    description = section(man, "DESCRIPTION")
    for copy, text in ((help_path, help_text), (man_path, description or ""),
                       (batch_path, batch)):
        compare(copy, run_what, run, column_list(text, run[0], run[1]))
    for copy, text in ((help_path, help_text), (man_path, description or ""),
                       (research_path, research)):
        compare(copy, atlas_what, atlas, column_list(text, atlas[0], atlas[1]))
        compare(copy, normalized_what, normalized, inline_list(text, normalized[0]))

    usage = re.search(r"^Usage:\n(.*?)\n\n", help_text, re.S | re.M)
    compare_options(help_path, "the synopsis", options, usage.group(1) if usage else "", True)
    synopsis = section(man, "SYNOPSIS")
    compare_options(man_path, "SYNOPSIS", options, synopsis or "", True)
    man_options = section(man, "OPTIONS") or ""
    for name, _ in options:
        if name not in option_words(man_options):
            problems.append("%s: OPTIONS lacks %s" % (man_path, name))
    block = re.search(r"```sh\n(quellform-flow .*?)```", batch, re.S)
    compare_options(batch_path, "the synopsis", options, block.group(1) if block else "", True)

    for line in problems:
        print(line)
    if problems:
        return 1
    print("every copy lists the %d run columns, the %d atlas columns and the %d options of the "
          "tables" % (len(run), len(atlas) + len(normalized), len(options)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
