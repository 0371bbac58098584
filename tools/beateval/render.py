"""Renders the corpus: each piece's MIDI through fluidsynth and a General MIDI sound font, mixed to -1 dBFS
as a 16-bit stereo WAV at 44.1 kHz, with its lead-in, fades and noise, and its truth beside it as JSON.
Both are cached under a hash of everything that makes them, so a second run renders nothing.
"""

import hashlib
import json
import os
import subprocess
import tempfile
import wave

import numpy as np

import corpus

RATE = 44100
VERSION = "1"  # bump when the rendering itself changes


def cache_folder():
    base = os.environ.get("LUMIVEX_CACHE_DIR") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"), "lumivex")
    folder = os.path.join(base, "beat-eval")
    os.makedirs(folder, exist_ok=True)
    return folder


def soundfont_for(index, entry):
    return entry["sf"] or corpus.SOUNDFONTS[index % len(corpus.SOUNDFONTS)]


def write_wav(path, stereo):
    pcm = np.clip(np.round(stereo * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def hiss(rng, count, level_db):
    """Noise with a tape's tilt (a first-order low-pass on white noise), at `level_db` RMS."""
    white = rng.standard_normal((count, 2))
    kernel = 0.3 * 0.7 ** np.arange(48)
    out = np.stack([np.convolve(white[:, c], kernel)[:count] for c in range(2)], axis=1)
    rms = np.sqrt(np.mean(out ** 2)) or 1.0
    return out / rms * 10 ** (level_db / 20.0)


def crackle(rng, count, level):
    """A record's surface: sparse clicks of random size over a faint hiss."""
    out = hiss(rng, count, -58.0)
    clicks = rng.random(count) < 8.0 / RATE
    out[clicks] += (rng.standard_normal((int(clicks.sum()), 2)) * level)
    return out


def render(index, entry):
    """The piece's WAV and truth paths, rendered if the cache does not hold them."""
    song = entry["build"]()
    sf = soundfont_for(index, entry)
    with tempfile.TemporaryDirectory() as folder:
        midi = os.path.join(folder, "piece.mid")
        song.write_midi(midi)
        with open(midi, "rb") as f:
            midi_bytes = f.read()
        edits = {k: entry[k] for k in ("lead_in", "lead_noise", "fade_in", "fade_out", "crackle", "trim")}
        key = hashlib.sha1(midi_bytes + sf.encode() + json.dumps(edits, sort_keys=True).encode() +
                           VERSION.encode()).hexdigest()[:12]
        wav_path = os.path.join(cache_folder(), "%s-%s.wav" % (entry["name"], key))
        truth_path = wav_path[:-4] + ".json"
        if os.path.exists(wav_path) and os.path.exists(truth_path):
            return wav_path, truth_path
        raw = os.path.join(folder, "piece.raw")
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-O", "float", "-T", "raw",
                        "-E", "little", "-F", raw, sf, midi], check=True, capture_output=True)
        audio = np.fromfile(raw, dtype="<f4").reshape(-1, 2).astype(np.float64)
    truth = song.truth()
    rng = np.random.default_rng(int(key, 16) % (2 ** 32))
    offset = 0.0
    if entry["trim"]:
        a, b = entry["trim"]
        audio = audio[int(a * RATE):int(b * RATE)]
        offset -= a
        truth["end"] = min(truth["end"], b) - a
    else:
        # The synthesiser's release after the last note stays; the beats end with the last bar.
        pass
    lead = entry["lead_in"] or entry["lead_noise"]
    if lead:
        pad = np.zeros((int(round(lead * RATE)), 2))
        audio = np.concatenate([pad, audio])
        offset += len(pad) / RATE
    if entry["fade_in"]:
        n = int(entry["fade_in"] * RATE)
        start = int(round(offset * RATE))
        audio[start:start + n] *= np.linspace(0.0, 1.0, n)[:, None]
    duration = len(audio) / RATE
    music_end = truth["end"] + offset
    if entry["fade_out"]:
        n = int(entry["fade_out"] * RATE)
        stop = min(len(audio), int(music_end * RATE))
        audio[stop - n:stop] *= np.linspace(1.0, 0.0, n)[:, None]
        audio[stop:] = 0.0
        audio = audio[:stop + RATE // 4]
        music_end = stop / RATE
        duration = len(audio) / RATE
    peak = np.max(np.abs(audio)) or 1.0
    audio *= 10 ** (-1.0 / 20.0) / peak
    if entry["lead_noise"]:
        audio[:int(entry["lead_noise"] * RATE)] += hiss(rng, int(entry["lead_noise"] * RATE), -42.0)
    if entry["crackle"]:
        audio += crackle(rng, len(audio), entry["crackle"])
    write_wav(wav_path + ".part", audio)
    os.replace(wav_path + ".part", wav_path)

    def shift(times):
        return [t + offset for t in times if 0.0 <= t + offset <= min(music_end, duration) + 1e-9]

    out = dict(truth)
    out["beats"] = shift(truth["beats"])
    out["downbeats"] = shift(truth["downbeats"])
    out["bar1"] = truth["bar1"] + offset
    out["tempo_map"] = [(t + offset, b) for t, b in truth["tempo_map"]]
    out["signatures"] = [(t + offset, s) for t, s in truth["signatures"]]
    out["duration"] = duration
    out["name"], out["genre"], out["soundfont"] = entry["name"], entry["genre"], os.path.basename(sf)
    with open(truth_path + ".part", "w") as f:
        json.dump(out, f)
    os.replace(truth_path + ".part", truth_path)
    return wav_path, truth_path
