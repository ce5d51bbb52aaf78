// A detector's frame run on a small fixture: each mask, at the input size
// and on the frame, is the whole-plane reference's inside its window and 0
// outside; masks past the mask memory are left out and said to be.
#include "detector_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "literal_masks.h"

namespace lumeno {
namespace {

constexpr int kAnchors = 4;
constexpr int kCoefficients = 3;
constexpr int kInput = 64;
// An input of 64 on a grid of 16 gives 4 pixels a cell, so a mask window can reach a few pixels
// past its box.
constexpr int kGrid = 16;
// Twice the number of anchors, so the row capacity never limits these runs; only the mask memory
// can.
constexpr int kCapacity = 8;

// Rows in pixels: centre x, centre y, width, height, objectness, one class
// score, then the mask coefficients. Boxes apart, so all four are kept.
struct Fixture {
    // Raw little blocks of floats, as the detector receives them: a row is 4 + 1 + 1 + 3 = 9
    // floats, so 36 bytes, and coefficients start at the seventh.
    std::vector<unsigned char> tensor;
    std::vector<unsigned char> prototypes;
    OutputFormat format;
    PrototypeFormat prototype_format;

    Fixture() {
        format = OutputFormat{kAnchors, 1, Layout::kRows, true, ElementType::kFloat32, 1.0f, 0, BoxUnits::kPixels,
                              kInput, kInput, OverlapRule::kIou, Grouping::kByClass, 0, 0, kCoefficients};
        prototype_format = {kCoefficients, kGrid, kGrid, Channels::kFirst, ElementType::kFloat32, 1.0f, 0};
        // The fixed seed makes each run the same. Coefficients are drawn first and prototype cells
        // after them, so one more draw above changes every cell below.
        std::mt19937 random(3);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        // The last two boxes do meet: they span x 5 to 55 and 47.25 to 56.75, y 44 to 56 and 48.5
        // to 55.5. They share 54.25 of 612.25 pixels, an IoU near 0.09, well under the 0.45 in
        // setup_of. Moving a box must keep that true or the counts of kAnchors fail.
        const float boxes[kAnchors][4] = {{12, 30, 20, 26}, {44, 22, 30, 18}, {30, 50, 50, 12}, {52, 52, 9.5f, 7}};
        std::vector<float> values;
        for (int a = 0; a < kAnchors; ++a) {
            values.insert(values.end(), boxes[a], boxes[a] + 4);
            values.push_back(1.0f);
            // Scores step down 0.9, 0.8, 0.7, 0.6, so no two detections tie.
            values.push_back(0.9f - 0.1f * static_cast<float>(a));
            for (int c = 0; c < kCoefficients; ++c) {
                values.push_back(normal(random));
            }
        }
        tensor.resize(values.size() * sizeof(float));
        std::memcpy(tensor.data(), values.data(), tensor.size());
        std::vector<float> cells(static_cast<std::size_t>(kCoefficients) * kGrid * kGrid);
        for (float& cell : cells) {
            cell = normal(random);
        }
        prototypes.resize(cells.size() * sizeof(float));
        std::memcpy(prototypes.data(), cells.data(), prototypes.size());
    }
};

// A 100 x 60 frame letterboxed into 64 x 64: resized to 64 x 38, 13 rows above.
FrameGeometry frame_geometry_of_fixture() {
    // The gain is 64 / 100 = 0.64, and 60 * 0.64 = 38.4 rounds to 38 rows, which leaves 26 to
    // split as 13 and 13.
    return {100, 60, 0, 0, 0, 100, 60, kInput, kInput, Fit::kLetterbox, 64, 38, 0, 13, 0.0f, 13.0f, 0.64f, 0.64f};
}

// Lays the result blocks end to end: rows, anchors as int32, windows, then mask memory. The blocks
// before the masks are sized for kCapacity and not for the detections found, so their offsets stay
// the same when mask_bytes changes.
DetectorSetup setup_of(const Fixture& fixture, MaskSize size, std::size_t mask_bytes) {
    const std::size_t windows = kCapacity * (kResultRowBytes + sizeof(std::int32_t));
    const std::size_t memory = windows + kCapacity * kWindowBytes;
    return {fixture.format,
            {0.25, 0.45, OverlapRule::kIou, Grouping::kByClass, kCapacity, false, 0.0f, false, false, true},
            Pads::kWholePixel,
            frame_geometry_of_fixture(),
            fixture.prototype_format,
            size,
            {0, kCapacity * kResultRowBytes, windows, windows, memory, mask_bytes, memory + mask_bytes}};
}

// Reads the result bytes back through the offsets of the setup. The setup is held by reference, so
// it must outlive the run; the tests keep it in a named local for that reason.
struct FrameRun {
    std::size_t count;
    std::vector<unsigned char> results;
    const DetectorSetup& setup;

