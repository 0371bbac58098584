#pragma once

// The beat tracker's learned weights, fitted to the beat corpus by tools/beateval/train.py (make beat-train);
// not to be edited by hand. Each is a logistic model over the inputs BeatTracker.cpp describes.
namespace BeatWeights
{
// The metrical level: the likeliest candidate is taken.
constexpr double levelWeights[] = {-1.555, -2.462, -0.1734, -2.256, 2.367, 0.6089, 0.4463, -0.4884, 0.3154, 0.4556, -0.292, -0.02174, 0.0651, -0.1934, -0.1926, -0.4232, -1.024, 0.7688, -1.059, 0.03812, 1.3, -1.41, 0.6224, 0.2993, 1.16e-05, 0.639, 2.175, -1.427, 0.887, 0.9903, 0.3302, -1.06, -0.1752, 0.8711, -0.6213, -3.209};
// The phase: the half-beat shift is taken where these weights favour its inputs over the tracked phase's.
constexpr double phaseWeights[] = {0.4746, -0.2755, 0.4599, 0.9311, 0.0007542, 1.429, 0.3341, 0.6317, -0.05818, 0.3956, 0.2157, -0.1875, -0.4363, 0.4184, -0.6394, 0.8605};
// A downbeat's log odds from its cues; `downbeatShare` of the corpus's beats are downbeats.
constexpr double downbeatWeights[] = {0.7447, 1.001, 0.927, 0.2865, 0.07764, 0.1901, 0.02888, -1.441};
constexpr double downbeatShare = 0.2679;
// Compound metre where the beats divide into thirds more than halves by this log ratio.
constexpr double compoundSubdivision = 0.75;
} // namespace BeatWeights
