// Tensor rows with known outcomes, shared by the native method tests.
#pragma once

#include <vector>

// Input size 640, confidence threshold 0.5: classes 1 and 2 tie, class 1 wins.
inline const std::vector<float> kWorkedExample{0.5f, 0.25f, 0.1f, 0.2f, 0.9f, 0.1f, 0.8f, 0.8f, 0.3f, 0.0f};
inline const std::vector<float> kWorkedExampleScaled{320, 160, 64, 128, 0.9f, 0.1f, 0.8f, 0.8f, 0.3f, 0.0f};
// The score is 0.9f * 0.8f, one step below 0.72f.
inline const std::vector<float> kWorkedResult{288, 96, 352, 224, 0.71999997f, 1};
// Class 0, score 0.6, clear of the worked example.
inline const std::vector<float> kSecondRow{0.25f, 0.25f, 0.1f, 0.1f, 1, 0.6f, 0, 0, 0, 0};
inline const std::vector<float> kSecondRowScaled{160, 160, 64, 64, 1, 0.6f, 0, 0, 0, 0};
inline const std::vector<float> kSecondResult{128, 128, 192, 192, 0.6f, 0};
