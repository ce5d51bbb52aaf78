// The fuzzers' input, read a byte or a raw float at a time; past its end it
// reads as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumeno_fuzz {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t left() const { return size_ - used_; }

    std::uint8_t byte() { return used_ < size_ ? data_[used_++] : 0; }

    float raw_float() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            bits = bits << 8 | byte();
        }
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

}  // namespace lumeno_fuzz
