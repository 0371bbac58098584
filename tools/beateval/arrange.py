"""Arrangements as MIDI with their exact beats: the building blocks of the beat corpus.

A Song is a timeline of sections (bars of a metre at a tempo), notes on a tick grid, and a tempo map.
Its truth (every beat, every bar line, the metre, the tempo) comes from the same numbers the MIDI file is
written from, so it is exact wherever the synthesiser plays the notes on time.
"""

import bisect
import math
import os
import random
import subprocess
import tempfile

import mido

TPQ = 960  # ticks per MIDI quarter note

# General MIDI drum notes.
KICK, RIM, SNARE, CLAP, HAT, PEDAL_HAT, OPEN_HAT, LOW_TOM, MID_TOM, HIGH_TOM = 36, 37, 38, 39, 42, 44, 46, 45, 47, 50
CRASH, RIDE, RIDE_BELL, TAMBOURINE, COWBELL, SHAKER, CLAVES, WOODBLOCK, CONGA, BONGO = 49, 51, 53, 54, 56, 70, 75, 76, 63, 60

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
CHORD_SHAPES = {
    "": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "m7": (0, 3, 7, 10), "maj7": (0, 4, 7, 11),
    "dim": (0, 3, 6), "sus4": (0, 5, 7), "6": (0, 4, 7, 9), "m6": (0, 3, 7, 9), "9": (0, 4, 7, 10, 14),
}


