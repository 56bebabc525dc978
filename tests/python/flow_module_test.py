#!/usr/bin/python3
"""The Python module against the batch tool: the same starts give the same rows, states, meshes
and pictures, bit for bit.

    flow_module_test.py MODULE_DIR QUELLFORM_FLOW

Exits 77 (skipped) when MODULE_DIR holds no built module (pybind11 was not installed).
"""
import glob
import hashlib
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

# --- state(): the tool's state file for the same flow, its provenance the module's call. --------
def tool_state(args, scratch):
    path = os.path.join(scratch, "state.json")
    subprocess.run([tool, *args, "--quiet", "--state", path], check=True)
    with open(path, encoding="utf-8") as f:
        return json.load(f)


with tempfile.TemporaryDirectory() as scratch:
    egg = os.path.join(scratch, "egg.csv")
    with open(egg, "w", encoding="utf-8") as f:
        u = np.linspace(0.0, np.pi, 33)
        f.write("r,z\n" + "".join(f"{a!r},{b!r}\n" for a, b in
                                  zip(np.sin(u) * (1 + 0.2 * np.cos(u)), -1.1 * np.cos(u))))
    cases = [
        ({"c3": 0.3, "c5": 0.1}, ["--c3", "0.3", "--c5", "0.1"], 12,
         "quellform.Flow(c3=0.3, c5=0.1)"),
        ({"shape": "c3=0.2,c7=0.01", "normalized": True},
         ["--shape", "c3=0.2,c7=0.01", "--normalized"], 5,
         "quellform.Flow(shape='c3=0.2,c7=0.01', normalized=True)"),
        ({"profile": egg}, ["--profile", egg], 4, f"quellform.Flow(profile={egg!r})"),
        ({"c3": 0.2, "grid": 401}, ["--c3", "0.2", "--grid", "401"], 3,
         "quellform.Flow(c3=0.2, grid=401)"),
        ({"c3": 0.2}, ["--c3", "0.2"], 0, "quellform.Flow(c3=0.2)"),
        # After the breakdown (from command 534 on): the state the fallbacks keep.
        ({"c3": 0.3, "c5": 0.1}, ["--c3", "0.3", "--c5", "0.1"], 540,
         "quellform.Flow(c3=0.3, c5=0.1)"),
    ]
    for kwargs, args, n, call in cases:
        expected = tool_state([*args, "--steps", str(n)], scratch)
        flow = quellform.Flow(**kwargs)
        flow.run(n)
        state = flow.state()
        if state.get("command_line") != [call]:
            fail(f"state() of {kwargs}: command_line {state.get('command_line')!r}, not [{call!r}]")
        if list(state) != list(expected):
            fail(f"state() of {kwargs}: keys {list(state)}, the tool's {list(expected)}")
        for key in expected:
            # A state holds no NaN (null stands for it), so == is exact.
            if key != "command_line" and state.get(key) != expected[key]:
                fail(f"state() of {kwargs} after {n}: {key} is not the tool's")
    # The curve's fingerprint is of the file's bytes, and a curve of arrays has no file.
    state = quellform.Flow(profile=egg).state()
    with open(egg, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    if state["curve_file"] != egg or state["curve_sha256"] != digest:
        fail(f"state(): curve {state['curve_file']!r} {state['curve_sha256']!r}, not {egg!r} {digest}")
    r, z = np.sin(u), -np.cos(u)
    state = quellform.Flow(profile=(r, z)).state()
    if state["curve_file"] is not None or state["curve_sha256"] is not None:
        fail("state() of a curve of arrays names a file")

    # --- k: K at each grid point; its extremes over the poles and between them are the row's
    # k_min and k_max (the tool's), NaN only at the two ghost points. --------------------------
    header, table = tool_table(["--c3", "0.3", "--c5", "0.1", "--steps", "9"])
    flow = quellform.Flow(c3=0.3, c5=0.1)
    for command in range(10):
        k = flow.k
        fields = dict(zip(header, table[command]))
        if k.shape != (801,) or not (np.isnan(k[0]) and np.isnan(k[-1])):
            fail(f"k at command {command}: shape {k.shape}, ghosts {k[0]!r} {k[-1]!r}")
        inner = k[1:-1]
        if np.isnan(inner).any():
            fail(f"k at command {command}: NaN at {1 + np.flatnonzero(np.isnan(inner))[0]}")
        if float(fields["k_min"]) != inner.min() or float(fields["k_max"]) != inner.max():
            fail(f"k at command {command}: extremes {inner.min()!r} {inner.max()!r}, the tool's "
                 f"{fields['k_min']} {fields['k_max']}")
        flow.step()
    # On the round sphere K = 1 at every point, poles included (catches a shifted index).
    round_k = quellform.Flow().k[1:-1]
    bad = np.flatnonzero(np.abs(round_k - 1) > 1e-5)
    if bad.size:
        fail(f"k of the round sphere at {bad[0] + 1}: {round_k[bad[0]]!r}, not 1 (tolerance 1e-5)")

    # --- mesh(): the tool's --mesh file, byte for byte, in each format. ---------------------------
    for name in ("s.ply", "s.obj", "s.stl"):
        ours, theirs = os.path.join(scratch, "module-" + name), os.path.join(scratch, name)
        subprocess.run([tool, "--shape", "c3=0.2,c7=0.01", "--grid", "1601", "--steps", "3",
                        "--quiet", "--mesh", theirs], check=True)
        flow = quellform.Flow(shape="c3=0.2,c7=0.01", grid=1601)
        flow.run(3)
        flow.mesh(ours)
        with open(ours, "rb") as a, open(theirs, "rb") as b:
            if a.read() != b.read():
                fail(f"mesh({name}) is not the tool's --mesh file")

    # --- Refusals of the 3-sphere and of the mesh, in the tool's words. ---------------------------
    refusals = [
        ({"dimension": 3, "dt": 0.001}, ["--dimension", "3", "--dt", "0.001"]),
        ({"dimension": 3, "grid": 5}, ["--dimension", "3", "--grid", "5"]),
        ({"dimension": 4}, ["--dimension", "4"]),
        ({"dimension": 3, "pinch_below": 0.7}, ["--dimension", "3", "--pinch-below", "0.7"]),
        ({"pinch_below": 0.01}, ["--pinch-below", "0.01"]),
        ({"dimension": 3, "c3": -0.5}, ["--dimension", "3", "--c3", "-0.5"]),
        ({"dimension": 3, "shape": "c4=1"}, ["--dimension", "3", "--shape", "c4=1"]),
    ]
    for kwargs, args in refusals:
        done = subprocess.run([tool, *args], capture_output=True, text=True)
        expected = re.sub(r"--(dimension|grid|dt|pinch-below|shape)\b",
                          lambda w: w.group(1).replace("-", "_"),
                          done.stderr.strip().removeprefix("quellform-flow: "))
        if done.returncode == 0:
            fail(f"the tool accepted {args}")
        try:
            quellform.Flow(**kwargs)
        except ValueError as error:
            if str(error) != expected:
                fail(f"Flow(**{kwargs}) refused with {str(error)!r}, the tool's words are "
                     f"{expected!r}")
        else:
            fail(f"Flow(**{kwargs}) was accepted; the tool refuses it with {expected!r}")
    try:
        quellform.Flow().mesh(os.path.join(scratch, "s.off"))
    except ValueError as error:
        expected = re.sub(r"^--mesh", "mesh", tool_refusal(["--mesh", os.path.join(scratch, "s.off")]))
        if str(error) != expected:
            fail(f"mesh('s.off') refused with {str(error)!r}, the tool's words are {expected!r}")
    else:
        fail("mesh('s.off') was accepted")

# --- The 3-sphere: every row of the tool's table is the module's after as many steps, the
# flow ends where the tool's does, with its ending; two flows interleaved stay apart. -----------
with tempfile.TemporaryDirectory() as scratch:
    curve = os.path.join(scratch, "sphere.csv")
    with open(curve, "w", encoding="utf-8") as f:
        f.write("r,z\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(r, z)))
    starts3 = [
        ({"c3": 0.3, "grid": 101}, ["--c3", "0.3", "--grid", "101"]),  # pinches
        ({"c3": -0.1, "grid": 61}, ["--c3", "-0.1", "--grid", "61"]),  # shrinks to a point
        ({"c3": -0.1, "grid": 61, "normalized": True},
         ["--c3", "-0.1", "--grid", "61", "--normalized"]),
        ({"profile": (r, z), "grid": 61}, ["--profile", curve, "--grid", "61"]),
    ]
    for kwargs, args in starts3:
        args = ["--dimension", "3", *args]
        header, table = tool_table(args)
        if header[0] != "command":  # a run from a curve first says what made it
            header, table = table[0], table[1:]
        end = tool_state(args, scratch)
        if tuple(header) != quellform.three_sphere_columns:
            fail(f"3-sphere columns {quellform.three_sphere_columns} are not the tool's {header}")
        flows3 = [quellform.Flow(dimension=3, **kwargs) for _ in range(2)]
        wanted = {int(fields[0]): fields for fields in table}
        rows3 = {0: as_dict(flows3[0].row)}
        while flows3[0].ending is None and flows3[0].commands < end["steps"] + 16:
            for f in flows3:  # interleaved: the second must not disturb the first
                f.step()
            if flows3[0].commands in wanted:
                rows3[flows3[0].commands] = as_dict(flows3[0].row)
        if flows3[0].ending != end["ending"] or flows3[0].commands != end["steps"]:
            fail(f"3-sphere {kwargs}: ended {flows3[0].ending} after {flows3[0].commands} steps, "
                 f"the tool {end['ending']} after {end['steps']}")
        first, second = as_dict(flows3[0].row), as_dict(flows3[1].row)
        if flows3[1].commands != flows3[0].commands or any(
                first[name] != second[name] and not (
                    isinstance(first[name], float) and math.isnan(first[name])
                    and math.isnan(second[name])) for name in first):
            fail(f"3-sphere {kwargs}: two flows interleaved differ")
        compare_rows(f"3-sphere {kwargs}", header, list(wanted.values()),
                     [rows3.get(c, {}) for c in wanted])
        psi = flows3[0].radius
        if not np.array_equal(psi, np.asarray(end["psi"])):
            fail(f"3-sphere {kwargs}: radius is not the state file's psi")
        if not np.array_equal(flows3[0].m, psi * psi):
            fail(f"3-sphere {kwargs}: m is not radius squared")
        try:
            flows3[0].step()
        except RuntimeError:
            pass
        else:
            fail(f"3-sphere {kwargs}: a step after the end ({flows3[0].ending}) was taken")
    # run(n) is n steps' rows, and stops at the end.
    arrays = quellform.Flow(dimension=3, c3=0.3, grid=101).run(10**6)
    if arrays["command"][-1] != len(arrays["command"]) or len(arrays["command"]) > 10**6:
        fail(f"3-sphere run(): {len(arrays['command'])} rows, the last command "
             f"{arrays['command'][-1]}")

    # state(): the tool's state file for the same flow at its end, its command_line the module's
    # call; midway, the same keys of the state then (ending null, t_end its prediction, steps so
    # far), which the tool's row at that step and its start's keys check.
    bumpy = os.path.join(scratch, "bumpy.csv")
    with open(bumpy, "w", encoding="utf-8") as f:
        u = np.linspace(0.0, np.pi, 65)
        f.write("r,z\n" + "".join(f"{a!r},{b!r}\n" for a, b in
                                  zip(np.sin(u) * (1 + 0.3 * np.cos(2 * u)), -np.cos(u))))
    state_starts3 = [
        # a pinch
        ({"c3": 0.3, "grid": 101}, ["--c3", "0.3", "--grid", "101"],
         "quellform.Flow(c3=0.3, grid=101, dimension=3)"),
        # a shape that rounds, from a curve file (its name and fingerprint in the state)
        ({"profile": bumpy, "grid": 61}, ["--profile", bumpy, "--grid", "61"],
         f"quellform.Flow(profile={bumpy!r}, grid=61, dimension=3)"),
        ({"c3": -0.1, "grid": 61, "normalized": True},
         ["--c3", "-0.1", "--grid", "61", "--normalized"],
         "quellform.Flow(c3=-0.1, normalized=True, grid=61, dimension=3)"),
    ]
    with open(bumpy, "rb") as f:
        bumpy_sha256 = hashlib.sha256(f.read()).hexdigest()
    start_keys = ["curve_file", "curve_sha256", "flow", "version", "dimension", "c3", "c5",
                  "higher_modes", "lopsided", "grid", "dt", "pinch_below", "start_volume",
                  "start_largest", "normalized"]
    row_keys = {"t": "t", "length": "meridian", "volume": "volume", "neck": "neck",
                "neck_at": "neck_at", "rm_max": "rm_max", "t_end": "t_end_estimate"}
    for (kwargs, args, call), mesh_name in zip(state_starts3, ["end.ply", "end.obj", "end.stl"]):
        args = ["--dimension", "3", *args]
        end = tool_state(args, scratch)
        header, table = tool_table(args)
        if header[0] != "command":
            header, table = table[0], table[1:]
        midway = dict(zip(header, table[len(table) // 2]))
        flow3 = quellform.Flow(dimension=3, **kwargs)
        flow3.run(int(midway["command"]))
        mid = flow3.state()
        what = f"3-sphere state() of {kwargs} at step {midway['command']}"
        if mid["ending"] is not None or mid["steps"] != int(midway["command"]):
            fail(f"{what}: ending {mid['ending']!r}, steps {mid['steps']}")
        if not np.array_equal(np.asarray(mid["psi"]), flow3.radius):
            fail(f"{what}: psi is not the flow's radius")
        for key, column in row_keys.items():
            if not same_field(midway[column], math.nan if mid[key] is None else mid[key]):
                fail(f"{what}: {key} {mid[key]!r}, the tool's row has {column} {midway[column]!r}")
        for key in start_keys:
            if mid[key] != end[key]:
                fail(f"{what}: {key} {mid[key]!r}, the tool's {end[key]!r}")
        flow3.run(10**7)
        state = flow3.state()
        how = (state["flow"], state["curve_file"], state["curve_sha256"])
        wanted_how = ("volume-keeping" if kwargs.get("normalized") else "plain",
                      kwargs.get("profile"), bumpy_sha256 if "profile" in kwargs else None)
        if how != wanted_how:
            fail(f"3-sphere state() of {kwargs}: flow, curve_file, curve_sha256 {how}, not "
                 f"{wanted_how}")
        if state["command_line"] != [call]:
            fail(f"3-sphere state() of {kwargs}: command_line {state['command_line']!r}, not "
                 f"[{call!r}]")
        if list(state) != list(end):
            fail(f"3-sphere state() of {kwargs}: keys {list(state)}, the tool's {list(end)}")
        for key in end:
            if key != "command_line" and state.get(key) != end[key]:
                fail(f"3-sphere state() of {kwargs} at its end: {key} {state.get(key)!r}, the "
                     f"tool's {end[key]!r}")
        # mesh() at the end: the tool's --mesh file of the same flow, byte for byte.
        ours, theirs = os.path.join(scratch, "module-" + mesh_name), os.path.join(scratch, mesh_name)
        subprocess.run([tool, *args, "--quiet", "--mesh", theirs], check=True)
        flow3.mesh(ours)
        with open(ours, "rb") as a, open(theirs, "rb") as b:
            if a.read() != b.read():
                fail(f"3-sphere mesh({mesh_name}) of {kwargs} is not the tool's --mesh file")

# --- picture(): the tool's --picture file for the same state and settings, chunk for chunk; only
# the command line differs, the module's call in its place. --------------------------------------
def png_chunks(path):
    with open(path, "rb") as f:
        data = f.read()[8:]
    chunks = []
    while data:
        n = int.from_bytes(data[:4], "big")
        chunks.append((data[4:8], data[8:8 + n]))
        data = data[12 + n:]
    return chunks


with tempfile.TemporaryDirectory() as scratch:
    pictures = [
        ({}, []),
        ({"view": "metric", "size": (300, 200), "overlay": True},
         ["--view", "metric", "--size", "300x200", "--overlay"]),
        ({"turn": (0.3, 0.2), "spin": 0.1, "spotlight": (10, 20), "curvature": True,
          "zoom_to_fit": True, "overlay": True},
         ["--turn", "0.3,0.2", "--spin", "0.1", "--spotlight", "10,20", "--curvature",
          "--zoom-to-fit", "--overlay"]),
    ]
    flow = quellform.Flow(shape="c3=0.2,c7=0.01", normalized=True)
    flow.run(6)
    call = '["quellform.Flow(shape=\'c3=0.2,c7=0.01\', normalized=True)"]'
    for i, (settings, args) in enumerate(pictures):
        ours, theirs = os.path.join(scratch, f"m{i}.png"), os.path.join(scratch, f"t{i}.png")
        done = subprocess.run([tool, "--shape", "c3=0.2,c7=0.01", "--normalized", "--steps", "6",
                               "--quiet", "--picture", theirs, *args], capture_output=True, text=True)
        try:
            flow.picture(ours, **settings)
        except RuntimeError as error:
            # Where no offscreen context can be made, the same words as the tool's.
            if done.returncode == 0 or str(error) != done.stderr.strip().removeprefix(
                    "quellform-flow: "):
                fail(f"picture(**{settings}) failed: {error}")
            continue
        if done.returncode != 0:
            fail(f"the tool's picture {args} failed: {done.stderr.strip()}")
            continue
        a, b = png_chunks(ours), png_chunks(theirs)
        if [kind for kind, _ in a] != [kind for kind, _ in b]:
            fail(f"picture(**{settings}): chunks {[k for k, _ in a]}, the tool's {[k for k, _ in b]}")
        for j, ((kind, mine), (_, its)) in enumerate(zip(a, b)):
            if mine.startswith(b"command_line\0"):
                if mine != b"command_line\0" + call.encode():
                    fail(f"picture(**{settings}): command_line {mine!r}")
            elif mine != its:
                fail(f"picture(**{settings}): chunk {j} ({kind}) is not the tool's")
    picture_refusals = [
        ({"view": "x"}, ["--view", "x"]),
        ({"size": (0, 5)}, ["--size", "0x5"]),
        ({"turn": (9, 0)}, ["--turn", "9,0"]),
    ]
    for settings, args in picture_refusals:
        expected = re.sub(r"^--(\w+)", r"\1",
                          tool_refusal(["--picture", os.path.join(scratch, "x.png"), *args]))
        try:
            flow.picture(os.path.join(scratch, "x.png"), **settings)
        except ValueError as error:
            if str(error) != expected:
                fail(f"picture(**{settings}) refused with {str(error)!r}, the tool's words are "
                     f"{expected!r}")
        else:
            fail(f"picture(**{settings}) was accepted; the tool refuses it with {expected!r}")

# --- A curve's notes are the tool's, in its order, for the 2-sphere and the 3-sphere. ----------
with tempfile.TemporaryDirectory() as scratch:
    curve = os.path.join(scratch, "mm.csv")
    u = np.linspace(0.0, np.pi, 41)
    with open(curve, "w", encoding="utf-8") as f:  # in millimetres, pole repeated, end off axis
        f.write("r,z\n0.0,-1000.0\n" + "".join(f"{1000 * math.sin(a)!r},{-1000 * math.cos(a)!r}\n"
                                            for a in u))
    for dimension in (2, 3):
        args = ["--profile", curve, "--quiet"] + (["--steps", "0"] if dimension == 2 else
                                                  ["--dimension", "3", "--grid", "61"])
        done = subprocess.run([tool, *args], capture_output=True, text=True, timeout=120)
        prefix = f"quellform-flow: --profile {curve!r}: "
        expected = [line.removeprefix(prefix) for line in done.stderr.splitlines()
                    if line.startswith(prefix + "note: ")]
        if len(expected) != 3:
            fail(f"the tool's notes of the curve in millimetres: {done.stderr!r}")
        notes = quellform.Flow(profile=curve, dimension=dimension,
                               **({"grid": 61} if dimension == 3 else {})).notes
        if notes != expected:
            fail(f"dimension {dimension}: notes {notes}, the tool's {expected}")

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("the module's rows, arrays, states, meshes, pictures and refusals are the tool's")
