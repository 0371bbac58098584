#pragma once

// The beat tracker's learned weights, fitted to the beat corpus by tools/beateval/train.py (make beat-train);
// not to be edited by hand. Each is a logistic model over the inputs BeatTracker.cpp describes.
namespace BeatWeights
{
// The metrical level: the likeliest candidate is taken.
constexpr double levelWeights[] = {-1.568, -2.41, 0.01098, -2.045, 2.063, 0.5942, 0.402, -0.5504, 0.4177, 0.3153, -0.2712, -0.025, 0.05175, -0.2148, 0.01961, -0.3115, -1.101, 0.9002, -0.92, 0.03812, 1.54, -1.487, 0.9276, 0.3569, -8.509e-05, 0.7957, 1.893, -1.105, 0.9922, 1.205, 0.3336, -1.057, -0.3181, 0.7388, -0.7335, -3.384};
// The phase: the half-beat shift is taken where these weights favour its inputs over the tracked phase's.
constexpr double phaseWeights[] = {0.7456, 0.3205, 0.3843, 0.6718, -0.1668, 0.2331, 0.5803, 0.3979, -0.2481, 0.4203, 0.1038, -0.08435, -0.9595, 0.7244, -1.199, 1.463};
// A downbeat's log odds from its cues; `downbeatShare` of the corpus's beats are downbeats.
constexpr double downbeatWeights[] = {0.7405, 1.031, 0.8596, 0.2732, 0.1054, 0.1288, 0.1121, -1.463};
constexpr double downbeatShare = 0.2659;
// Compound metre where the beats divide into thirds more than halves by this log ratio.
constexpr double compoundSubdivision = 0.70;
} // namespace BeatWeights
