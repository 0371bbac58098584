#include "OnsetEnvelopes.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace
{
// Log magnitudes: log(1 + compression * |X|).
constexpr float compression = 10.0f;
// The peak envelope falls this slowly (seconds to 1/e), so that a kick's low sine does not seem to
// start again at every one of its peaks.
constexpr double envelopeRelease = 0.080;
} // namespace

struct OnsetEnvelopes::Aubio
{
    aubio_fft_t* fft = nullptr;
    aubio_fft_t* noteFft = nullptr;
    fvec_t* noteWindow = nullptr;
    fvec_t* noteFrame = nullptr;
    aubio_specdesc_t* flux = nullptr;
    fvec_t* window = nullptr;
    fvec_t* frame = nullptr;
    fvec_t* complex = nullptr;
    fvec_t* output = nullptr;
    cvec_t* spectrum = nullptr;

    ~Aubio()
    {
        if (fft != nullptr)
            del_aubio_fft(fft);
        if (noteFft != nullptr)
            del_aubio_fft(noteFft);
        if (noteWindow != nullptr)
            del_fvec(noteWindow);
        if (noteFrame != nullptr)
            del_fvec(noteFrame);
        if (window != nullptr)
            del_fvec(window);
        if (frame != nullptr)
            del_fvec(frame);
        if (complex != nullptr)
            del_fvec(complex);
        if (flux != nullptr)
            del_aubio_specdesc(flux);
        if (output != nullptr)
            del_fvec(output);
        if (spectrum != nullptr)
            del_cvec(spectrum);
    }
};

OnsetEnvelopes::OnsetEnvelopes(double sampleRate) : aubio(std::make_unique<Aubio>()), rate(sampleRate)
{
    // About 172 frames a second at every rate: a hop that is a power of two.
    while (rate / hop > 250.0)
        hop *= 2;
    while (rate / hop < 125.0 && hop > 64)
        hop /= 2;
    fineHop = hop / 8;
    window = 4 * hop;
    noteWindow = 16 * hop;
    // Magnitudes only: a phase vocoder would also work out every bin's phase, which nothing here reads
    // and which takes most of its time.
    aubio->fft = new_aubio_fft((uint_t) window);
    aubio->window = new_aubio_window(const_cast<char*>("hanningz"), (uint_t) window);
    aubio->frame = new_fvec((uint_t) window);
    aubio->complex = new_fvec((uint_t) window);
    aubio->flux = new_aubio_specdesc("specflux", (uint_t) window);
    aubio->output = new_fvec(1);
    aubio->spectrum = new_cvec((uint_t) window);
    aubio->noteFft = new_aubio_fft((uint_t) noteWindow);
    aubio->noteWindow = new_aubio_window(const_cast<char*>("hanningz"), (uint_t) noteWindow);
    aubio->noteFrame = new_fvec((uint_t) noteWindow);
    history.assign((std::size_t) noteWindow, 0.0f);
    const double binHertz = rate / window;
    lowBins = std::max(2, (int) std::ceil(150.0 / binHertz));
    lowMidBins = std::max(lowBins + 1, (int) std::ceil(1500.0 / binHertz));
    snareFrom = std::max(lowBins, (int) std::ceil(250.0 / binHertz));
    snareTo = std::max(snareFrom + 1, (int) std::ceil(1500.0 / binHertz));
    highFrom = std::min(window / 2 - 1, (int) std::ceil(5000.0 / binHertz));
    previous.assign((std::size_t) window / 2 + 1, 0.0f);
    previousPlain.assign((std::size_t) snareTo, 0.0f);
    // The fine spectrum: notes from 60 Hz to 5 kHz; the chroma from 55 Hz (A1) to 2 kHz, where partials of
    // one pitch class still fall in bins of their own.
    const double noteHertz = rate / noteWindow;
    noteFrom = std::max(1, (int) std::floor(60.0 / noteHertz));
    noteTo = std::min(noteWindow / 2 - 1, (int) std::ceil(5000.0 / noteHertz));
    previousNotes.assign((std::size_t) noteWindow / 2 + 1, 0.0f);
    pitchClass.assign((std::size_t) noteWindow / 2 + 1, -1);
    for (int k = 1; k <= noteWindow / 2; ++k)
    {
        const double hertz = k * noteHertz;
        if (hertz >= 52.0 && hertz <= 2000.0)
        {
            const int midi = (int) std::lround(69.0 + 12.0 * std::log2(hertz / 440.0));
            pitchClass[(std::size_t) k] = ((midi % 12) + 12) % 12;
            lastPitchBin = k;
        }
    }
    release = (float) std::exp(-1.0 / (envelopeRelease * rate));
    result.frameRate = rate / hop;
    // Frame k's window ends at sample (k + 1) * hop: its centre is two hops before that.
    result.firstFrameTime = (1.0 * hop - 0.5 * window) / rate;
    result.fineRate = rate / fineHop;
    result.noteRate = rate / (4.0 * hop);
    // Note frame k's window ends at sample 4 (k + 1) hops: its centre is half a window before that.
    result.firstNoteTime = (4.0 * hop - 0.5 * noteWindow) / rate;
}

OnsetEnvelopes::~OnsetEnvelopes() = default;

