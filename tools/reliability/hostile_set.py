#!/usr/bin/env python3
"""The hostile set: damaged and hostile inputs through the three programs that read audio.

Builds, in a temporary folder, files of every format the programs read, cut at many points, with seeded
byte changes, with headers no encoder writes and lengths they only claim, special files, and files that
vanish or change while they are read; runs lumivex-render, `lumivex --analyse` and `lumivex FILE` (without a
display) on each with a deadline; and prints a table of kinds, counts and outcomes. A run that passes its
deadline is a hang, a run ended by a signal a death; a damaged input (known to be damaged by construction or
by the format's own check: Ogg's page checksums, `flac -t`) must never exit 0.

    tools/reliability/hostile_set.py --build build/release [--jobs 8] [--seed 1]
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

DEADLINE = 60.0
LIBRARY_WORDS = ("Error :", "Internal error", "SF_INFO", "sf_open", "libsndfile", "mpg123", "Syntax error")


def ogg_crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


CRC = ogg_crc_table()


def ogg_checksum(page: bytes) -> int:
    crc = 0
    for b in page:
        crc = ((crc << 8) ^ CRC[((crc >> 24) & 0xFF) ^ b]) & 0xFFFFFFFF
    return crc


def ogg_pages(data: bytes):
    """(start, end, header fields) of each page found in order; stops where no page begins."""
    at = 0
    while at + 27 <= len(data) and data[at:at + 4] == b"OggS":
        count = data[at + 26]
        if at + 27 + count > len(data):
            return
        body = sum(data[at + 27:at + 27 + count])
        end = at + 27 + count + body
        if end > len(data):
            return
        yield at, end
        at = end


def ogg_damaged(data: bytes) -> bool:
    """Whether any page's checksum fails, or the bytes stop being pages before the end."""
    last = 0
    for start, end in ogg_pages(data):
        page = bytearray(data[start:end])
        stored = struct.unpack_from("<I", page, 22)[0]
        page[22:26] = b"\0\0\0\0"
        if ogg_checksum(bytes(page)) != stored:
            return True
        last = end
    return last != len(data)


def fix_ogg_checksum(data: bytearray, start: int, end: int):
    data[start + 22:start + 26] = b"\0\0\0\0"
    data[start + 22:start + 26] = struct.pack("<I", ogg_checksum(bytes(data[start:end])))


def run(args, env=None, timeout=DEADLINE):
    started = time.monotonic()
    try:
        done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, env=env)
        return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace"), time.monotonic() - started
    except subprocess.TimeoutExpired:
        return "hang", "", time.monotonic() - started


class Programs:
    def __init__(self, build, folder):
        self.render = os.path.join(build, "tools", "lumivex-render")
        station = [os.path.join(root, f) for root, _, files in os.walk(os.path.join(build, "Lumivex_artefacts"))
                   for f in files if root.endswith("Standalone") and f == "Vornell Lumivex"]
        bundle = [os.path.join(root, d) for root, dirs, _ in os.walk(os.path.join(build, "Lumivex_artefacts"))
                  for d in dirs if d == "Vornell Lumivex.vst3"]
        if not os.path.exists(self.render) or not station or not bundle:
            sys.exit("hostile_set: build the programs first (lumivex-render, the Standalone program, the VST3)")
        self.station, self.bundle, self.folder = station[0], bundle[0], folder
        self.env = dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="", XDG_CONFIG_HOME=os.path.join(folder, "config"))

    def all(self, path, name):
        out = os.path.join(self.folder, "out", name + ".wav")
        png = os.path.join(self.folder, "out", name + ".png")
        results = {
            "render": run([self.render, "-q", "--plugin", self.bundle, "-o", out, "--png", png, path], self.env),
            "--analyse": run([self.station, "--analyse", path], self.env),
            "station": run([self.station, path], self.env),
        }
        left = os.path.exists(out) or os.path.exists(png)
        return results, left, out


def make_sources(folder):
    """Six seconds of music-like audio in each format, as the encoders users have write them."""
    wav = os.path.join(folder, "whole.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "6", "pluck", "220",
                    "synth", "6", "pluck", "330", "tremolo", "4", "60", "gain", "-6"], check=True)
    sources = {"wav": wav}
    sources["aiff"] = os.path.join(folder, "whole.aiff")
    subprocess.run(["sox", wav, sources["aiff"]], check=True)
    sources["flac"] = os.path.join(folder, "whole.flac")
    subprocess.run(["flac", "-s", "-f", wav, "-o", sources["flac"]], check=True)
    sources["mp3"] = os.path.join(folder, "whole.mp3")
    subprocess.run(["lame", "--quiet", wav, sources["mp3"]], check=True)
    sources["ogg"] = os.path.join(folder, "whole.ogg")
    subprocess.run(["oggenc", "-Q", wav, "-o", sources["ogg"]], check=True)
    sources["opus"] = os.path.join(folder, "whole.opus")
    subprocess.run(["opusenc", "--quiet", wav, sources["opus"]], check=True)
    return sources


