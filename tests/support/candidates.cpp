/*
 * Builds repeatable lists of candidate boxes that are scattered, kept apart, crowded around shared
 * centres or malformed. Every draw advances the one state of the caller's Random, so a list
 * depends on the seed and on all draws before it, and adding or reordering a draw changes what
 * follows. Well-formed boxes go through box_around, which adds their class's shift to all four
 * edges; the malformed ones set their edges directly, without a shift.
 */
#include "candidates.h"

#include <cstdint>
#include <limits>

#include "original_geometry.h"

namespace {

using lumeno::original::class_shift;
using lumeno::original::kClasses;

bbox box_around(float cx, float cy, float w, float h, float score, int label) {
    const float shift = class_shift(label);
    return bbox{cx - w / 2 + shift, cy - h / 2 + shift, cx + w / 2 + shift, cy + h / 2 + shift,
                score, label};
}

// The two zeros compare equal but differ in their bits, so a bitwise comparison tells them apart.
float special_value(Random& random) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 0.0f, -0.0f};
    return values[random.below(5)];
}

}  // namespace

std::uint32_t Random::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

float Random::uniform(float low, float high) {
    // 24 random bits fit a float's significand exactly, so unit is a multiple of 2^-24 and stays
    // below 1.
    const float unit = static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
    return low + (high - low) * unit;
}

// bound must be positive: zero would divide by zero.
int Random::below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }

std::vector<bbox> scattered_candidates(Random& random, int count) {
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        // One draw per statement: argument evaluation order differs between compilers.
        const float cx = random.uniform(0, 640);
        const float cy = random.uniform(0, 640);
        const float w = random.uniform(2, 60);
        const float h = random.uniform(2, 60);
        const float score = random.uniform(0, 1);
        records.push_back(box_around(cx, cy, w, h, score, random.below(kClasses)));
    }
    return records;
}

std::vector<bbox> separate_candidates(Random& random, int count) {
    constexpr int kSlotsPerLine = 160;
    constexpr float kSlot = 4.0f;
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        // Slots are 4 apart and boxes 1.5 wide, so neighbours of one class keep a gap of 2.5.
        // Record 161 is centred at (6, 6) before its shift.
        const float cx = (static_cast<float>(i % kSlotsPerLine) + 0.5f) * kSlot;
        const float cy = (static_cast<float>(i / kSlotsPerLine) + 0.5f) * kSlot;
        const float score = random.uniform(0, 1);
        records.push_back(box_around(cx, cy, 1.5f, 1.5f, score, random.below(kClasses)));
    }
    return records;
}

std::vector<bbox> clustered_candidates(Random& random, int count, int objects) {
    std::vector<bbox> centres = scattered_candidates(random, objects);
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        const bbox& o = centres[static_cast<std::size_t>(random.below(objects))];
        // Sizes come to at least 2 x 0.7 + 20 = 21.4, and centres of one object lie at most 16
        // apart, so its boxes overlap one another.
        const float w = (o.x2 - o.x1) * random.uniform(0.7f, 1.3f) + 20;
        const float h = (o.y2 - o.y1) * random.uniform(0.7f, 1.3f) + 20;
        const float shift = class_shift(o.label);
        // The shift is taken off here because box_around adds it again.
        const float cx = (o.x1 + o.x2) / 2 - shift + random.uniform(-8, 8);
        const float cy = (o.y1 + o.y2) / 2 - shift + random.uniform(-8, 8);
        // Coarse scores so that ties occur.
        const float score = static_cast<float>(random.below(64)) / 64.0f;
        records.push_back(box_around(cx, cy, w, h, score, o.label));
    }
    return records;
}

std::vector<bbox> degenerate_candidates(Random& random, int count) {
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        bbox b{};
        b.x1 = static_cast<float>(random.below(12));
        b.y1 = static_cast<float>(random.below(12));
        // The width runs from -3 to 4, so empty and inverted boxes occur.
        b.x2 = b.x1 + static_cast<float>(random.below(8) - 3);
        b.y2 = b.y1 + static_cast<float>(random.below(8) - 3);
        b.score = static_cast<float>(random.below(4)) / 4.0f;
        b.label = random.below(kClasses);
        float* fields[] = {&b.x1, &b.y1, &b.x2, &b.y2, &b.score};
        if (random.below(4) == 0) {
            // Chosen in a statement of its own, so that this draw comes before the one for the
            // value.
            float* field = fields[random.below(5)];
            *field = special_value(random);
        }
        records.push_back(b);
    }
    return records;
}
