#include "fitting.h"

namespace lumeno {

FrameWalk frame_walk(int rotation_degrees, int left, int top, int width, int height) {
    const int right = left + width - 1;
    const int bottom = top + height - 1;
    switch (rotation_degrees) {
        case 90:  // the upright rows are the frame's columns, read bottom up
            return FrameWalk{left, bottom, 0, 1, -1, 0};
        case 180:
            return FrameWalk{right, bottom, -1, 0, 0, -1};
        case 270:
            return FrameWalk{right, top, 0, -1, 1, 0};
        default:
            return FrameWalk{left, top, 1, 0, 0, 1};
    }
}

}  // namespace lumeno
