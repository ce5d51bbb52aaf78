// Tensors of any OutputFormat and prototype tensors for the fake JVM: random
// but seeded, with the values that make decoding and masks interesting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "candidates.h"
#include "fake_jni.h"
#include "guarded_buffers.h"
#include "output_format.h"
#include "prototypes.h"

namespace fake_jni {

using Bytes = std::vector<unsigned char>;

// The format of arguments that must be accepted; throws when they are not.
inline lumeno::OutputFormat checked(const lumeno::FormatArguments& arguments) {
    lumeno::Message problem;
    const std::optional<lumeno::OutputFormat> format = lumeno::output_format(arguments, &problem);
    if (!format) {
        throw std::invalid_argument(problem.c_str());
    }
    return *format;
}

// One element of a tensor: the float, or the byte q.
inline void put(Bytes& tensor, lumeno::ElementType type, std::size_t index, float f, int q) {
    if (type == lumeno::ElementType::kFloat32) {
        std::memcpy(tensor.data() + index * sizeof f, &f, sizeof f);
    } else {
        tensor[index] = static_cast<unsigned char>(q);
    }
}

// A tenth of the anchors are hot: objectness and scores near the top. Scores
// (and keypoints and mask coefficients) fall on few levels so that classes
// tie and scores meet the threshold; float tensors get NaN, infinities and
// negative zeros anywhere, quantized ones the extreme bytes.
inline Bytes tensor_for(const lumeno::OutputFormat& format, std::uint64_t seed) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Random random(seed);
    Bytes tensor(*format.bytes());
    const bool pixels = format.units == lumeno::BoxUnits::kPixels;
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, -0.0f};
    for (std::size_t anchor = 0; anchor < static_cast<std::size_t>(format.anchors); ++anchor) {
        const bool hot = random.below(10) == 0;
        for (std::size_t value = 0; value < format.values_per_anchor(); ++value) {
            const bool box = value < 4;
            const int level = hot ? 4 + random.below(5) : random.below(5);
            float f = box ? random.uniform(0, value < 2 ? 1.0f : 0.2f) * (pixels ? 640.0f : 1.0f)
                          : static_cast<float>(level) * 0.125f;
            int q = box ? random.below(256) : level * 31 - random.below(2);
            if (random.below(40) == 0) {
                f = specials[random.below(4)];
                q = random.below(2) * 255;
            }
            put(tensor, format.type, format.index_of(anchor, value), f, std::max(q, 0));
        }
    }
    return tensor;
}

// Prototypes of either sign, a few exactly 0, so that mask sums land on both
// sides of 0 and on it.
inline Bytes prototypes_for(const lumeno::PrototypeFormat& format, std::uint64_t seed) {
    Random random(seed);
    Bytes prototypes(*format.bytes());
    const std::size_t values = prototypes.size() / format.value_bytes();
    for (std::size_t index = 0; index < values; ++index) {
        const int level = random.below(9) - 4;
        put(prototypes, format.type, index, static_cast<float>(level) * 0.25f, random.below(256));
    }
    return prototypes;
}

// A direct buffer holding the bytes from `offset`, guarded past its capacity.
inline Object* tensor_buffer(FakeJvm& jvm, const Bytes& bytes, std::size_t offset, bool read_only) {
    Object* buffer = guarded_tensor(jvm, bytes.size(), offset, read_only);
    std::copy(bytes.begin(), bytes.end(), buffer->bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return buffer;
}

}  // namespace fake_jni
