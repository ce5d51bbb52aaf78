package com.tovu.ai.lumeno.detect;

/** How a photo was fitted into the network's input. */
enum Fit implements OptionValue {
    /** Scaled to fit whole, centred, the rest padded: what detectors of this kind are fed. */
    LETTERBOX,
    /** Scaled on each axis to fill the input. */
    STRETCH
}
