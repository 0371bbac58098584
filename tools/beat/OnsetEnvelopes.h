#pragma once

#include <memory>
#include <vector>

/**
    What the beat analysis reads of the audio, made in one pass over a mono
    signal: onset strengths per frame of about 5.8 ms (the spectral flux of
    the whole spectrum from aubio, and our own of the lows and the low mids,
    on log magnitudes), and a peak envelope per frame of about 0.7 ms that
    places each attack to within a millisecond.
*/
struct Envelopes
{
    double frameRate = 0.0;      // frames per second of the onset strengths
    double firstFrameTime = 0.0; // seconds at the centre of frame 0's window
    std::vector<float> flux;     // every band: the pulse
    std::vector<float> lowMid;   // below 1.5 kHz: kick, snare and bass, without hats
    std::vector<float> low;      // below 150 Hz: the kick
    std::vector<float> snare;    // 250 Hz to 1.5 kHz on plain magnitudes: the backbeat stands out of hats and clicks
    double fineRate = 0.0;       // frames per second of the peak envelope
    std::vector<float> fine;     // the peak envelope in dB, frame j starting at j / fineRate

    double FrameTime(double frame) const { return firstFrameTime + frame / frameRate; }
    double FrameAt(double seconds) const { return (seconds - firstFrameTime) * frameRate; }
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

    struct Aubio;
    std::unique_ptr<Aubio> aubio;
    const double rate;
    int hop = 256, window = 1024, fineHop = 32, filled = 0, fineFilled = 0;
    int lowBins = 0, lowMidBins = 0, snareFrom = 0, snareTo = 0;
    float follower = 0.0f, fineMaximum = 0.0f, release = 0.0f;
    std::vector<float> previous, previousPlain;
    Envelopes result;
};
