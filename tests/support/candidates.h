// Deterministic candidate sets for tests, fuzz seeds and benchmarks. The
// generator is our own so the same seed gives the same records everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "lumeno/suppression.h"

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next();
    // Uniform in [low, high), from 24 random bits.
    float uniform(float low, float high);
    int below(int bound);

private:
    std::uint64_t state_;
};

// Boxes spread over the shifted coordinate range, one class each.
std::vector<bbox> scattered_candidates(Random& random, int count);

// Boxes of 1.5 units centred in the 4-unit slots of a 640-unit square, row
// after row, one class each: a full tensor's worth of separate detections.
std::vector<bbox> separate_candidates(Random& random, int count);

// Boxes jittered around a few objects, as a detector reports them.
std::vector<bbox> clustered_candidates(Random& random, int count, int objects);

// Boxes with ties, zero and negative extents, points, NaN and infinities.
std::vector<bbox> degenerate_candidates(Random& random, int count);
