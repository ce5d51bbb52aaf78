#include "frame_geometry.h"

#include <cmath>
#include <cstring>

namespace lumeno {

namespace {

bool within(const char* name, int value, int lowest, int highest, Message* problem) {
    if (value < lowest || value > highest) {
        *problem = message("%s is %d; %d to %d expected", name, value, lowest, highest);
        return false;
    }
    return true;
}

float float_of(std::int32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

bool gain_accepted(const char* name, float gain, Message* problem) {
    if (!(std::isfinite(gain) && gain > 0.0f)) {
        *problem = message("%s is %g; a finite value above 0 expected", name, static_cast<double>(gain));
        return false;
    }
    return true;
}

}  // namespace

std::optional<FrameGeometry> frame_geometry(const std::int32_t* words, Message* problem) {
    constexpr int kMax = 0x7fffffff;
    const FrameGeometry g{words[0],  words[1],  words[2],           words[3],         words[4],  words[5],
                          words[6],  words[7],  words[8],           Fit::kLetterbox, words[10], words[11],
                          words[12], words[13], float_of(words[14]), float_of(words[15]), float_of(words[16]),
                          float_of(words[17])};
    const int rotation = g.rotation_degrees;
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        *problem = message("rotation is %d; 0, 90, 180 or 270 expected", rotation);
        return std::nullopt;
    }
    const bool accepted = within("frame width", g.frame_width, 1, kMax, problem) &&
                          within("frame height", g.frame_height, 1, kMax, problem) &&
                          within("crop left", g.crop_left, 0, g.frame_width - 1, problem) &&
                          within("crop top", g.crop_top, 0, g.frame_height - 1, problem) &&
                          within("crop width", g.crop_width, 1, g.frame_width - g.crop_left, problem) &&
                          within("crop height", g.crop_height, 1, g.frame_height - g.crop_top, problem) &&
                          within("input width", g.input_width, 1, kMax, problem) &&
                          within("input height", g.input_height, 1, kMax, problem) &&
                          within("fit", words[9], 0, 1, problem) &&
                          within("resized width", g.resized_width, 1, g.input_width, problem) &&
                          within("resized height", g.resized_height, 1, g.input_height, problem) &&
                          within("pad left", g.pad_left, 0, g.input_width - g.resized_width, problem) &&
                          within("pad top", g.pad_top, 0, g.input_height - g.resized_height, problem) &&
                          gain_accepted("gain x", g.gain_x, problem) && gain_accepted("gain y", g.gain_y, problem);
    if (!accepted) {
        return std::nullopt;
    }
    FrameGeometry result = g;
    result.fit = words[9] == 0 ? Fit::kLetterbox : Fit::kStretch;
    return result;
}

}  // namespace lumeno
