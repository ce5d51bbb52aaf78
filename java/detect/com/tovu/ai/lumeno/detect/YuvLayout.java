package com.tovu.ai.lumeno.detect;

/** How a raw YUV 4:2:0 file lays out its chroma after the Y plane. */
enum YuvLayout implements OptionValue {
    /** A U plane, then a V plane, each (width + 1) / 2 samples a row. */
    I420,
    /** One plane of V and U interleaved, V first: Android's camera default. */
    NV21,
    /** One plane of U and V interleaved, U first. */
    NV12
}