def flac_damaged(path):
    return subprocess.run(["flac", "-s", "-t", path], capture_output=True).returncode != 0


def build_set(folder, sources, rng):
    """(kind, name, path, damaged): damaged True, False (whole, or special files), or None (unknown)."""
    items = []
    cases = os.path.join(folder, "cases")
    os.makedirs(cases)

    def write(name, data):
        path = os.path.join(cases, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    for fmt, source in sources.items():
        data = open(source, "rb").read()
        items.append(("whole files", fmt + "-whole", source, False))
        # Cut at 50 points spread over the file, from just past the header to just before the end.
        for k in range(50):
            at = int(len(data) * (0.002 + 0.996 * k / 49))
            if fmt == "mp3" and at > len(data) - 4:
                continue
            items.append(("cut short", f"{fmt}-cut-{at}", write(f"{fmt}-cut-{at}.{fmt}", data[:at]), True))
        # Seeded byte changes: 1 to 8 bytes set at random, anywhere but the first 4 (the magic).
        for k in range(100):
            mutant = bytearray(data)
            for _ in range(rng.randint(1, 8)):
                mutant[rng.randrange(4, len(mutant))] = rng.randrange(256)
            path = write(f"{fmt}-flip-{k}.{fmt}", bytes(mutant))
            damaged = ogg_damaged(bytes(mutant)) if fmt in ("ogg", "opus") else (
                flac_damaged(path) if fmt == "flac" else None)
            items.append(("seeded byte changes", f"{fmt}-flip-{k}", path, damaged))

    wav = bytearray(open(sources["wav"], "rb").read())

    def wav_with(name, offset, fmt, value):
        mutant = bytearray(wav)
        struct.pack_into(fmt, mutant, offset, value)
        return ("hostile headers", name, write(name + ".wav", bytes(mutant)), True)

    items += [wav_with("wav-0-channels", 22, "<H", 0), wav_with("wav-65535-channels", 22, "<H", 65535),
              wav_with("wav-rate-0", 24, "<I", 0), wav_with("wav-rate-999", 24, "<I", 999),
              wav_with("wav-rate-4e9", 24, "<I", 4000000000), wav_with("wav-0-bits", 34, "<H", 0),
              wav_with("wav-7-bits", 34, "<H", 7), wav_with("wav-65535-bits", 34, "<H", 65535),
              wav_with("wav-align-0", 32, "<H", 0), wav_with("wav-format-tag-9999", 20, "<H", 9999),
              wav_with("wav-fmt-size-2", 16, "<I", 2)]
    # Claimed lengths: a data chunk claiming far more than the file holds, a RIFF size of 4 GB.
    items.append(("claimed lengths", "wav-data-0xfffffff0", write("wav-data-claims.wav", bytes(
        wav[:40] + struct.pack("<I", 0xFFFFFFF0) + wav[44:])), True))
    # A RIFF size past the file's end over a whole data chunk, as writers that stream leave it: no damage.
    items.append(("claimed lengths", "wav-riff-4g", write("wav-riff-claims.wav", bytes(
        wav[:4] + struct.pack("<I", 0xFFFFFFF0) + wav[8:])), False))
    flac = bytearray(open(sources["flac"], "rb").read())
    # STREAMINFO's total samples (36 bits at byte 8 + 13.5 of the block) set to 2^36 - 1: a length claimed.
    mutant = bytearray(flac)
    mutant[8 + 13] = (mutant[8 + 13] & 0xF0) | 0x0F
    mutant[8 + 14:8 + 18] = b"\xff\xff\xff\xff"
    items.append(("claimed lengths", "flac-claims-2-36", write("flac-claims.flac", bytes(mutant)), True))
    for fmt in ("ogg", "opus"):
        data = bytearray(open(sources[fmt], "rb").read())
        pages = list(ogg_pages(bytes(data)))
        for name, bits in (("2-40", 1 << 40), ("2-63", (1 << 63) - 1)):
            mutant = bytearray(data)
            start, end = pages[-1]
            struct.pack_into("<q", mutant, start + 6, bits)
            fix_ogg_checksum(mutant, start, end)
            items.append(("claimed lengths", f"{fmt}-last-page-claims-{name}",
                          write(f"{fmt}-claims-{name}.{fmt}", bytes(mutant)), True))
        # A page in the middle whose checksum fails.
        mutant = bytearray(data)
        start, end = pages[len(pages) // 2]
        mutant[end - 5] ^= 0x5A
        items.append(("hostile headers", f"{fmt}-damaged-page", write(f"{fmt}-damaged-page.{fmt}", bytes(mutant)),
                      True))

    # Special files: none may be waited on.
    fifo = os.path.join(cases, "pipe.wav")
    os.mkfifo(fifo)
    link = os.path.join(cases, "link-to-pipe.wav")
    os.symlink(fifo, link)
    loop = os.path.join(cases, "loop.wav")
    os.symlink(loop, loop)
    for name, path in (("empty", write("empty.wav", b"")), ("one byte", write("one.wav", b"R")),
                       ("three bytes", write("three.wav", b"RIF")), ("text", write("notes.wav", b"Notes, not audio.\n")),
                       ("a named pipe", fifo), ("a link to a named pipe", link), ("a link to itself", loop),
                       ("/dev/zero", "/dev/zero"), ("/dev/urandom", "/dev/urandom"), ("/dev/null", "/dev/null"),
                       ("a folder", cases), ("nothing", os.path.join(cases, "missing.wav"))):
        items.append(("special files", name, path, True))
    return items


def vanishing(programs, sources, folder):
    """A long file deleted, truncated or written over while each program reads it."""
    long = os.path.join(folder, "long.wav")
    subprocess.run(["sox", sources["wav"], long, "repeat", "60"], check=True)
    rows = []
    for what in ("deleted", "cut to half", "written over"):
        for program in ("render", "--analyse"):
            path = os.path.join(folder, f"vanish-{what.replace(' ', '-')}-{program.strip('-')}.wav")
            shutil.copyfile(long, path)
            out = os.path.join(folder, "out", os.path.basename(path))
            args = ([programs.render, "-q", "--plugin", programs.bundle, "-o", out, "--png", out + ".png", path]
                    if program == "render" else [programs.station, "--analyse", path])
            process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, env=programs.env)
            time.sleep(0.05)
            if what == "deleted":
                os.unlink(path)
            elif what == "cut to half":
                os.truncate(path, os.path.getsize(path) // 2)
            else:
                with open(path, "r+b") as f:
                    f.seek(100000)
                    f.write(os.urandom(200000))
            try:
                output, _ = process.communicate(timeout=DEADLINE)
                code = process.returncode
            except subprocess.TimeoutExpired:
                process.kill()
                output, code = b"", "hang"
            rows.append((what, program, code, output.decode("utf-8", "replace").strip().splitlines()[-1:]))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="a build folder with the three programs")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the folder of cases")
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="lumivex-hostile-")
    os.makedirs(os.path.join(folder, "out"))
    programs = Programs(options.build, folder)
    sources = make_sources(folder)
    items = build_set(folder, sources, random.Random(options.seed))

    def one(item):
        kind, name, path, damaged = item
        results, left, _ = programs.all(path, name)
        return item, results, left

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        done = list(pool.map(one, items))

    kinds = []
    table = {}
    failures = []
    for (kind, name, path, damaged), results, left in done:
        if kind not in kinds:
            kinds.append(kind)
        row = table.setdefault(kind, {"files": 0, "damaged": 0, "unknown": 0, "hang": 0, "signal": 0,
                                      "exit 0 on damage": 0, "refused": 0, "rendered": 0, "library words": 0,
                                      "output left": 0})
        row["files"] += 1
        row["damaged" if damaged else "unknown" if damaged is None else "files"] += 0
        if damaged:
            row["damaged"] += 1
        elif damaged is None:
            row["unknown"] += 1
        for program, (code, text, _) in results.items():
            if code == "hang":
                row["hang"] += 1
                failures.append(f"hang: {program} {name}")
            elif code < 0:
                row["signal"] += 1
                failures.append(f"signal {-code}: {program} {name}")
            elif code == 0 and damaged and program != "station":
                row["exit 0 on damage"] += 1
                failures.append(f"exit 0 on damage: {program} {name}")
            if program == "render" and code != "hang":
                row["refused" if code != 0 else "rendered"] += 1
            if any(word in text for word in LIBRARY_WORDS):
                row["library words"] += 1
                failures.append(f"a library's words: {program} {name}: {text.strip()[:160]}")
        if left and results["render"][0] != 0:
            row["output left"] += 1
            failures.append(f"output left after a refusal: {name}")

    print("| kind | files | damaged | unknown | runs | hangs | signal deaths | exit 0 on damage | "
          "render refused / rendered | a library's words | output left |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    total = {k: 0 for k in ("files", "damaged", "unknown", "hang", "signal", "exit 0 on damage", "library words",
                            "output left")}
    for kind in kinds:
        row = table[kind]
        for key in total:
            total[key] += row[key]
        print(f"| {kind} | {row['files']} | {row['damaged']} | {row['unknown']} | {3 * row['files']} | "
              f"{row['hang']} | {row['signal']} | {row['exit 0 on damage']} | {row['refused']} / {row['rendered']} | "
              f"{row['library words']} | {row['output left']} |")
    print(f"| all | {total['files']} | {total['damaged']} | {total['unknown']} | {3 * total['files']} | "
          f"{total['hang']} | {total['signal']} | {total['exit 0 on damage']} | | {total['library words']} | "
          f"{total['output left']} |")
    print()
    print("| changed while read | program | exit | says |")
    print("|---|---|---|---|")
    for what, program, code, says in vanishing(programs, sources, folder):
        if code == "hang" or (isinstance(code, int) and code < 0):
            failures.append(f"{code}: {program} on a file {what}")
        print(f"| {what} | {program} | {code} | {' '.join(says)[:120]} |")
    if failures:
        print("\n" + "\n".join(failures[:60]), file=sys.stderr)
    if not options.keep:
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