    // Copied out with memcpy because the buffer is plain bytes, not float objects. Values 0 to 3
    // are the box edges on the frame.
    float row(std::size_t k, std::size_t value) const {
        float v;
        std::memcpy(&v, results.data() + setup.layout.rows + k * kResultRowBytes + value * sizeof v, sizeof v);
        return v;
    }
    // Words 0 to 3 are left, top, width and height; word 4 is where the mask starts in the mask
    // memory, or -1 when it was left out.
    std::int32_t window(std::size_t k, std::size_t word) const {
        std::int32_t w;
        std::memcpy(&w, results.data() + setup.layout.windows + k * kWindowBytes + word * sizeof w, sizeof w);
        return w;
    }
    // Ties a detection back to its tensor row, so the tests need not assume an output order.
    std::int32_t anchor(std::size_t k) const {
        std::int32_t a;
        std::memcpy(&a, results.data() + setup.layout.anchors + k * sizeof a, sizeof a);
        return a;
    }
    // The k-th mask laid on a plane of zeros.
    std::vector<unsigned char> plane(std::size_t k, int width, int height) const {
        std::vector<unsigned char> plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        const unsigned char* mask = results.data() + setup.layout.mask_memory + window(k, 4);
        for (int y = 0; y < window(k, 3); ++y) {
            for (int x = 0; x < window(k, 2); ++x) {
                // Mask rows are packed at the window's own width, while the plane steps by its
                // full width.
                plane[static_cast<std::size_t>(window(k, 1) + y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(window(k, 0) + x)] = mask[y * window(k, 2) + x];
            }
        }
        return plane;
    }
};

FrameRun run(const Fixture& fixture, const DetectorSetup& setup) {
    // Filled with 0x55, which is neither 0 nor 1, so a mask byte the detector failed to write
    // shows as a difference.
    FrameRun result{0, std::vector<unsigned char>(setup.layout.total_bytes, 0x55), setup};
    result.count = run_detector(setup, {fixture.tensor.data(), fixture.prototypes.data(), result.results.data()});
    return result;
}

const float* coefficients_of(const Fixture& fixture, std::int32_t anchor) {
    // Steps over whole rows, then to the coefficients: in this fixture anchor 2's begin at float 2
    // * 9 + 6 = 24.
    return reinterpret_cast<const float*>(fixture.tensor.data()) +
           static_cast<std::size_t>(anchor) * fixture.format.values_per_anchor() + fixture.format.first_mask_coefficient();
}

TEST(DetectorRun, InputMasksAreTheReferencesWithinTheirWindows) {
    const Fixture fixture;
    // Eight whole planes of mask memory, so no window can be left out here.
    const DetectorSetup setup = setup_of(fixture, MaskSize::kInput, kCapacity * kInput * kInput);
    const FrameRun result = run(fixture, setup);
    ASSERT_EQ(result.count, std::size_t{kAnchors});
    std::size_t inside = 0;
    for (std::size_t k = 0; k < result.count; ++k) {
        const std::int32_t anchor = result.anchor(k);
        const float* values = reinterpret_cast<const float*>(fixture.tensor.data()) +
                              static_cast<std::size_t>(anchor) * fixture.format.values_per_anchor();
        // The box comes from the tensor, in input pixels, because the result rows hold frame
        // coordinates. Anchor 0 gives 2, 17, 22, 43.
        const PlaneBox box{values[0] - values[2] / 2, values[1] - values[3] / 2, values[0] + values[2] / 2,
                           values[1] + values[3] / 2};
        const std::vector<unsigned char> plane = result.plane(k, kInput, kInput);
        EXPECT_EQ(literal_input_mask(coefficients_of(fixture, anchor), box, fixture.prototypes.data(),
                                     fixture.prototype_format, kInput, kInput),
                  plane)
            << "detection " << k;
        inside += static_cast<std::size_t>(std::count(plane.begin(), plane.end(), 1));
    }
    // Empty masks on both sides would also compare equal; this makes sure there was something to
    // compare.
    EXPECT_GT(inside, 100u);
}

TEST(DetectorRun, FrameMasksAreTheReferencesWithinTheMappedBoxes) {
    const Fixture fixture;
    const DetectorSetup setup = setup_of(fixture, MaskSize::kFrame, kCapacity * 100 * 60);
    const FrameRun result = run(fixture, setup);
    ASSERT_EQ(result.count, std::size_t{kAnchors});
    std::size_t inside = 0;
    for (std::size_t k = 0; k < result.count; ++k) {
        // The box is the detector's own mapped one, so this test holds the masks to it and does
        // not check the mapping itself.
        const PlaneBox box{result.row(k, 0), result.row(k, 1), result.row(k, 2), result.row(k, 3)};
        const std::vector<unsigned char> plane = result.plane(k, 100, 60);
        EXPECT_EQ(literal_frame_mask(coefficients_of(fixture, result.anchor(k)), box, fixture.prototypes.data(),
                                     fixture.prototype_format, frame_geometry_of_fixture()),
                  plane)
            << "detection " << k;
        inside += static_cast<std::size_t>(std::count(plane.begin(), plane.end(), 1));
    }
    EXPECT_GT(inside, 100u);
}

TEST(DetectorRun, MasksPastTheMemoryAreLeftOutAndSaidToBe) {
    const Fixture fixture;
    const DetectorSetup roomy = setup_of(fixture, MaskSize::kInput, kCapacity * kInput * kInput);
    // The roomy run supplies the window sizes from which the tight memory is worked out.
    const FrameRun all = run(fixture, roomy);
    // Room for the first two masks and one byte short of the third.
    const std::size_t two = static_cast<std::size_t>(all.window(0, 2) * all.window(0, 3) + all.window(1, 2) * all.window(1, 3));
    const std::size_t third = static_cast<std::size_t>(all.window(2, 2) * all.window(2, 3));
    const std::size_t fourth = static_cast<std::size_t>(all.window(3, 2) * all.window(3, 3));
    // The case needs this: after two masks third - 1 bytes remain, which hold the fourth only if
    // it is smaller. The boxes are chosen for it, about 600 pixels against 67.
    ASSERT_LT(fourth, third);
    const DetectorSetup tight = setup_of(fixture, MaskSize::kInput, two + third - 1);
    const FrameRun some = run(fixture, tight);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(all.plane(k, kInput, kInput), some.plane(k, kInput, kInput)) << "detection " << k;
    }
    // A mask without room keeps its detection but gets offset -1 and width 0, so a reader that
    // loops over the window touches no bytes.
    EXPECT_EQ(-1, some.window(2, 4));
    EXPECT_EQ(0, some.window(2, 2));
    // A later, smaller mask still fits where the larger one did not.
    EXPECT_EQ(static_cast<std::int32_t>(two), some.window(3, 4));
    EXPECT_EQ(all.plane(3, kInput, kInput), some.plane(3, kInput, kInput));
}

}  // namespace
}  // namespace lumeno
