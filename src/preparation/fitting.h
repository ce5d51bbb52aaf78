// Where each pixel of the network's input comes from: the walk from the
// upright crop into the frame as delivered, and where the resized crop lies
// in the input.
#pragma once

namespace lumeno {

// The frame pixel (x, y) of upright pixel (u, v) is
// (x0 + u * x_across + v * x_down, y0 + u * y_across + v * y_down).
struct FrameWalk {
    int x0;
    int y0;
    int x_across;
    int x_down;
    int y_across;
    int y_down;

    constexpr int x(int u, int v) const { return x0 + u * x_across + v * x_down; }
    constexpr int y(int u, int v) const { return y0 + u * y_across + v * y_down; }
};

// The walk that turns the crop (left, top, width, height) clockwise by
// `rotation_degrees` (0, 90, 180 or 270).
FrameWalk frame_walk(int rotation_degrees, int left, int top, int width, int height);

struct Fitting {
    int frame_width;  // as delivered
    int frame_height;
    FrameWalk walk;
    int upright_width;
    int upright_height;
    int input_width;
    int input_height;
    int resized_width;  // at (pad_left, pad_top); the rest is padded
    int resized_height;
    int pad_left;
    int pad_top;
};

}  // namespace lumeno
