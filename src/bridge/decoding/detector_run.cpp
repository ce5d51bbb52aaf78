#include "detector_run.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "decoding.h"
#include "details.h"
#include "frame_mapping.h"
#include "pipeline.h"

namespace lumeno {

namespace {

void store(unsigned char* at, float value) { std::memcpy(at, &value, sizeof value); }

float load(const unsigned char* at) {
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void write_rows(const KeptCandidates& kept, std::size_t count, const std::optional<FrameMapping>& mapping, unsigned char* out) {
    for (std::size_t k = 0; k < count; ++k, out += kResultRowBytes) {
        ResultRow row = kept.row(k);
        if (mapping) {
            const PointMapping& boxes = mapping->boxes;
            row = {boxes.x(row[0]), boxes.y(row[1]), boxes.x(row[2]), boxes.y(row[3]), row[4], row[5]};
        }
        std::memcpy(out, row.data(), kResultRowBytes);
    }
}

// The keypoints as written in input pixels, mapped in place; visibility untouched.
void map_keypoints(const OutputFormat& format, std::size_t count, const PointMapping& mapping, unsigned char* out) {
    const auto each = static_cast<std::size_t>(format.keypoint_values);
    const std::size_t points = count * static_cast<std::size_t>(format.keypoints);
    for (std::size_t p = 0; p < points; ++p) {
        unsigned char* x = out + p * each * sizeof(float);
        store(x, mapping.x(load(x)));
        store(x + sizeof(float), mapping.y(load(x + sizeof(float))));
    }
}

// Grid masks one after another in the mask memory, each over its window,
// until the memory is full; a mask left out has the first byte -1.
class PackedWindows final : public MaskPlacement {
public:
    PackedWindows(const ResultsLayout& layout, unsigned char* results)
        : windows_(results + layout.windows), memory_(results + layout.mask_memory), free_(layout.mask_bytes) {}

    MaskDestination place(std::size_t k, const GridWindow& window) override {
        const std::size_t bytes = static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height);
        const bool fits = bytes <= free_;
        const std::int32_t words[] = {window.left, window.top, fits ? window.width : 0, fits ? window.height : 0,
                                      fits ? static_cast<std::int32_t>(used_) : -1};
        std::memcpy(windows_ + k * kWindowBytes, words, kWindowBytes);
        if (!fits || bytes == 0) {
            return {nullptr, 0};
        }
        unsigned char* first = memory_ + used_;
        used_ += bytes;
        free_ -= bytes;
        return {first, static_cast<std::size_t>(window.width)};
    }

private:
    unsigned char* windows_;
    unsigned char* memory_;
    std::size_t free_;
    std::size_t used_ = 0;
};

}  // namespace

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
    unsigned char* keypoints = format.keypoints > 0 ? buffers.results + layout.keypoints : nullptr;
    write_details(kept, count, buffers.tensor, format, std::nullopt,
                  {buffers.results + layout.anchors, keypoints, nullptr});
    if (keypoints != nullptr && mapping) {
        map_keypoints(format, count, mapping->keypoints, keypoints);
    }
    if (setup.prototypes) {
        PackedWindows windows(layout, buffers.results);
        write_grid_masks(kept, count, buffers.tensor, format, {buffers.prototypes, *setup.prototypes}, windows);
    }
    return count;
}

}  // namespace lumeno
