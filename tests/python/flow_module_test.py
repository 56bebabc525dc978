#!/usr/bin/python3
"""The Python module against the batch tool: the same starts give the same rows, bit for bit.

    flow_module_test.py MODULE_DIR QUELLFORM_FLOW

Exits 77 (skipped) when MODULE_DIR holds no built module (pybind11 was not installed).
"""
import glob
import json
import math
import os
import re
import subprocess
import sys
import tempfile

module_dir, tool = sys.argv[1], sys.argv[2]
if not glob.glob(os.path.join(module_dir, "quellform*.so")):
    print("the module was not built (no pybind11): skipped")
    sys.exit(77)
sys.path.insert(0, module_dir)
import numpy as np  # noqa: E402
import quellform  # noqa: E402

failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def tool_table(args):
    """The tool's table for `args`: its header and its rows as lists of field texts."""
    out = subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout
    lines = out.strip().split("\n")
    return lines[0].split(","), [line.split(",") for line in lines[1:]]


def tool_refusal(args):
    """The tool's one-line refusal of `args`, without the program's name."""
    done = subprocess.run([tool, *args, "--steps", "1"], capture_output=True, text=True)
    if done.returncode == 0:
        fail(f"the tool accepted {args}")
        return ""
    return done.stderr.strip().removeprefix("quellform-flow: ")


def same_field(text, value):
    """Whether the module's `value` is what the tool wrote as `text` (17 digits: exact)."""
    if isinstance(value, str):
        return value == text
    if isinstance(value, (int, np.integer)) and not isinstance(value, bool):
        return str(int(value)) == text
    if text == "":
        return math.isnan(value)
    return float(text) == float(value)


def compare_rows(what, header, tool_rows, module_rows):
    if len(tool_rows) != len(module_rows):
        fail(f"{what}: {len(module_rows)} rows, the tool has {len(tool_rows)}")
    for i, (fields, row) in enumerate(zip(tool_rows, module_rows)):
        for name, text in zip(header, fields):
            value = row[name]
            if not same_field(text, value):
                fail(f"{what}: row {i}, column {name}: {value!r}, the tool wrote {text!r}")


def as_dict(row):
    return vars(row)


# --- Two flows interleaved each equal the tool's table, and a third alone equals the second. ----
starts = [
    ({"c3": 0.3, "c5": 0.1}, ["--c3", "0.3", "--c5", "0.1"]),
    ({"shape": "c3=0.2,c7=0.01", "normalized": True},
     ["--shape", "c3=0.2,c7=0.01", "--normalized"]),
]
steps = 20
flows = [quellform.Flow(**kwargs) for kwargs, _ in starts]
rows = [[as_dict(f.row)] for f in flows]
for _ in range(steps):
    for f, own in zip(flows, rows):
        own.append(as_dict(f.step()))
for (kwargs, args), own in zip(starts, rows):
    header, table = tool_table([*args, "--steps", str(steps)])
    if tuple(header) != quellform.columns:
        fail(f"the module's columns {quellform.columns} are not the tool's {header}")
    compare_rows(f"interleaved {kwargs}", header, table, own)

    # The same start alone, through run(): arrays of the commands' rows (the start's row is not
    # among them), one entry per command.
    alone = quellform.Flow(**kwargs)
    arrays = alone.run(steps)
    if list(arrays) != header:
        fail(f"run(): keys {list(arrays)} are not the table's columns {header}")
    for name, array in arrays.items():
        if array.shape != (steps,):
            fail(f"run(): column {name} has shape {array.shape}, not ({steps},)")
    compare_rows(f"run() {kwargs}", header, table[1:],
                 [{name: arrays[name][i] for name in header} for i in range(steps)])
    if alone.commands != steps:
        fail(f"run({steps}) ran {alone.commands} commands")

# --- Through the breakdown: the peanut's commands fall back from 534 on, and every row after
# the first fallback is the tool's too (the state held, the outcome "fallback", still_ok 0). ---
header, table = tool_table(["--c3", "0.3", "--c5", "0.1", "--steps", "560"])
arrays = quellform.Flow(c3=0.3, c5=0.1).run(560)
if "fallback" not in set(arrays["outcome"]):
    fail("the peanut did not fall back within 560 commands: the case tests nothing")
