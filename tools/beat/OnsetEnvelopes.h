#pragma once

#include <array>
#include <memory>
#include <vector>

/**
    What the beat analysis reads of the audio, made in one pass over a mono
    signal:
    - onset strengths per frame of about 5.8 ms: the spectral flux of the
      whole spectrum (aubio's, on log magnitudes), and our own of the lows,
      the low mids, the snare's band and the highs;
    - per slower frame of about 23 ms, from a spectrum four times as fine: the
      flux of the notes (the onsets of soft and legato instruments, which the
      short frames blur) and the chroma (the energy of each of the twelve
      pitch classes, where chords change);
    - a peak envelope per frame of about 0.7 ms that places each attack to
      within a millisecond.
*/
struct Envelopes
{
    using Chroma = std::array<float, 12>;

    double frameRate = 0.0;       // frames per second of the onset strengths
    double firstFrameTime = 0.0;  // seconds at the centre of frame 0's window
    std::vector<float> flux;      // every band: the pulse
    std::vector<float> lowMid;    // below 1.5 kHz: kick, snare and bass, without hats
    std::vector<float> low;       // below 150 Hz: the kick and the bass
    std::vector<float> lowEnergy; // the rise of the power below 150 Hz: the loudest low hits
    std::vector<float> snare;     // 250 Hz to 1.5 kHz on plain magnitudes: the backbeat stands out of hats and clicks
    std::vector<float> high;      // above 5 kHz: hats, cymbals, shakers
    double noteRate = 0.0;        // frames per second of the notes' flux and the chroma
    double firstNoteTime = 0.0;   // seconds at the centre of note frame 0's window
    std::vector<float> notes;     // flux of the fine spectrum from 60 Hz to 5 kHz: where new notes begin
    std::vector<Chroma> chroma;   // per note frame, each summing to 1 (or all 0 in silence)
    std::vector<float> loudness;  // per note frame: the frame's energy in dB
    double fineRate = 0.0;        // frames per second of the peak envelope
    std::vector<float> fine;      // the peak envelope in dB, frame j starting at j / fineRate

    double FrameTime(double frame) const { return firstFrameTime + frame / frameRate; }
    double FrameAt(double seconds) const { return (seconds - firstFrameTime) * frameRate; }
    double NoteFrameAt(double seconds) const { return (seconds - firstNoteTime) * noteRate; }
    double Seconds() const { return (double) flux.size() / frameRate; }
};

class OnsetEnvelopes
{
public:
    explicit OnsetEnvelopes(double sampleRate);
    ~OnsetEnvelopes();
    OnsetEnvelopes(const OnsetEnvelopes&) = delete;
    OnsetEnvelopes& operator=(const OnsetEnvelopes&) = delete;

    /** The next `count` samples. */
    void Push(const float* mono, int count);
    /** The envelopes of everything pushed. */
    Envelopes Finish();

private:
    void Frame();
    void NoteFrame();

    struct Aubio;
    std::unique_ptr<Aubio> aubio;
    const double rate;
    int hop = 256, window = 1024, fineHop = 32, filled = 0, fineFilled = 0, noteWindow = 4096, framesSinceNote = 0;
    int lowBins = 0, lowMidBins = 0, snareFrom = 0, snareTo = 0, highFrom = 0;
    int noteFrom = 0, noteTo = 0, lastPitchBin = 0;
    float follower = 0.0f, fineMaximum = 0.0f, release = 0.0f, previousLowPower = 0.0f;
    std::vector<float> previous, previousPlain, previousNotes, history;
    std::vector<int> pitchClass; // per fine bin: its pitch class, or -1 outside the chroma's range
    Envelopes result;
};