void OnsetEnvelopes::Push(const float* mono, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float x = mono[i];
        follower = std::max(std::abs(x), follower * release);
        fineMaximum = std::max(fineMaximum, follower);
        if (++fineFilled == fineHop)
        {
            result.fine.push_back(20.0f * std::log10(fineMaximum + 1e-6f));
            fineFilled = 0;
            fineMaximum = 0.0f;
        }
        aubio->frame->data[window - hop + filled] = x;
        history[(std::size_t)(noteWindow - 4 * hop + framesSinceNote * hop + filled)] = x;
        if (++filled == hop)
        {
            Frame();
            filled = 0;
            if (++framesSinceNote == 4)
            {
                NoteFrame();
                framesSinceNote = 0;
            }
        }
    }
}

void OnsetEnvelopes::Frame()
{
    // The window over the newest samples; then the frame moves on by a hop.
    float* samples = aubio->frame->data;
    float* windowed = aubio->complex->data;
    for (int i = 0; i < window; ++i)
        windowed[i] = samples[i] * aubio->window->data[i];
    std::copy(samples + hop, samples + window, samples);
    aubio_fft_do_complex(aubio->fft, aubio->complex, aubio->complex);
    // The compact spectrum holds the real parts from bin 0 up, then the imaginary ones from the top down.
    float* magnitude = aubio->spectrum->norm;
    magnitude[0] = std::abs(windowed[0]);
    for (int k = 1; k < window / 2; ++k)
        magnitude[k] = std::sqrt(windowed[k] * windowed[k] + windowed[window - k] * windowed[window - k]);
    magnitude[window / 2] = std::abs(windowed[window / 2]);
    // The lows' power, not its logarithm: the loudest low hit (the kick of a mix) stands out of a bass line.
    float lowPower = 0.0f;
    for (int j = 1; j < lowBins; ++j)
        lowPower += magnitude[j] * magnitude[j];
    result.lowEnergy.push_back(std::max(0.0f, lowPower - previousLowPower));
    previousLowPower = lowPower;
    float snare = 0.0f;
    for (int j = snareFrom; j < snareTo; ++j)
    {
        snare += std::max(0.0f, magnitude[j] - previousPlain[(std::size_t) j]);
        previousPlain[(std::size_t) j] = magnitude[j];
    }
    cvec_logmag(aubio->spectrum, compression);
    aubio_specdesc_do(aubio->flux, aubio->spectrum, aubio->output);
    float low = 0.0f, lowMid = 0.0f, high = 0.0f;
    for (int j = 1; j <= window / 2; ++j)
    {
        const float rise = std::max(0.0f, magnitude[j] - previous[(std::size_t) j]);
        previous[(std::size_t) j] = magnitude[j];
        if (j < lowMidBins)
            lowMid += rise;
        if (j < lowBins)
            low += rise;
        if (j >= highFrom)
            high += rise;
    }
    result.flux.push_back(aubio->output->data[0]);
    result.lowMid.push_back(lowMid);
    result.low.push_back(low);
    result.snare.push_back(snare);
    result.high.push_back(high);
}

void OnsetEnvelopes::NoteFrame()
{
    float* windowed = aubio->noteFrame->data;
    for (int i = 0; i < noteWindow; ++i)
        windowed[i] = history[(std::size_t) i] * aubio->noteWindow->data[i];
    std::copy(history.begin() + 4 * hop, history.end(), history.begin());
    aubio_fft_do_complex(aubio->noteFft, aubio->noteFrame, aubio->noteFrame);
    Envelopes::Chroma chroma{};
    float flux = 0.0f;
    double energy = 0.0;
    // Levels only where the notes' flux or the chroma reads them (60 Hz to 5 kHz): a quarter of the bins.
    const int top = std::max(noteTo, lastPitchBin);
    for (int k = 1; k <= noteWindow / 2; ++k)
    {
        const float re = windowed[k], im = k < noteWindow / 2 ? windowed[noteWindow - k] : 0.0f;
        const float power = re * re + im * im;
        energy += power;
        if (k > top)
            continue;
        const float magnitude = std::sqrt(power);
        const float level = std::log1p(compression * magnitude);
        if (k >= noteFrom && k <= noteTo)
        {
            // Against the loudest of the bin and its neighbours a frame ago, so that vibrato is not a new note.
            const float before = std::max({previousNotes[(std::size_t) k - 1], previousNotes[(std::size_t) k],
                                           previousNotes[(std::size_t) k + 1]});
            flux += std::max(0.0f, level - before);
        }
        // The chroma on plain magnitudes: logarithms would lift every bin of noise to the partials' height.
        if (const int pc = pitchClass[(std::size_t) k]; pc >= 0)
            chroma[(std::size_t) pc] += magnitude;
        windowed[k] = level; // kept for the next frame's comparison, below
    }
    for (int k = 1; k <= top; ++k)
        previousNotes[(std::size_t) k] = windowed[k];
    float sum = 0.0f;
    for (const float c : chroma)
        sum += c;
    for (auto& c : chroma)
        c = sum > 1e-6f ? c / sum : 0.0f;
    result.notes.push_back(flux);
    result.chroma.push_back(chroma);
    result.loudness.push_back((float) (10.0 * std::log10(energy / noteWindow + 1e-12)));
}

Envelopes OnsetEnvelopes::Finish()
{
    // The last partial frame, padded with silence, so that an attack near the end is not lost.
    if (filled > 0)
    {
        std::fill(aubio->frame->data + window - hop + filled, aubio->frame->data + window, 0.0f);
        std::fill(history.begin() + noteWindow - 4 * hop + framesSinceNote * hop + filled, history.end(), 0.0f);
        Frame();
        filled = 0;
        NoteFrame();
        framesSinceNote = 0;
    }
    return std::move(result);
}