def parse_chord(name):
    """'F#m7' -> (root pitch class, intervals)."""
    root = NOTE_NAMES[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        root, rest = root + 1, rest[1:]
    elif rest.startswith("b"):
        root, rest = root - 1, rest[1:]
    return root % 12, CHORD_SHAPES[rest]


class Section:
    """`bars` bars of `bar_quarters` MIDI quarters each, counted in beats of `beat_quarters`."""

    def __init__(self, start_tick, bars, bar_quarters, beat_quarters, signature, quarter_scale):
        self.start_tick = start_tick
        self.bars = bars
        self.bar_quarters = bar_quarters
        self.beat_quarters = beat_quarters
        self.signature = signature
        # Musical quarter notes in one MIDI quarter: mma writes 6/8 with a MIDI quarter for each dotted
        # quarter ("Time 2") or each eighth ("Time 6").
        self.quarter_scale = quarter_scale

    @property
    def bar_ticks(self):
        return int(round(self.bar_quarters * TPQ))

    @property
    def end_tick(self):
        return self.start_tick + self.bars * self.bar_ticks


class Song:
    def __init__(self, name, seed=None):
        self.name = name
        self.rng = random.Random(seed if seed is not None else name)
        self.sections = []
        self.tempi = []  # (tick, MIDI quarters per minute)
        self.notes = []  # (tick, duration, channel, note, velocity)
        self.programs = {}  # channel -> GM program
        self.volumes = {}  # channel -> CC7
        self.pickup_ticks = 0  # music before bar 1: a pickup, in MIDI ticks
        self.end_padding = 2 * TPQ

    # The timeline.

    @property
    def end_tick(self):
        return self.sections[-1].end_tick if self.sections else self.pickup_ticks

    def add_section(self, bars, signature="4/4", bar_quarters=None, beat_quarters=None, quarter_scale=1.0):
        num, den = (int(x) for x in signature.split("/"))
        if bar_quarters is None:
            bar_quarters = num * 4.0 / den / quarter_scale
        if beat_quarters is None:
            compound = den == 8 and num % 3 == 0
            beat_quarters = (1.5 if compound else 4.0 / den) / quarter_scale
        start = self.end_tick
        section = Section(start, bars, bar_quarters, beat_quarters, signature, quarter_scale)
        self.sections.append(section)
        return section

    def set_tempo(self, tick, bpm):
        self.tempi = [t for t in self.tempi if t[0] != tick]
        self.tempi.append((tick, float(bpm)))
        self.tempi.sort()

    def ramp(self, from_tick, to_tick, from_bpm, to_bpm, step_ticks=TPQ // 4):
        """A tempo that glides from one value to another (a tempo event every sixteenth)."""
        tick = from_tick
        while tick < to_tick:
            f = (tick - from_tick) / (to_tick - from_tick)
            self.set_tempo(tick, from_bpm + (to_bpm - from_bpm) * f)
            tick += step_ticks
        self.set_tempo(to_tick, to_bpm)

    def tempo_at(self, tick):
        i = bisect.bisect_right([t for t, _ in self.tempi], tick) - 1
        return self.tempi[max(0, i)][1]

    def seconds(self, tick):
        """Seconds from tick 0 through the tempo map."""
        s, last_tick, bpm = 0.0, 0, self.tempi[0][1]
        for t, b in self.tempi:
            if t >= tick:
                break
            s += (t - last_tick) / TPQ * 60.0 / bpm
            last_tick, bpm = t, b
        return s + (tick - last_tick) / TPQ * 60.0 / bpm

    def tick_of_beat(self, bar, beat, section):
        return section.start_tick + bar * section.bar_ticks + int(round(beat * section.beat_quarters * TPQ))

    # Notes.

    def program(self, channel, program, volume=100):
        self.programs[channel] = program
        self.volumes[channel] = volume

    def note(self, tick, duration, channel, note, velocity, jitter_ms=0.0):
        if jitter_ms:
            offset = self.rng.gauss(0.0, jitter_ms) / 1000.0
            tick += int(round(offset * self.tempo_at(tick) / 60.0 * TPQ))
        velocity = max(1, min(127, int(velocity)))
        self.notes.append((max(0, int(tick)), max(1, int(duration)), channel, int(note), velocity))

    def drums(self, section, pattern, bars=None, first_bar=0, jitter_ms=0.0, velocity_spread=6, steps=None):
        """`pattern`: {drum note: "x.o." ...} in equal steps over one bar ('X' accent, 'x' normal, 'o' soft,
        'g' ghost); `steps` steps in a bar (the pattern's length by default)."""
        bars = section.bars - first_bar if bars is None else bars
        for drum, text in pattern.items():
            text = text.replace(" ", "").replace("|", "")
            n = steps or len(text)
            step_ticks = section.bar_ticks / n
            for bar in range(first_bar, first_bar + bars):
                for i, c in enumerate(text):
                    if c == ".":
                        continue
                    v = {"X": 118, "x": 96, "o": 70, "g": 42}[c] + self.rng.randint(-velocity_spread, velocity_spread)
                    tick = section.start_tick + bar * section.bar_ticks + int(round(i * step_ticks))
                    self.note(tick, TPQ // 8, 9, drum, v, jitter_ms)

    def chord_notes(self, chord, low=48, count=4):
        root, shape = parse_chord(chord)
        notes = []
        base = low + (root - low) % 12
        k = 0
        while len(notes) < count:
            octave, degree = divmod(k, len(shape))
            p = base + shape[degree] + 12 * octave
            notes.append(p)
            k += 1
        return notes

    def comp(self, section, chords, channel, rhythm, low=52, count=4, velocity=78, length=0.9, first_bar=0,
             jitter_ms=0.0, strum_ms=0.0):
        """Chords per bar (a list, cycled) on a rhythm of (start, duration) in MIDI quarters within a bar."""
        for bar in range(first_bar, section.bars):
            chord = chords[bar % len(chords)]
            pitches = self.chord_notes(chord, low, count)
            for start, dur in rhythm:
                tick = section.start_tick + bar * section.bar_ticks + int(round(start * TPQ))
                for k, p in enumerate(pitches):
                    delay = int(round(k * strum_ms / 1000.0 * self.tempo_at(tick) / 60.0 * TPQ))
                    self.note(tick + delay, int(dur * TPQ * length), channel, p,
                              velocity + self.rng.randint(-5, 5), jitter_ms)

    def bass(self, section, chords, channel, rhythm, low=33, velocity=96, length=0.85, first_bar=0, jitter_ms=0.0,
             walk=False):
        """A bass on chord roots (and fifths on every other note), or a walking line."""
        for bar in range(first_bar, section.bars):
            chord = chords[bar % len(chords)]
            root, shape = parse_chord(chord)
            r = low + (root - low) % 12
            nxt = parse_chord(chords[(bar + 1) % len(chords)])[0]
            for k, (start, dur) in enumerate(rhythm):
                if walk:
                    line = [r, r + shape[1], r + shape[2], low + (nxt - low) % 12 + (-1 if k % 2 else 1)]
                    p = line[k % 4]
                else:
                    p = r if k % 2 == 0 or len(rhythm) < 3 else r + 7
                tick = section.start_tick + bar * section.bar_ticks + int(round(start * TPQ))
                self.note(tick, int(dur * TPQ * length), channel, p, velocity + self.rng.randint(-6, 6), jitter_ms)

    def melody(self, section, chords, channel, rhythm_bars, low=67, velocity=88, first_bar=0, jitter_ms=0.0,
               legato=0.95, scale=(0, 2, 4, 5, 7, 9, 11)):
        """A line of chord tones on each note that starts a beat and scale steps between, wandering within
        an octave and a half; `rhythm_bars` lists bars of (start, duration) and is cycled."""
        pitch = low + 5
        for bar in range(first_bar, section.bars):
            chord = chords[bar % len(chords)]
            root, shape = parse_chord(chord)
            tones = sorted({(root + s) % 12 for s in shape})
            rhythm = rhythm_bars[bar % len(rhythm_bars)]
            for start, dur in rhythm:
                on_beat = abs(start - round(start)) < 1e-6
                pool = tones if on_beat else sorted({(root + s) % 12 for s in scale})
                candidates = [p for p in range(low, low + 19) if p % 12 in pool]
                near = sorted(candidates, key=lambda p: abs(p - pitch) + self.rng.random() * 3)
                pitch = near[0] if self.rng.random() < 0.6 else near[min(len(near) - 1, 1)]
                tick = section.start_tick + bar * section.bar_ticks + int(round(start * TPQ))
                self.note(tick, int(dur * TPQ * legato), channel, pitch, velocity + self.rng.randint(-8, 8),
                          jitter_ms)

    def pickup(self, beats_quarters, channel, pitches, velocity=86, rhythm=None, low_beat_quarters=1.0):
        """Music before bar 1: the whole song moves later by the pickup, which is played by `channel` alone
        (a melody's first notes). `rhythm`: (start, duration) in MIDI quarters from the pickup's start."""
        shift = int(round(beats_quarters * TPQ))
        self.pickup_ticks += shift
        self.notes = [(t + shift, d, c, n, v) for t, d, c, n, v in self.notes]
        self.tempi = [(0 if t == 0 else t + shift, b) for t, b in self.tempi]
        for s in self.sections:
            s.start_tick += shift
        if rhythm is None:
            rhythm = [(i * low_beat_quarters, low_beat_quarters) for i in range(int(beats_quarters / low_beat_quarters))]
        for (start, dur), p in zip(rhythm, pitches):
            self.note(int(round(start * TPQ)), int(dur * TPQ * 0.9), channel, p, velocity)
        return shift

    # mma, for its grooves.

    def add_mma(self, source, section=None):
        """Runs mma on `source` and adds its notes from `section`'s start (the song's start by default),
        tempo left to this song's map."""
        start = section.start_tick if section is not None else self.pickup_ticks
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "piece.mma")
            with open(path, "w") as f:
                f.write(source)
            out = os.path.join(folder, "piece.mid")
            result = subprocess.run(["mma", path, "-f", out], capture_output=True, text=True)
            if not os.path.exists(out):
                raise RuntimeError("mma failed on %s:\n%s%s" % (self.name, result.stdout, result.stderr))
            mid = mido.MidiFile(out)
        scale = TPQ / mid.ticks_per_beat
        for track in mid.tracks:
            tick = 0
            on = {}
            for e in track:
                tick += e.time
                if e.type == "program_change":
                    self.programs.setdefault(e.channel, e.program)
                    self.volumes.setdefault(e.channel, 100)
                elif e.type == "note_on" and e.velocity > 0:
                    on[(e.channel, e.note)] = (tick, e.velocity)
                elif e.type in ("note_off", "note_on"):
                    key = (e.channel, e.note)
                    if key in on:
                        t0, v = on.pop(key)
                        self.notes.append((start + int(round(t0 * scale)), max(1, int(round((tick - t0) * scale))),
                                           e.channel, e.note, v))

    # Output.

    def write_midi(self, path):
        mid = mido.MidiFile(ticks_per_beat=TPQ)
        meta = mido.MidiTrack()
        mid.tracks.append(meta)
        events = [(t, mido.MetaMessage("set_tempo", tempo=int(round(60e6 / b)), time=0)) for t, b in self.tempi]
        for s in self.sections:
            num, den = (int(x) for x in s.signature.split("/"))
            events.append((s.start_tick, mido.MetaMessage("time_signature", numerator=num, denominator=den, time=0)))
        end = self.end_tick + self.end_padding
        events.sort(key=lambda e: e[0])
        last = 0
        for t, m in events:
            meta.append(m.copy(time=t - last))
            last = t
        meta.append(mido.MetaMessage("end_of_track", time=max(0, end - last)))
        by_channel = {}
        for t, d, c, n, v in self.notes:
            by_channel.setdefault(c, []).append((t, 1, n, v))
            by_channel[c].append((t + d, 0, n, 0))
        for c in sorted(by_channel):
            track = mido.MidiTrack()
            mid.tracks.append(track)
            if c != 9:
                track.append(mido.Message("program_change", channel=c, program=self.programs.get(c, 0), time=0))
            track.append(mido.Message("control_change", channel=c, control=7, value=self.volumes.get(c, 100), time=0))
            last = 0
            for t, kind, n, v in sorted(by_channel[c], key=lambda e: (e[0], e[1])):
                t = min(t, end)
                msg = mido.Message("note_on" if kind else "note_off", channel=c, note=max(0, min(127, n)),
                                   velocity=v, time=t - last)
                track.append(msg)
                last = t
            track.append(mido.MetaMessage("end_of_track", time=max(0, end - last)))
        mid.save(path)

    def truth(self):
        """The beats (seconds from the first tick), bar lines, metre and tempo of the song as written."""
        beats, downbeats, signatures = [], [], []
        # The pickup's beats: bar 1's beat grid carried back to the first note.
        first = self.sections[0]
        step = int(round(first.beat_quarters * TPQ))
        back = [self.pickup_ticks - k * step for k in range(1, self.pickup_ticks // step + 1)]
        beats.extend(self.seconds(t) for t in sorted(back))
        for s in self.sections:
            signatures.append((self.seconds(s.start_tick), s.signature))
            per_bar = int(round(s.bar_quarters / s.beat_quarters))
            for bar in range(s.bars):
                downbeats.append(self.seconds(s.start_tick + bar * s.bar_ticks))
                for k in range(per_bar):
                    beats.append(self.seconds(self.tick_of_beat(bar, k, s)))
        # Quarter notes per minute (musical quarters) at each tempo change.
        scale_at = lambda tick: next((s.quarter_scale for s in reversed(self.sections) if s.start_tick <= tick),
                                     self.sections[0].quarter_scale)
        tempo_map = [(self.seconds(t), b * scale_at(t)) for t, b in self.tempi]
        qpms = sorted({round(b, 6) for _, b in tempo_map})
        steady = len(qpms) == 1
        start, end = self.seconds(self.pickup_ticks), self.seconds(self.end_tick)
        quarters = sum(s.bars * s.bar_quarters * s.quarter_scale for s in self.sections)
        mean = quarters / (end - start) * 60.0
        return {
            "beats": beats,
            "downbeats": downbeats,
            "bar1": self.seconds(self.pickup_ticks),
            "time_signature": signatures[0][1],
            "signatures": signatures,
            "steady": steady,
            "tempo": qpms[0] if steady else mean,
            "tempo_map": tempo_map if not steady else [],
            "end": end,
        }


def swing(start, amount=0.62):
    """An eighth-note start moved late, as swung eighths are played ('amount' of the beat on the first)."""
    beat, frac = divmod(start, 1.0)
    if abs(frac - 0.5) < 1e-6:
        return beat + amount
    return start
