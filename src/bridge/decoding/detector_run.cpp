/*
 * Takes one frame's output tensor through decoding and suppression and writes what is kept into a
 * single results buffer, then can paint the stored masks over a picture. The layout in the set-up
 * ties the two halves together: run_detector writes each part at its offset, and overlay_masks
 * reads windows, classes and mask bytes back from the same offsets. Rows have to be written before
 * masks, because a mask on the frame plane is cut to the box read back from its finished row.
 * Keypoints are first written in input pixels and then mapped in place. Without a geometry, boxes
 * and keypoints stay in input pixels.
 */
#include "detector_run.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "decoding.h"
#include "details.h"
#include "element_values.h"
#include "frame_mapping.h"
#include "mask_resampling.h"
#include "pipeline.h"

namespace lumeno {

namespace {


// Copied rather than read through a float pointer, since the results are plain bytes whose
// alignment nothing here establishes.
float load(const unsigned char* at) {
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Detection k lands in row k, the numbering the anchors, keypoints and windows share.
void write_rows(const KeptCandidates& kept, std::size_t count, const std::optional<FrameMapping>& mapping, unsigned char* out) {
    for (std::size_t k = 0; k < count; ++k, out += kResultRowBytes) {
        ResultRow row = kept.row(k);
        if (mapping) {
            const PointMapping& boxes = mapping->boxes;
            // With a pad of 80, a gain of 0.5 and an upright width of 1280, an x of 400 becomes
            // (400 - 80) / 0.5 = 640. Score and class pass through unchanged.
            row = {boxes.x(row[0]), boxes.y(row[1]), boxes.x(row[2]), boxes.y(row[3]), row[4], row[5]};
        }
        std::memcpy(out, row.data(), kResultRowBytes);
    }
}

void store(unsigned char* at, float value) { std::memcpy(at, &value, sizeof value); }

// The keypoints as written in input pixels, mapped in place; visibility untouched.
void map_keypoints(const OutputFormat& format, std::size_t count, const PointMapping& mapping, unsigned char* out) {
    const auto each = static_cast<std::size_t>(format.keypoint_values);
    // The keypoints of all detections lie end to end, so they are walked as one run: 2 detections
    // of 17 keypoints with 3 values make 34 points, and point 18 starts at byte 18 * 3 * 4 = 216.
    const std::size_t points = count * static_cast<std::size_t>(format.keypoints);
    for (std::size_t p = 0; p < points; ++p) {
        unsigned char* x = out + p * each * sizeof(float);
        store(x, mapping.x(load(x)));
        store(x + sizeof(float), mapping.y(load(x + sizeof(float))));
    }
}

// Needs the prototypes to be present. The frame case also dereferences the geometry, which
// prototypes_read has demanded for that mask size.
MaskResampler resampler_for(const DetectorSetup& setup) {
    const PrototypeFormat& prototypes = *setup.prototypes;
    switch (setup.mask_size) {
        case MaskSize::kGrid:
            return MaskResampler::on_grid(prototypes, setup.format.input_width, setup.format.input_height);
        case MaskSize::kInput:
            return MaskResampler::at_input(prototypes, setup.format.input_width, setup.format.input_height);
        case MaskSize::kFrame:
            break;
    }
    return MaskResampler::at_frame(prototypes, *setup.geometry);
}

// The box a mask is cut to: in input pixels on the grid and the input
// plane, in frame pixels (the row as written) on the frame.
PlaneBox plane_box(const KeptCandidates& kept, std::size_t k, MaskSize size, const unsigned char* row) {
    // The row has already been mapped and clipped by write_rows, while the kept record below is
    // still in input pixels.
    if (size == MaskSize::kFrame) {
        return {load(row), load(row + sizeof(float)), load(row + 2 * sizeof(float)), load(row + 3 * sizeof(float))};
    }
    const bbox& record = kept.record(k);
    return {record.x1, record.y1, record.x2, record.y2};
}

// The masks one after another in the mask memory, each over its window,
// until the memory is full; a mask left out has the first byte -1.
void write_masks(const KeptCandidates& kept, std::size_t count, const DetectorSetup& setup,
                 const DetectorBuffers& buffers) {
    const OutputFormat& format = setup.format;
    const ResultsLayout& layout = setup.layout;
    // One resampler serves the whole frame: its sample tables depend on the plane and not on the
    // detection, and its scratch memory is reused from mask to mask.
    MaskResampler resampler = resampler_for(setup);
    std::vector<float> coefficients(static_cast<std::size_t>(setup.prototypes->count));
    unsigned char* memory = buffers.results + layout.mask_memory;
    std::size_t used = 0;
    with_values(buffers.tensor, format.type, format.scale, format.zero_point, [&](const auto& values) {
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t c = 0; c < coefficients.size(); ++c) {
                coefficients[c] = values(format.index_of(kept.anchor(k), format.first_mask_coefficient() + c));
            }
            const PlaneBox box = plane_box(kept, k, setup.mask_size, buffers.results + layout.rows + k * kResultRowBytes);
            const MaskWindow window = resampler.window(box);
            // used never passes mask_bytes, so the subtraction cannot wrap. With 1000 bytes of
            // memory and 900 used, a mask of 150 is left out, yet a later one of 80 still fits.
            const bool fits = window.bytes() <= layout.mask_bytes - used;
            if (fits) {
                resampler.write(coefficients.data(), box, buffers.prototypes, memory + used);
            }
            // A mask left out keeps its left and top but gets width and height 0. The offset fits
            // an int32 because layout_read holds the mask memory to 0x7fffffff bytes.
            const std::int32_t words[] = {window.left, window.top, fits ? window.width : 0, fits ? window.height : 0,
                                          fits ? static_cast<std::int32_t>(used) : -1};
            std::memcpy(buffers.results + layout.windows + k * kWindowBytes, words, kWindowBytes);
            used += fits ? window.bytes() : 0;
        }
        return 0;
    });
}

struct StoredWindow {
    MaskWindow window;
    std::int32_t first;  // -1 for a mask left out
};

StoredWindow stored_window(const ResultsLayout& layout, const unsigned char* results, std::size_t k) {
    std::int32_t words[5];
    std::memcpy(words, results + layout.windows + k * kWindowBytes, kWindowBytes);
    return {{words[0], words[1], words[2], words[3]}, words[4]};
}

// Within the plane and the mask memory, in 64-bit sums so that no word overflows.
bool within(const StoredWindow& s, PlaneSize plane, std::size_t mask_bytes) {
    const MaskWindow& w = s.window;
    // A mask left out has no bytes to read and is not drawn, so its other words do not matter.
    if (s.first < 0) {
        return true;
    }
    const long long bytes = static_cast<long long>(w.width) * w.height;
    // The signs are tested one by one because two negative sides give a positive product: -4 by -5
    // would pass as 20 bytes.
    return w.left >= 0 && w.top >= 0 && w.width >= 0 && w.height >= 0 &&
           static_cast<long long>(w.left) + w.width <= plane.width &&
           static_cast<long long>(w.top) + w.height <= plane.height &&
           static_cast<long long>(s.first) + bytes <= static_cast<long long>(mask_bytes);
}

}  // namespace

