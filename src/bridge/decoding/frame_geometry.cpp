/*
 * Turns the words of a fitting record into a FrameGeometry, or refuses them with a message. The
 * words are first copied into a provisional geometry, then checked in an order where later bounds
 * are computed from fields already accepted, and handed out only when every check has passed.
 */
#include "frame_geometry.h"

#include <cmath>

#include "record_words.h"

namespace lumeno {

namespace {

// Mapping back divides by the gain, so 0, negative, infinite and NaN gains are refused; isfinite
// catches the last two.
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
    // Fields are filled by position. The fit is provisional: word 9 has not been checked yet, so
    // it is not turned into an enum value here.
    const FrameGeometry g{words[0],  words[1],  words[2],           words[3],         words[4],  words[5],
                          words[6],  words[7],  words[8],           Fit::kLetterbox, words[10], words[11],
                          words[12], words[13], float_of(words[14]), float_of(words[15]), float_of(words[16]),
                          float_of(words[17])};
    const int rotation = g.rotation_degrees;
    // Not normalised: -90 and 450 are refused, because quarter_turned compares with exactly 90 and
    // 270.
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        *problem = message("rotation is %d; 0, 90, 180 or 270 expected", rotation);
        return std::nullopt;
    }
    // The chain stops at the first failure, so each upper bound rests on values already in range
    // and its subtraction cannot overflow. In a frame 1920 wide, a crop left of 420 allows a crop
    // width up to 1500; in an input 640 wide, a resized width of 360 allows a left pad of 0 to
    // 280.
    const bool accepted = in_range("frame width", g.frame_width, 1, kMax, problem) &&
                          in_range("frame height", g.frame_height, 1, kMax, problem) &&
                          in_range("crop left", g.crop_left, 0, g.frame_width - 1, problem) &&
                          in_range("crop top", g.crop_top, 0, g.frame_height - 1, problem) &&
                          in_range("crop width", g.crop_width, 1, g.frame_width - g.crop_left, problem) &&
                          in_range("crop height", g.crop_height, 1, g.frame_height - g.crop_top, problem) &&
                          in_range("input width", g.input_width, 1, kMax, problem) &&
                          in_range("input height", g.input_height, 1, kMax, problem) &&
                          in_range("fit", words[9], 0, 1, problem) &&
                          in_range("resized width", g.resized_width, 1, g.input_width, problem) &&
                          in_range("resized height", g.resized_height, 1, g.input_height, problem) &&
                          in_range("pad left", g.pad_left, 0, g.input_width - g.resized_width, problem) &&
                          in_range("pad top", g.pad_top, 0, g.input_height - g.resized_height, problem) &&
                          gain_accepted("gain x", g.gain_x, problem) && gain_accepted("gain y", g.gain_y, problem);
    if (!accepted) {
        return std::nullopt;
    }
    FrameGeometry result = g;
    // Only 0 and 1 remain after the range check, so anything but 0 means stretch.
    result.fit = words[9] == 0 ? Fit::kLetterbox : Fit::kStretch;
    return result;
}

}  // namespace lumeno
