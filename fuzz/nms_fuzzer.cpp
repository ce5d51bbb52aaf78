// Arbitrary bytes as candidate records, an overlap threshold and an overlap
// rule: the fast suppression must give exactly the bits of the rule's
// reference (for the own-area rule, the literal composition of the column
// primitives).
//
// Byte 0 says how the rest is read. Bit 0 set: the threshold is the next four
// bytes as raw float bits; clear: the next byte picks one from a table. Bit 1
// set: each record is five raw floats (x1, y1, x2, y2, score, 20 bytes);
// clear: five bytes on a small grid where boxes overlap, touch and tie often,
// with a few bytes reserved for special values. Bit 2 set: intersection over
// union; clear: the own-area rule.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "lumeno/suppression.h"
#include "fuzz_reader.h"
#include "literal_nms.h"
#include "original_geometry.h"
#include "suppress.h"

namespace {

using lumeno_fuzz::Reader;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr std::array<float, 16> kThresholds = {0.0f, -0.0f, 0.1f, 0.25f, 0.45f, 0.5f, 0.9f, 0.99f,
                                               1.0f, 1.5f, -0.5f, kNaN, 1e-7f, 0.3f, 0.7f, 2.0f};

// Reached by the top 16 byte values of a compact coordinate or extent.
constexpr std::array<float, 16> kSpecials = {
    kNaN,   kInf,   -kInf,  -0.0f,         0.0f,           1e30f,  -1e30f,          1099511627776.0f,
    2.2e12f, -2.2e12f, 0.25f, 1e-40f,        65504.0f,       3e38f,  -1.0f,           0.75f};

// Half-pixel steps near the origin, or the same one class shift further on.
float compact_coordinate(std::uint8_t b) {
    return b >= 240 ? kSpecials[b - 240u] : static_cast<float>(b & 0x7F) * 0.5f + lumeno::original::class_shift(b >> 7);
}

// Quarter-pixel extents from -4 to 55.75.
float compact_extent(std::uint8_t b) {
    return b >= 240 ? kSpecials[b - 240u] : (static_cast<float>(b) - 16.0f) * 0.25f;
}

// Coarse scores from -1 to 2.875, so that ties are common.
float compact_score(std::uint8_t b) {
    return b >= 240 ? kSpecials[b - 240u] : static_cast<float>(b % 32) / 8.0f - 1.0f;
}

bbox compact_record(Reader& reader, int label) {
    const float x1 = compact_coordinate(reader.byte());
    const float y1 = compact_coordinate(reader.byte());
    const float x2 = x1 + compact_extent(reader.byte());
    const float y2 = y1 + compact_extent(reader.byte());
    return bbox{x1, y1, x2, y2, compact_score(reader.byte()), label};
}

bbox raw_record(Reader& reader, int label) {
    bbox record{};
    record.x1 = reader.raw_float();
    record.y1 = reader.raw_float();
    record.x2 = reader.raw_float();
    record.y2 = reader.raw_float();
    record.score = reader.raw_float();
    record.label = label;
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    const std::uint8_t mode = reader.byte();
    const float threshold = (mode & 1) != 0 ? reader.raw_float() : kThresholds[reader.byte() % kThresholds.size()];
    const bool raw = (mode & 2) != 0;
    const std::size_t record_size = raw ? 20 : 5;
    const lumeno::OverlapRule rule = (mode & 4) != 0 ? lumeno::OverlapRule::kIou : lumeno::OverlapRule::kOwnArea;

    std::vector<bbox> records;
    while (reader.left() >= record_size) {
        const int label = static_cast<int>(records.size());
        records.push_back(raw ? raw_record(reader, label) : compact_record(reader, label));
    }

    const std::vector<bbox> expected = lumeno::literal_suppress(records, threshold, rule);
    const std::vector<bbox> actual = lumeno::suppress(records, threshold, rule);
    if (actual.size() != expected.size() ||
        (!actual.empty() && std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(bbox)) != 0)) {
        std::abort();
    }
    return 0;
}
