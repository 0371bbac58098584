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
    // Magnitudes only: a phase vocoder would also work out every bin's phase, which nothing here reads
    // and which takes most of its time.
    aubio->fft = new_aubio_fft((uint_t) window);
    aubio->window = new_aubio_window(const_cast<char*>("hanningz"), (uint_t) window);
    aubio->frame = new_fvec((uint_t) window);
    aubio->complex = new_fvec((uint_t) window);
    aubio->flux = new_aubio_specdesc("specflux", (uint_t) window);
    aubio->output = new_fvec(1);
    aubio->spectrum = new_cvec((uint_t) window);
    const double binHertz = rate / window;
    lowBins = std::max(2, (int) std::ceil(150.0 / binHertz));
    lowMidBins = std::max(lowBins + 1, (int) std::ceil(1500.0 / binHertz));
    snareFrom = std::max(lowBins, (int) std::ceil(250.0 / binHertz));
    snareTo = std::max(snareFrom + 1, (int) std::ceil(1500.0 / binHertz));
    previous.assign((std::size_t) lowMidBins, 0.0f);
    previousPlain.assign((std::size_t) snareTo, 0.0f);
    release = (float) std::exp(-1.0 / (envelopeRelease * rate));
    result.frameRate = rate / hop;
    // Frame k's window ends at sample (k + 1) * hop: its centre is two hops before that.
    result.firstFrameTime = (1.0 * hop - 0.5 * window) / rate;
    result.fineRate = rate / fineHop;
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
        if (++filled == hop)
        {
            Frame();
            filled = 0;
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
    float snare = 0.0f;
    for (int j = snareFrom; j < snareTo; ++j)
    {
        snare += std::max(0.0f, magnitude[j] - previousPlain[(std::size_t) j]);
        previousPlain[(std::size_t) j] = magnitude[j];
    }
    cvec_logmag(aubio->spectrum, compression);
    aubio_specdesc_do(aubio->flux, aubio->spectrum, aubio->output);
    float low = 0.0f, lowMid = 0.0f;
    for (int j = 1; j < lowMidBins; ++j)
    {
        const float rise = std::max(0.0f, magnitude[j] - previous[(std::size_t) j]);
        previous[(std::size_t) j] = magnitude[j];
        lowMid += rise;
        if (j < lowBins)
            low += rise;
    }
    result.flux.push_back(aubio->output->data[0]);
    result.lowMid.push_back(lowMid);
    result.low.push_back(low);
    result.snare.push_back(snare);
}

Envelopes OnsetEnvelopes::Finish()
{
    // The last partial frame, padded with silence, so that an attack near the end is not lost.
    if (filled > 0)
    {
        std::fill(aubio->frame->data + window - hop + filled, aubio->frame->data + window, 0.0f);
        Frame();
        filled = 0;
    }
    return std::move(result);
}
