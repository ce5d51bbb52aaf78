package com.tovu.ai.lumeno.detect;

/** Where detect gives each mask: the word of --mask-size. */
enum MaskSize implements OptionValue {
    /** On the prototype grid, as the network gives it. */
    GRID,
    /** At the network's input size. */
    INPUT,
    /** In the photo's own pixels. */
    PHOTO
}
