package com.tovu.ai.lumeno.detect;

/** How a segmentation network's prototype tensor holds its prototypes. */
enum PrototypeLayout implements OptionValue {
    /** (1, count, height, width), as PyTorch and ONNX export it. */
    CHANNELS_FIRST,
    /** (1, height, width, count), as TFLite exports it. */
    CHANNELS_LAST;

    @Override
    public String option() {
        return this == CHANNELS_FIRST ? "channels-first" : "channels-last";
    }

    /** Words for messages: "channel-first". */
    String adjective() {
        return this == CHANNELS_FIRST ? "channel-first" : "channel-last";
    }
}
