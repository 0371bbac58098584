#pragma once

// The beat tracker's learned weights, fitted to the beat corpus by tools/beateval/train.py (make beat-train);
// not to be edited by hand. Each is a logistic model over the inputs BeatTracker.cpp describes.
namespace BeatWeights
{
// The metrical level: the likeliest candidate is taken.
constexpr double levelWeights[] = {-1.529, -2.466, -0.1473, -2.217, 2.364, 0.6578, 0.4637, -0.4616, 0.3201, 0.4594, -0.3144, -0.2641, 0.2431, -1.091, -0.1611, -0.4133, -1.058, 0.7845, -1.046, 0.04325, 1.274, -1.378, 0.6365, 0.3026, 0.006663, 0.6465, 2.185, -1.438, 0.8903, 0.9804, 0.3303, -1.035, -0.1654, 0.8716, -0.6244, -2.575};
// The phase: the half-beat shift is taken where these weights favour its inputs over the tracked phase's.
constexpr double phaseWeights[] = {0.4827, -0.282, 0.4657, 0.9337, 0.002591, 1.43, 0.3394, 0.6356, -0.06179, 0.3972, 0.2114, -0.1859, -0.4372, 0.4178, -0.6365, 0.8613};
// A downbeat's log odds from its cues; `downbeatShare` of the corpus's beats are downbeats.
constexpr double downbeatWeights[] = {0.6095, 0.8873, 0.9068, 0.2737, 0.1073, 0.1187, 0.09784, -1.48};
constexpr double downbeatShare = 0.2681;
// Compound metre where the beats divide into thirds more than halves by this log ratio.
constexpr double compoundSubdivision = 0.75;
} // namespace BeatWeights
