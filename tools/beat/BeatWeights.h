#pragma once

// The beat tracker's learned weights, fitted to the beat corpus by tools/beateval/train.py (make beat-train);
// not to be edited by hand. Each is a logistic model over the inputs BeatTracker.cpp describes.
namespace BeatWeights
{
// The metrical level: the likeliest candidate is taken.
constexpr double levelWeights[] = {
    -1.416,  -2.558, -0.002259, -2.338, 2.503,  0.7492, 0.7346,    -0.5026,  0.6401,  0.9275, -0.5712, -0.385, 0.1073,
    -1.263,  0.2784, 0.009936,  -1.361, 0.4884, -1.237, 0.0007179, -0.07015, 0.5141,  1.347,  -1.496,  0.3916, 0.3209,
    0.05809, 0.5234, 2.131,     -1.457, 0.6827, 1.356,  0.5239,    -1.129,   -0.1234, 0.8012, -0.6021, -2.811};
// The phase: the half-beat shift is taken where these weights favour its inputs over the tracked phase's.
constexpr double phaseWeights[] = {0.4821,  -0.2547, 0.5114, 0.9536,  -0.03168, 1.467, 0.3029, 0.6072,
                                   -0.1276, 0.4594,  0.2523, -0.2858, -0.4544,  0.557, -0.63,  0.9258};
// A downbeat's log odds from its cues; `downbeatShare` of the corpus's beats are downbeats.
constexpr double downbeatWeights[] = {2.206, 4.814, 0.9153, 0.07977, 0.146, 0.0527, 0.08362, -2.177};
constexpr double downbeatShare = 0.2661;
// Compound metre where the beats divide into thirds more than halves by this log ratio.
constexpr double compoundSubdivision = 0.75;
} // namespace BeatWeights
