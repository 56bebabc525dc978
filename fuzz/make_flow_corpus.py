#!/usr/bin/env python3
"""Writes the seed corpora of the batch tool's fuzz targets, fuzz/flow-corpus/TARGET/, in the
input forms their sources describe (fuzz/flow_*_fuzzer.cpp):
    python3 fuzz/make_flow_corpus.py build/release/tools/flow/quellform-flow
The tool given writes the tables the readers are seeded with (a single run's, a plain and a
normalized atlas table); the command lines and grids are those of the README and their near
misses.
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent / "flow-corpus"

COMMAND_LINES = {
    "single-run": ["--c3", "0.1", "--c5", "0.05", "--steps", "100"],
    "single-run-equals": ["--c3=0.2", "--c5=-0.1", "--steps=3", "--backward", "--quiet"],
    "outputs": ["--state", "s.json", "--mesh", "m.obj", "--mesh-every", "10", "meshes",
                "--picture", "p.png", "--size", "320x240", "--view", "metric", "--turn",
                "0.3,-0.2", "--spin", "0.5", "--spotlight", "10,20", "--curvature", "--overlay"],
    "frames-and-movie": ["--steps", "50", "--frames-every", "5", "frames", "--movie", "m.mp4",
                         "--every", "2", "--fps", "25"],
    "normalized": ["--normalized", "--steps", "200", "--c3", "0.3"],
    "atlas": ["--atlas", "-0.5:1.5:101,-0.5:0.5:51", "--steps", "3000", "--jobs", "4"],
    "atlas-normalized": ["--atlas", "0:1:5,0:0.5:3", "--normalized", "--until-round",
                         "--round-below", "1e-3", "--steps", "20000", "--plot", "a.png"],
    "atlas-shard": ["--atlas", "0:1:5,0:0.5:3", "--shard", "1/4", "--thumbnails", "thumbs"],
    "chart": ["--chart", "c.png", "a.csv", "b.csv"],
    "help": ["--help"],
    "version": ["--version"],
    "bad-number": ["--c3", "1e-400"],
    "bad-count": ["--steps", "-1"],
    "unknown": ["--bogus", "x"],
    "missing-value": ["--state"],
    "atlas-option-alone": ["--jobs", "3"],
    # Findings, kept as regressions: a word's control characters were copied into the message.
    "finding-line-end-in-a-number": ["--c3", "1\n2"],
    "finding-escape-sequence-in-an-option": ["--fr\x1b[2J'"],
}

GRIDS = {
    "readme": "-0.5:1.5:101,-0.5:0.5:51",
    "one-member": "0.1:0.1:1,0:0:1",
    "decimals": "0:0.6:4,-0.3:0.9:5",
    "near-the-ends": "-6e307:6e307:3,0:1:2",
    "largest-axis": "0:1:100000,0:1:1000",
    "reversed": "1:0:3,0:1:2",
    "no-comma": "0:1:3",
    "junk": "0:1:3x,0:1:2",
    "finding-control-characters": "0:1:3\r\x1b[K,0:1:2",
}


def write(target, name, data):
    directory = HERE / target
    directory.mkdir(parents=True, exist_ok=True)
    (directory / name).write_bytes(data)


def tool_output(tool, args):
    with tempfile.TemporaryDirectory() as scratch:
        return subprocess.run([tool] + args, cwd=scratch, check=True,
                              stdout=subprocess.PIPE).stdout


def own_atlas(n3, n5, normalized, shards, ends, members):
    """An input of the atlas reader's second form: a grid and each member's result."""
    out = bytes([1, n3 - 1, n5 - 1, 1 if normalized else 0, shards - 1, 0])
    out += b"".join(struct.pack("<d", e) for e in ends)
    for embeds, failed, round_ in members:
        b = 0 if not embeds else (2 if failed else 1) + (4 if round_ else 0)
        out += bytes([b])
        if embeds:
            out += struct.pack("<d", 12.5) + bytes([40])
            if failed:
                out += struct.pack("<d", 0.4)
            if normalized and round_:
                out += bytes([7]) + struct.pack("<d", 0.2) + struct.pack("<d", 0.3)
    return out


def own_run(c3, c5, rows):
    out = bytes([1]) + struct.pack("<d", c3) + struct.pack("<d", c5) + bytes([len(rows) - 1])
    for outcome, t in rows:
        out += bytes([outcome]) + struct.pack("<d", t)
    return out


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else None
    for name, words in COMMAND_LINES.items():
        write("options", name, b"\0".join(w.encode() for w in words))
    for name, grid in GRIDS.items():
        write("grid", name, grid.encode())
    mixed = [(True, False, False), (True, True, False), (False, False, False),
             (True, True, True), (True, False, True), (True, False, False)]
    write("atlas_table", "own-plain", own_atlas(2, 3, False, 1, [0, 1, 0, 0.5], mixed))
    write("atlas_table", "own-normalized", own_atlas(3, 2, True, 1, [-0.5, 0.5, 0, 1], mixed))
    write("atlas_table", "own-shard", own_atlas(3, 2, False, 2, [0, 0.6, 0, 0.4], mixed))
    # Findings, kept as regressions: tables the tool writes that did not chart. Members rounded
    # to 15 digits lay off the reader's grid on an axis far from 0 for its width; a member's
    # place on an axis reaching near the ends of the doubles overflowed.
    write("atlas_table", "finding-far-from-zero",
          own_atlas(6, 2, False, 1, [-2.6815615860650382e+154, -2.6815615859886331e+154, 0, 1],
                    mixed + mixed))
    write("atlas_table", "finding-a-gap-of-two-roundings",
          own_atlas(1, 7, False, 1, [0, 0, 1.2132797677346828e-279, 1.2132797677859895e-279],
                    mixed + [(True, False, False)]))
    write("atlas_table", "finding-near-the-ends",
          own_atlas(3, 2, False, 1, [-6e307, 6e307, 0, 1], mixed))
    write("run_table", "own-run", own_run(0.1, 0.05, [(0, 0.0), (1, 0.0004), (2, 0.0008),
                                                      (3, 0.0008), (1, 0.0012)]))
    if tool:
        run = tool_output(tool, ["--c3", "0.1", "--c5", "0.05", "--steps", "5"])
        write("run_table", "single-run", b"\0" + run)
        write("atlas_table", "not-an-atlas-table", b"\0" + run)
        plain = tool_output(tool, ["--atlas", "0:0.2:3,0:0.1:2", "--steps", "40"])
        write("atlas_table", "plain", b"\0" + plain)
        normalized = tool_output(tool, ["--atlas", "0:0.2:2,0:0.1:2", "--normalized",
                                        "--steps", "40"])
        write("atlas_table", "normalized", b"\0" + normalized)
        write("run_table", "an-atlas-table", b"\0" + plain)


if __name__ == "__main__":
    main()
