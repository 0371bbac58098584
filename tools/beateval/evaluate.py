#!/usr/bin/python3
"""make beat-eval: renders the beat corpus (cached) and measures `lumivex --analyse` on it, side by side
with the beat and tempo tools users have (aubio, bpm-tools, and Essentia's multi-feature tracker under node
where it is installed), per piece and in total.

    evaluate.py --lumivex PATH [--compare NAME=PATH ...] [--only NAME ...] [--doc FILE] [--jobs N]
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import threading
from multiprocessing import Pool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus  # noqa: E402
import render  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW = 0.070  # the F-measure's tolerance
PRECISE = 0.015
LEVELS = [(2.0, "x2"), (0.5, "x1/2"), (3.0, "x3"), (1 / 3.0, "x1/3"), (1.5, "x3/2"), (2 / 3.0, "x2/3"),
          (4 / 3.0, "x4/3"), (0.75, "x3/4")]


# ---------------------------------------------------------------------------------------------------------
# Running the tools.


def run_timed(command, stdin_path=None):
    """Exit code, output and CPU seconds (user and system, the kernel's count for this child alone) of one
    command; a signal death is an error, never a result."""
    stdin = open(stdin_path, "rb") if stdin_path else None
    try:
        p = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = [], []

        def pump(stream, into):
            into.append(stream.read())

        threads = [threading.Thread(target=pump, args=(p.stdout, out)), threading.Thread(target=pump, args=(p.stderr, err))]
        for t in threads:
            t.start()
        _, status, usage = os.wait4(p.pid, 0)
        for t in threads:
            t.join()
        p.returncode = os.waitstatus_to_exitcode(status)
    finally:
        if stdin:
            stdin.close()
    if p.returncode < 0:
        raise RuntimeError("%s died of signal %d" % (command[0], -p.returncode))
    return p.returncode, out[0].decode(errors="replace"), err[0].decode(errors="replace"), usage.ru_utime + usage.ru_stime


def lumivex(binary, wav):
    code, out, err, cpu = run_timed([binary, "--analyse", wav])
    if code != 0:
        return {"error": err.strip() or "exit %d" % code, "cpu": cpu}
    found = json.loads(out)
    found["cpu"] = cpu
    return found


def aubio(wav):
    _, out, _, cpu = run_timed(["aubio", "beat", wav])
    beats = [float(x) for x in out.split()]
    _, out, _, cpu2 = run_timed(["aubio", "tempo", wav])
    tempo = float(out.split()[0]) if out.strip() else None
    return {"tempo": tempo or None, "beats": beats, "cpu": cpu + cpu2}


def mono_raw(wav, folder):
    raw = os.path.join(folder, "mono.raw")
    subprocess.run(["sox", wav, "-t", "raw", "-r", "44100", "-e", "float", "-b", "32", "-c", "1", raw], check=True)
    return raw


def bpm_tools(wav, raw):
    _, out, _, cpu = run_timed(["bpm"], stdin_path=raw)
    return {"tempo": float(out.strip()) if out.strip() else None, "cpu": cpu}


def essentia(raw, node_path):
    env_command = ["env", "NODE_PATH=" + node_path, "node", os.path.join(HERE, "essentia_beats.js"), raw]
    code, out, err, cpu = run_timed(env_command)
    if code != 0:
        return {"error": err.strip()[-200:], "cpu": cpu}
    found = json.loads(out)
    found["cpu"] = cpu
    return found


# ---------------------------------------------------------------------------------------------------------
# Measures.


def matches(truth, found, window):
    """How many found beats lie within `window` of a true beat, each used once (both lists sorted)."""
    found = sorted(found)
    used = [False] * len(found)
    n = 0
    j = 0
    for t in sorted(truth):
        while j < len(found) and found[j] < t - window:
            j += 1
        best, best_k = None, None
        k = j
        while k < len(found) and found[k] <= t + window:
            if not used[k] and (best is None or abs(found[k] - t) < best):
                best, best_k = abs(found[k] - t), k
            k += 1
        if best_k is not None:
            used[best_k] = True
            n += 1
    return n


def f_measure(truth, found, window=WINDOW):
    if not truth or not found:
        return 0.0
    m = matches(truth, found, window)
    if m == 0:
        return 0.0
    p, r = m / len(found), m / len(truth)
    return 2 * p * r / (p + r)


def level(tempo, truth):
    if tempo is None:
        return "none"
    ratio = tempo / truth
    if abs(ratio - 1.0) <= 0.04:
        return "right"
    for r, name in LEVELS:
        if abs(ratio / r - 1.0) <= 0.04:
            return name
    return "other"


def bar_one(found, truth):
    """'right', or how it is wrong: whole beats off, between beats, or none found."""
    if found is None:
        return "none"
    if abs(found - truth["bar1"]) <= WINDOW:
        return "right"
    beats = truth["beats"]
    if beats and min(abs(found - b) for b in beats) <= WINDOW:
        return "beats off"
    return "between"


def measure(truth, found, tool):
    m = {"tool": tool}
    if found is None or "error" in found:
        m["error"] = (found or {}).get("error", "not run")
        return m
    tempo = found.get("tempo")
    m["tempo"] = tempo
    m["cpu"] = found.get("cpu", 0.0)
    m["level"] = level(tempo, truth["tempo"])
    if truth["steady"]:
        m["exact"] = tempo is not None and abs(tempo - truth["tempo"]) <= 0.1
    if "beats" in found:
        beats = found["beats"]
        m["f"] = f_measure(truth["beats"], beats)
        m["precise"] = matches(truth["beats"], beats, PRECISE) / max(1, len(truth["beats"]))
        m["nobeat"] = len(beats) < 2
    if tool.startswith("lumivex"):
        m["bar1"] = bar_one(found.get("first_downbeat"), truth)
        m["metre"] = found.get("time_signature") == truth["time_signature"]
        m["found_metre"] = found.get("time_signature")
        m["steady"] = found.get("steady") == truth["steady"]
        m["found_steady"] = found.get("steady")
        m["confidence"] = found.get("confidence")
        if "downbeats" in found:
            m["df"] = f_measure(truth["downbeats"], found["downbeats"])
    return m


# ---------------------------------------------------------------------------------------------------------
# The run.


def evaluate_piece(job):
    index, tools, node_path = job
    entry = corpus.all_pieces()[index]
    wav, truth_path = render.render(index, entry)
    with open(truth_path) as f:
        truth = json.load(f)
    results = []
    with tempfile.TemporaryDirectory() as folder:
        raw = None
        for name, kind, arg in tools:
            try:
                if kind == "lumivex":
                    found = lumivex(arg, wav)
                elif kind == "aubio":
                    found = aubio(wav)
                else:
                    raw = raw or mono_raw(wav, folder)
                    found = bpm_tools(wav, raw) if kind == "bpm" else essentia(raw, node_path)
            except Exception as e:  # a tool's failure is its result, not the run's
                found = {"error": str(e)}
            results.append(measure(truth, found, name))
    return entry["name"], truth, results


def mean(xs):
    xs = [x for x in xs if x is not None]
    return sum(xs) / len(xs) if xs else None


def summary(rows, tools):
    """Rows of (measure, one cell per tool) over every piece."""
    names = [t[0] for t in tools]
    out = []
    steady = [r for r in rows if r[1]["steady"]]
    minutes = sum(r[1]["duration"] for r in rows) / 60.0

    def cells(fn):
        return [fn([m for _, _, ms in rows for m in ms if m["tool"] == n], n) for n in names]

    def count(pred, over):
        def fn(ms, n):
            pool = [m for m in ms if "error" not in m and over(m)]
            if not pool or all(pred(m) is None for m in pool):
                return "-"
            hits = sum(1 for m in pool if pred(m))
            return "%d of %d (%d %%)" % (hits, len(pool), round(100.0 * hits / len(pool)))
        return fn

    steady_names = {r[0] for r in steady}
    by_piece = {id(m): name for name, _, ms in rows for m in ms}
    out.append(("tempo within 0.1, constant-tempo pieces",
                cells(count(lambda m: m.get("exact"), lambda m: by_piece[id(m)] in steady_names))))
    out.append(("tempo at the right level (4 %)", cells(count(lambda m: m["level"] == "right", lambda m: True))))

    def kinds(ms, n):
        tally = {}
        for m in ms:
            if "error" not in m and m["level"] != "right":
                tally[m["level"]] = tally.get(m["level"], 0) + 1
        return ", ".join("%s %d" % (k, v) for k, v in sorted(tally.items(), key=lambda kv: -kv[1])) or "none"

    out.append(("metrical-level errors", cells(kinds)))

    def avg(key, fmt):
        def fn(ms, n):
            v = mean([m.get(key) for m in ms if "error" not in m])
            return fmt % v if v is not None else "-"
        return fn

    out.append(("beats: F-measure at 70 ms (mean)", cells(avg("f", "%.3f"))))

    def precise(ms, n):
        hit = total = 0
        for name, truth, pieces in rows:
            for m in pieces:
                if m["tool"] == n and "precise" in m:
                    hit += m["precise"] * len(truth["beats"])
                    total += len(truth["beats"])
        return "%d %%" % round(100.0 * hit / total) if total else "-"

    out.append(("beats within 15 ms (of all beats)", cells(precise)))
    out.append(("bar 1 within 70 ms", cells(count(lambda m: m["bar1"] == "right" if "bar1" in m else None,
                                                  lambda m: True))))

    def bar_kinds(ms, n):
        tally = {}
        for m in ms:
            if "bar1" in m and m["bar1"] != "right":
                tally[m["bar1"]] = tally.get(m["bar1"], 0) + 1
        return (", ".join("%s %d" % kv for kv in sorted(tally.items())) or "none") if any("bar1" in m for m in ms) else "-"

    out.append(("bar 1 wrong, by kind", cells(bar_kinds)))
    out.append(("bar lines: F-measure at 70 ms (mean)", cells(avg("df", "%.3f"))))
    out.append(("metre right", cells(count(lambda m: m.get("metre"), lambda m: True))))
    out.append(("\"steady\" right", cells(count(lambda m: m.get("steady"), lambda m: True))))
    out.append(("no beat at all", cells(lambda ms, n: str(sum(1 for m in ms if m.get("nobeat") or "error" in m))
                                        if any("nobeat" in m for m in ms) else "-")))
    medley = [r for r in rows if r[1]["genre"] in ("medley", "dj-mix")]
    for name, truth, ms in medley:
        out.append(("%s: beats F-measure" % name, [("%.3f" % m["f"]) if "f" in m else "-" for m in ms]))
    def unsure(ms, n):
        if not any(m.get("confidence") is not None for m in ms):
            return "-"
        wrong = [m for m in ms if "error" not in m and not (m["level"] == "right" and m.get("f", 0) >= 0.8 and
                                                             m.get("bar1") == "right")]
        right = [m for m in ms if "error" not in m and m not in wrong]
        low = lambda group: sum(1 for m in group if (m.get("confidence") or 0.0) < 0.5)
        return "%d of %d wrong readings, %d of %d right ones" % (low(wrong), len(wrong), low(right), len(right))

    out.append(("\"unsure\" (confidence below 0.5)", cells(unsure)))
    out.append(("CPU per minute of audio", cells(lambda ms, n: "%.2f s" % (sum(m.get("cpu", 0.0) for m in ms) / minutes))))
    return out


def piece_lines(rows, tool):
    lines = []
    header = "| piece | genre | truth | found | F 70 ms | within 15 ms | bar 1 | metre | steady | confidence |"
    lines.append(header)
    lines.append("|---|---|---|---|---|---|---|---|---|---|")
    for name, truth, ms in rows:
        m = next(x for x in ms if x["tool"] == tool)
        true_text = "%.2f %s%s" % (truth["tempo"], truth["time_signature"], "" if truth["steady"] else " moving")
        if "error" in m:
            lines.append("| %s | %s | %s | error: %s | | | | | |" % (name, truth["genre"], true_text, m["error"][:60]))
            continue
        found = "%s %s%s" % ("%.2f" % m["tempo"] if m.get("tempo") else "no beat", m.get("found_metre") or "",
                             "" if m.get("found_steady") in (True, None) else " moving")
        if m["level"] not in ("right", "none"):
            found += " (%s)" % m["level"]
        lines.append("| %s | %s | %s | %s | %.2f | %d %% | %s | %s | %s | %s |" % (
            name, truth["genre"], true_text, found, m.get("f", 0.0), round(100 * m.get("precise", 0.0)),
            m.get("bar1", "-"), "yes" if m.get("metre") else "no", "yes" if m.get("steady") else "no",
            "%.2f" % m["confidence"] if m.get("confidence") is not None else "-"))
    return lines


def table(rows, tools):
    names = [t[0] for t in tools]
    lines = ["| | " + " | ".join(names) + " |", "|---|" + "---|" * len(names)]
    for label, cells in summary(rows, tools):
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    return lines


ABOUT = """The corpus is `tools/beateval/corpus.py`: grooves of mma (Musical MIDI Accompaniment), whose
styles musicians wrote for accompaniment, with their intros, fills, endings and their timing and velocity
spread, most with a melody of the project's own over them; and arrangements of the project's own for what
mma lacks (electronic music with the kick on every beat and the bass and hats off it, reggae, drum machines
alone, solo piano, strings, brass and choir without drums, a drummer's timing, pickups, ritardandos,
fermatas, a tempo change between sections, a ten-minute medley and a DJ mix). Each is rendered by
fluidsynth through one of three General MIDI sound fonts (FluidR3, TimGM6mb, MuseScore General), mixed to
-1 dBFS, some with a lead-in of silence or hiss, fades or surface noise. The truth is exact: every beat and
bar line comes from the same numbers the MIDI file is written from. Beats are the counted beats (dotted
quarters in 6/8 and 12/8), tempi in quarter notes per minute.

The measures: the tempo within 0.1 (pieces of one tempo) and at the right level (within 4 %, all pieces;
a moving piece's mean), with the level errors by ratio; the F-measure of the beats at 70 ms and the share of
true beats with a found beat within 15 ms; bar 1 within 70 ms (else a whole number of beats off, or between
beats); the bar lines' F-measure; the metre; steady or moving. The other tools give a tempo (bpm-tools) or a
tempo and beats (aubio, Essentia); they know nothing of bars.

The tracker's learned weights (`tools/beat/BeatWeights.h`) were fitted to this same corpus by `make
beat-train`, which also says how well each decision does with one genre held out at a time: the figures
below are those of the pieces it learned from, and a check on music it never met says more.
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lumivex", required=True, help="the Standalone program (lumivex) to measure")
    parser.add_argument("--compare", action="append", default=[], help="NAME=PATH: another build of it, side by side")
    parser.add_argument("--only", action="append", default=[], help="only these pieces (names, or genres)")
    parser.add_argument("--no-others", action="store_true", help="only lumivex (and --compare), not the other tools")
    parser.add_argument("--doc", help="also write the tables to this Markdown file")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--pieces", action="store_true", help="print every piece's line for each lumivex build")
    args = parser.parse_args()

    tools = [("lumivex", "lumivex", os.path.abspath(args.lumivex))]
    for c in args.compare:
        name, _, path = c.partition("=")
        tools.append(("lumivex " + name, "lumivex", os.path.abspath(path)))
    missing = []
    node_path = os.environ.get("LUMIVEX_ESSENTIA_NODE_PATH", "")
    if not args.no_others:
        for name, kind, command in (("aubio", "aubio", "aubio"), ("bpm-tools", "bpm", "bpm")):
            if shutil.which(command):
                tools.append((name, kind, None))
            else:
                missing.append(name)
        if node_path and os.path.isdir(os.path.join(node_path, "essentia.js")) and shutil.which("node"):
            tools.append(("Essentia (multi-feature)", "essentia", None))
        else:
            missing.append("Essentia (essentia.js under node)")
    pieces = list(enumerate(corpus.all_pieces()))
    if args.only:
        pieces = [(i, e) for i, e in pieces if e["name"] in args.only or e["genre"] in args.only]
    jobs = [(i, tools, node_path) for i, _ in pieces]
    rows = []
    with Pool(max(1, args.jobs)) as pool:
        for row in pool.imap(evaluate_piece, jobs):
            rows.append(row)
            print("  %-28s done" % row[0], file=sys.stderr, flush=True)
    minutes = sum(r[1]["duration"] for r in rows) / 60.0
    genres = sorted({r[1]["genre"] for r in rows})
    out = []
    out.append("%d pieces, %.1f minutes, %d genres (%s); metres: %s." % (
        len(rows), minutes, len(genres), ", ".join(genres),
        ", ".join("%s %d" % (s, sum(1 for r in rows if r[1]["time_signature"] == s))
                  for s in sorted({r[1]["time_signature"] for r in rows}))))
    out.append("")
    if args.pieces:
        for name, _, _ in tools:
            if name.startswith("lumivex"):
                out.append("### %s, piece by piece" % name)
                out.append("")
                out.extend(piece_lines(rows, name))
                out.append("")
    out.extend(table(rows, tools))
    if missing:
        out.append("")
        out.append("Not measured (not installed): " + ", ".join(missing) + ".")
    text = "\n".join(out)
    print(text)
    if args.doc:
        stamp = "Made by `make beat-eval` on %s, on %s (%s, %d cores), from commit %s." % (
            datetime.date.today().isoformat(), platform.node() or "this machine", platform.machine(),
            os.cpu_count() or 0, subprocess.run(["git", "-C", HERE, "rev-parse", "--short", "HEAD"],
                                                capture_output=True, text=True).stdout.strip() or "unknown")
        with open(args.doc, "w") as f:
            f.write("# The beat, measured\n\n" + stamp + "\n\n" + ABOUT + "\n" + text + "\n")


if __name__ == "__main__":
    main()