// Has to give the same plane that resampler_for builds its masks on, or stored windows would be
// checked and drawn against the wrong size.
PlaneSize mask_plane(const DetectorSetup& setup) {
    switch (setup.mask_size) {
        case MaskSize::kGrid:
            return {setup.prototypes->width, setup.prototypes->height};
        case MaskSize::kInput:
            return {setup.format.input_width, setup.format.input_height};
        case MaskSize::kFrame:
            break;
    }
    return {setup.geometry->upright_width(), setup.geometry->upright_height()};
}

bool overlay_masks(const DetectorSetup& setup, const unsigned char* results, std::size_t count,
                   const std::uint32_t* colours, std::size_t colour_count, unsigned char* picture, Message* problem) {
    const PlaneSize plane = mask_plane(setup);
    // A full pass of checks before the first pixel is touched, so that a bad last window cannot
    // leave a half-painted picture.
    for (std::size_t k = 0; k < count; ++k) {
        if (!within(stored_window(setup.layout, results, k), plane, setup.layout.mask_bytes)) {
            *problem = message("the mask window of detection %zu lies outside the %d x %d plane or the mask memory",
                               k, plane.width, plane.height);
            return false;
        }
    }
    const std::size_t stride = static_cast<std::size_t>(plane.width) * 4;
    // The test comes before the decrement: the body sees count - 1 down to 0, and a count of 0
    // skips it without wrapping.
    for (std::size_t k = count; k-- > 0;) {
        const StoredWindow s = stored_window(setup.layout, results, k);
        if (s.first < 0 || s.window.bytes() == 0) {
            continue;
        }
        // The class is the sixth float of the row. NaN, negative values and those from 2^24 up
        // take colour 0, since converting an unrepresentable float to an integer is undefined.
        // Class 7 with 5 colours takes colour 2.
        const float label = load(results + setup.layout.rows + k * kResultRowBytes + 5 * sizeof(float));
        // A class read back from the results: any float, so taken modulo the colours as a whole number.
        const auto index = label >= 0.0f && label < 16777216.0f ? static_cast<std::size_t>(label) % colour_count : 0;
        const std::uint32_t argb = colours[index];
        // The casts keep the low byte of each shift: 0x80FF4000 gives red 255, green 64, blue 0
        // and alpha 128.
        const MaskColour colour{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
        overlay_mask(s.window, results + setup.layout.mask_memory + static_cast<std::size_t>(s.first), colour,
                     picture, stride);
    }
    return true;
}

std::size_t run_detector(const DetectorSetup& setup, const DetectorBuffers& buffers) {
    const OutputFormat& format = setup.format;
    const SuppressionSettings& settings = setup.suppression;
    Candidates candidates;
    decode(&candidates, buffers.tensor, format, selection_of(settings));
    const KeptCandidates kept = kept_candidates(candidates, format, settings);
    const std::size_t count = kept.size();
    const ResultsLayout& layout = setup.layout;
    std::optional<FrameMapping> mapping;
    if (setup.geometry) {
        mapping = frame_mapping(*setup.geometry, setup.pads);
    }
    write_rows(kept, count, mapping, buffers.results + layout.rows);
    // Null tells write_details that no keypoints are wanted, and skips the mapping below.
    unsigned char* keypoints = format.keypoints > 0 ? buffers.results + layout.keypoints : nullptr;
    // No prototypes and no mask buffer are passed here: write_masks makes the masks, since they
    // are stored by window and may lie on another plane than the grid.
    write_details(kept, count, buffers.tensor, format, std::nullopt,
                  {buffers.results + layout.anchors, keypoints, nullptr});
    // Runs after write_details has filled the values, and exactly once, since a second pass would
    // map frame pixels again.
    if (keypoints != nullptr && mapping) {
        map_keypoints(format, count, mapping->keypoints, keypoints);
    }
    if (setup.prototypes) {
        write_masks(kept, count, setup, buffers);
    }
    return count;
}

}  // namespace lumeno