compare_rows("through the breakdown", header, table[1:],
             [{name: arrays[name][i] for name in header} for i in range(560)])

# --- The arrays: the JSON state's, bit for bit, at the default grid and at another. --------------
with tempfile.TemporaryDirectory() as scratch:
    for grid in (801, 401):
        state_path = os.path.join(scratch, f"state-{grid}.json")
        args = ["--c3", "0.3", "--c5", "0.1", "--steps", "7", "--quiet", "--state", state_path]
        if grid != 801:
            args += ["--grid", str(grid)]
        subprocess.run([tool, *args], check=True)
        with open(state_path, encoding="utf-8") as f:
            state = json.load(f)
        flow = quellform.Flow(c3=0.3, c5=0.1, grid=grid)
        flow.run(7)
        for name in ("h", "m", "x", "y"):
            array = getattr(flow, name)
            if array.shape != (grid,) or array.dtype != np.float64:
                fail(f"grid {grid}: {name} has shape {array.shape} ({array.dtype}), not ({grid},)")
                continue
            expected = np.asarray(state[name], dtype=np.float64)
            bad = np.flatnonzero(array != expected)
            if bad.size:
                k = bad[0]
                fail(f"grid {grid}: {name}[{k}] = {array[k]!r}, the state file has {expected[k]!r}")
        # A copy: writing into it leaves the flow as it was.
        h = flow.h
        h[:] = 0
        if not np.array_equal(flow.h, np.asarray(state["h"])):
            fail(f"grid {grid}: writing into h changed the flow's own")
        if flow.area != flow.row.area:
            fail(f"grid {grid}: area {flow.area!r} is not the row's {flow.row.area!r}")

    # --- Refusals: ValueError with the tool's words after the option's name. ---------------------
    curve = os.path.join(scratch, "short.csv")
    with open(curve, "w", encoding="utf-8") as f:
        f.write("r,z\n0,-1\n1,0\n0,1\n")
    # The module names its arguments where the tool names its options: "grid" for "--grid".
    refusals = [
        ({"shape": "c4=1"}, ["--shape", "c4=1"]),
        ({"grid": 800}, ["--grid", "800"]),
        ({"grid": 101}, ["--grid", "101"]),
        ({"dt": -1.0}, ["--dt", "-1"]),
        ({"grid": 201, "dt": 0.01}, ["--grid", "201", "--dt", "0.01"]),
        ({"c3": -0.5}, ["--c3", "-0.5"]),
        ({"shape": "c3=0.3,c21=0.05"}, ["--shape", "c3=0.3,c21=0.05"]),
        ({"shape": "c21=0.1"}, ["--shape", "c21=0.1"]),
        ({"profile": curve}, ["--profile", curve]),
    ]
    for kwargs, args in refusals:
        expected = re.sub(r"--(shape|grid|dt|profile)\b", r"\1", tool_refusal(args))
        try:
            quellform.Flow(**kwargs)
        except ValueError as error:
            if str(error) != expected:
                fail(f"Flow(**{kwargs}) refused with {str(error)!r}, the tool's words are "
                     f"{expected!r}")
        else:
            fail(f"Flow(**{kwargs}) was accepted; the tool refuses it with {expected!r}")

# --- A curve given as arrays starts as the same curve from a file does. --------------------------
u = np.linspace(0.0, np.pi, 41)
r, z = np.sin(u), -np.cos(u)
with tempfile.TemporaryDirectory() as scratch:
    curve = os.path.join(scratch, "sphere.csv")
    with open(curve, "w", encoding="utf-8") as f:
        f.write("r,z\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(r, z)))
    header, table = tool_table(["--profile", curve, "--steps", "3"])
    header, table = table[0], table[1:]  # the first line says what made the run
    flow = quellform.Flow(profile=(r, z))
    compare_rows("profile=(r, z)", header, table,
                 [as_dict(flow.row)] + [as_dict(flow.step()) for _ in range(3)])

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("the module's rows, arrays and refusals are the tool's")
