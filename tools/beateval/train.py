#!/usr/bin/python3
"""Fits the beat tracker's decision weights to the corpus: the metrical level, the phase and the downbeat
cues, each a logistic model on the numbers the tracker explains itself with (lumivex-beat-features), and
reports how well each generalises, one genre held out at a time.

    train.py --features PATH [--jobs N]
"""

import argparse
import json
import os
import subprocess
import sys
from multiprocessing import Pool

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus  # noqa: E402
import evaluate  # noqa: E402
import render  # noqa: E402


def features_of(job):
    index, binary = job
    entry = corpus.all_pieces()[index]
    wav, truth_path = render.render(index, entry)
    with open(truth_path) as f:
        truth = json.load(f)
    out = subprocess.run([binary, wav], capture_output=True, text=True, check=True).stdout
    return truth, json.loads(out)


def quarters_per_beat(signature):
    n, d = (int(x) for x in signature.split("/"))
    compound = d >= 8 and n > 3 and n % 3 == 0
    return 1.5 if compound else 4.0 / d


def fit_logistic(x, y, l2=1.0, iterations=60):
    """Newton's method on the L2-regularised log loss; the last column of x is the bias, not regularised."""
    w = np.zeros(x.shape[1])
    reg = np.full(x.shape[1], l2)
    reg[-1] = 0.0
    for _ in range(iterations):
        p = 1.0 / (1.0 + np.exp(-(x @ w)))
        g = x.T @ (p - y) + reg * w
        h = (x * (p * (1 - p))[:, None]).T @ x + np.diag(reg) + 1e-9 * np.eye(x.shape[1])
        w -= np.linalg.solve(h, g)
    return w


def nearest(times, t):
    return min(abs(t - x) for x in times) if times else 1e9


def level_data(rows):
    """Per piece: each candidate level's inputs, and which candidates are at the true level (within 4 %)."""
    data = []
    for truth, found in rows:
        tactus = truth["tempo"] / quarters_per_beat(truth["time_signature"])
        cands = found["levels"]
        right = np.array([1.0 if abs(c["tempo"] / tactus - 1.0) <= 0.04 else 0.0 for c in cands])
        if len(cands) < 2 or right.sum() == 0:
            continue
        data.append({"genre": truth["genre"], "name": truth["name"],
                     "x": np.hstack([np.array([c["features"] for c in cands]), np.ones((len(cands), 1))]),
                     "y": right, "tempi": [c["tempo"] for c in cands], "tactus": tactus})
    return data


def train_level(data, l2):
    """A logistic model of 'this candidate is at the true level'; the tracker takes the likeliest."""
    x = np.vstack([d["x"] for d in data])
    y = np.concatenate([d["y"] for d in data])
    return fit_logistic(x, y, l2)


def chosen(d, w):
    return int(np.argmax(d["x"] @ w))


def held_out(data, l2, train, choose, right):
    """Trains without one genre at a time and tests on it: (hits, the misses' descriptions)."""
    hits, misses = 0, []
    for g in sorted({d["genre"] for d in data}):
        w = train([d for d in data if d["genre"] != g], l2)
        for d in data:
            if d["genre"] == g:
                k = choose(d, w)
                if right(d, k):
                    hits += 1
                else:
                    misses.append((d, k))
    return hits, misses


def cpp(name, w):
    return "constexpr double %s[] = {%s};" % (name, ", ".join("%.4g" % v for v in w))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--features", required=True, help="the lumivex-beat-features program")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--l2", type=float, default=1.0)
    parser.add_argument("--dump", help="write the features read to this JSON file")
    parser.add_argument("--load", help="read the features from this JSON file (from --dump) instead")
    parser.add_argument("--write", help="write the weights to this header (tools/beat/BeatWeights.h)")
    args = parser.parse_args()
    if args.load:
        with open(args.load) as f:
            rows = json.load(f)
    else:
        jobs = [(i, os.path.abspath(args.features)) for i in range(len(corpus.all_pieces()))]
        with Pool(args.jobs) as pool:
            rows = pool.map(features_of, jobs)
    if args.dump:
        with open(args.dump, "w") as f:
            json.dump(rows, f)
    weights = analyse(rows, args.l2)
    if args.write:
        with open(args.write, "w") as f:
            f.write(HEADER % weights)


def phase_data(rows):
    """Pieces whose tracked beats or the points half-way between them are the true beats: the features
    of both, and whether the half-way points are."""
    data = []
    for truth, found in rows:
        tracked = found.get("tracked") or []
        if len(found.get("phases") or []) != 2 or len(tracked) < 8:
            continue
        shifted = [0.5 * (a + b) for a, b in zip(tracked, tracked[1:])]
        here, there = evaluate.f_measure(truth["beats"], tracked), evaluate.f_measure(truth["beats"], shifted)
        if abs(here - there) < 0.3:
            continue
        data.append({"genre": truth["genre"], "name": truth["name"],
                     "x": np.append(np.array(found["phases"][1]) - np.array(found["phases"][0]), 0.0),
                     "y": 1.0 if there > here else 0.0})
    return data


