#!/usr/bin/python3
"""Cuts the beat tests' excerpts from the rendered corpus: a few seconds of each kind of piece the tracker
once got wrong, as small Ogg Vorbis files in tests/data/beat/, with their truth in excerpts.json there.

    excerpts.py OUTPUT_FOLDER
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus  # noqa: E402
import render  # noqa: E402

# (piece, start, end, what it shows)
EXCERPTS = [
    ("house-loop-120", 0.0, 16.0, "the kick on every beat, the bass and open hats on every off-beat"),
    ("trance-140", 0.0, 28.0, "a kick on every beat at 140 under a rolling bass"),
    ("softrock-92", 0.0, 30.0, "a pickup of one beat before bar 1, after 1.5 s of silence"),
    ("charleston-192", 0.0, 30.0, "a charleston at 192 the analysis is unsure of (it reads half the tempo)"),
    ("afrocuban-144", 0.0, 25.0, "6/8"),
    ("live-drummer-104", 0.0, 40.0, "a steady song with a drummer's timing"),
    ("medley-153-120-104", 160.0, 240.0, "a medley's change from a waltz at 153 to rock at 120"),
    ("brass-fanfare-100", 0.0, 30.0, "brass without drums"),
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pieces = {e["name"]: (i, e) for i, e in enumerate(corpus.all_pieces())}
    table = []
    for name, start, end, what in EXCERPTS:
        index, entry = pieces[name]
        wav, truth_path = render.render(index, entry)
        with open(truth_path) as f:
            truth = json.load(f)
        target = os.path.join(out, name + ".ogg")
        subprocess.run(["sox", wav, "-r", "22050", "-c", "1", "-C", "2", target, "trim", str(start),
                        str(end - start)], check=True)
        inside = lambda times: [round(t - start, 4) for t in times if start <= t < end]
        before = [b for t, b in truth["tempo_map"] if t <= start][-1:]
        tempi = sorted({round(b, 3) for b in before + [b for t, b in truth["tempo_map"] if start < t < end]})
        signatures = [s for t, s in truth["signatures"] if t <= start][-1:] or [truth["signatures"][0][1]]
        table.append({"file": name + ".ogg", "what": what, "beats": inside(truth["beats"]),
                      "downbeats": inside(truth["downbeats"]),
                      "tempo": truth["tempo"] if truth["steady"] else None, "tempi": tempi,
                      "time_signature": signatures[0], "steady": truth["steady"] or len(tempi) == 1})
    with open(os.path.join(out, "excerpts.json"), "w") as f:
        json.dump(table, f, indent=1)


if __name__ == "__main__":
    main()
