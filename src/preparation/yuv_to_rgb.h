// BT.601 limited-range YUV to RGB in integers, as CameraX's RGBA output
// (libyuv's Android420ToABGR) computes it: the luma scaled by 1.164 in
// 16.16 fixed point, the chroma terms in 1/64, one shift, then saturation.
#pragma once

#include <cstdint>

namespace lumeno {

struct Rgb {
    int r;
    int g;
    int b;
};

namespace yuv {
constexpr int kLumaGain = 18997;  // 1.164 * 64 * 65536 / 257
constexpr int kLumaBias = -1160;  // -16 * 1.164 * 64 + 32, the rounding half
constexpr int kBlueFromU = 128;   // 2.018 * 64, capped at 128
constexpr int kGreenFromU = 25;   // 0.391 * 64
constexpr int kGreenFromV = 52;   // 0.813 * 64
constexpr int kRedFromV = 102;    // 1.596 * 64
}  // namespace yuv

// The luma term in 1/64: y times 0x0101 stretches 8 bits to 16, then the
// high half of a 16 x 16-bit product, which vectorises as one instruction.
constexpr int luma_term(int y) {
    const auto stretched = static_cast<std::uint16_t>(y * 0x0101);
    const auto gain = static_cast<std::uint16_t>(yuv::kLumaGain);
    return static_cast<int>(static_cast<std::uint16_t>((static_cast<std::uint32_t>(stretched) * gain) >> 16)) +
           yuv::kLumaBias;
}
constexpr int red_term(int v) { return yuv::kRedFromV * (v - 128); }
constexpr int green_term(int u, int v) { return -yuv::kGreenFromU * (u - 128) - yuv::kGreenFromV * (v - 128); }
constexpr int blue_term(int u) { return yuv::kBlueFromU * (u - 128); }

constexpr int saturated_byte(int sixty_fourths) {
    const int value = sixty_fourths >> 6;
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

constexpr Rgb yuv_to_rgb(int y, int u, int v) {
    const int luma = luma_term(y);
    return Rgb{saturated_byte(luma + red_term(v)), saturated_byte(luma + green_term(u, v)),
               saturated_byte(luma + blue_term(u))};
}

}  // namespace lumeno