def train_phase(data, l2):
    """Symmetric: each example also with its two phases swapped, and no bias, so that the choice rests on
    what the music does at each phase, not on how often the tracker happened to be right."""
    x, y = [], []
    for d in data:
        f = d["x"][:-1]
        x += [np.append(f, 0.0), np.append(-f, 0.0)]
        y += [d["y"], 1.0 - d["y"]]
    return fit_logistic(np.array(x), np.array(y), l2)[:-1]


def downbeat_data(rows):
    """Per piece whose beats are right: each beat's cues, and whether a bar begins there."""
    data = []
    for truth, found in rows:
        beats, cues = found.get("beat_times") or [], found.get("cues") or []
        if len(beats) < 8 or len(beats) != len(cues) or evaluate.f_measure(truth["beats"], beats) < 0.9:
            continue
        y = np.array([1.0 if nearest(truth["downbeats"], t) <= 0.07 else 0.0 for t in beats])
        data.append({"genre": truth["genre"], "name": truth["name"],
                     "x": np.hstack([np.array(cues), np.ones((len(cues), 1))]), "y": y})
    return data


def train_downbeat(data, l2):
    return fit_logistic(np.vstack([d["x"] for d in data]), np.concatenate([d["y"] for d in data]), l2)


HEADER = """#pragma once

// The beat tracker's learned weights, fitted to the beat corpus by tools/beateval/train.py (make beat-train);
// not to be edited by hand. Each is a logistic model over the inputs BeatTracker.cpp describes.
namespace BeatWeights
{
// The metrical level: the likeliest candidate is taken.
%s
// The phase: the half-beat shift is taken where these weights favour its inputs over the tracked phase's.
%s
// A downbeat's log odds from its cues; `downbeatShare` of the corpus's beats are downbeats.
%s
constexpr double downbeatShare = %.4f;
// Compound metre where the beats divide into thirds more than halves by this log ratio.
constexpr double compoundSubdivision = %.2f;
} // namespace BeatWeights
"""


def analyse(rows, l2):
    """Fits and reports each decision; the header's values."""
    out = []
    data = level_data(rows)
    print("level: %d pieces with the true level among the candidates (of %d)" % (len(data), len(rows)))
    w = train_level(data, l2)
    out.append(cpp("levelWeights", w))
    print("  " + out[-1])
    print("  right on the training set: %d of %d" % (sum(1 for d in data if d["y"][chosen(d, w)]), len(data)))
    hits, misses = held_out(data, l2, train_level, chosen, lambda d, k: d["y"][k] > 0)
    print("  right with each genre held out: %d of %d" % (hits, len(data)))
    for d, k in misses:
        print("    %-28s chose %.1f, true %.1f" % (d["name"], d["tempi"][k], d["tactus"]))

    data = phase_data(rows)
    w = train_phase(data, l2)
    print("phase: %d pieces where one phase is clearly right (%d on the off-beats)" % (
        len(data), sum(1 for d in data if d["y"])))
    out.append(cpp("phaseWeights", w))
    print("  " + out[-1])
    hits, misses = held_out(data, l2, train_phase, lambda d, w: 1 if d["x"][:-1] @ w > 0 else 0,
                            lambda d, k: k == d["y"])
    print("  right with each genre held out: %d of %d%s" % (hits, len(data), "".join(
        "\n    " + d["name"] for d, _ in misses)))

    data = downbeat_data(rows)
    w = train_downbeat(data, l2)
    share = sum(d["y"].sum() for d in data) / sum(len(d["y"]) for d in data)
    print("downbeats: %d pieces, %d beats, %.3f of them downbeats" % (len(data), sum(len(d["y"]) for d in data), share))
    out.append(cpp("downbeatWeights", w))
    out.append(share)
    print("  " + out[-2])

    # Compound or simple: the subdivision's log ratio of thirds to halves, at the true level.
    pairs = []
    for truth, found in rows:
        n, dd = (int(x) for x in truth["time_signature"].split("/"))
        if evaluate.f_measure(truth["beats"], found.get("beat_times") or []) >= 0.9:
            pairs.append((found["subdivision"], dd >= 8 and n > 3 and n % 3 == 0, truth["name"]))
    best = max(((sum(1 for v, c, _ in pairs if (v > t) == c), t) for t in np.arange(-1.5, 1.5, 0.05)))
    print("subdivision: threshold %.2f right on %d of %d" % (best[1], best[0], len(pairs)))
    out.append(best[1])
    for v, c, name in pairs:
        if (v > best[1]) != c:
            print("    %-28s %.2f %s" % (name, v, "compound" if c else "simple"))
    return tuple(out)


if __name__ == "__main__":
    main()
