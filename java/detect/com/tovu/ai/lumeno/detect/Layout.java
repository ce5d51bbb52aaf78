package com.tovu.ai.lumeno.detect;

/** Which way a tensor holds its anchors: one after another, or value by value across them. */
enum Layout implements OptionValue {
    /** (anchors, values): each anchor's values together. */
    ROWS,
    /** (values, anchors): each value's anchors together, as anchor-free detectors export them. */
    COLUMNS;

    Layout other() {
        return this == ROWS ? COLUMNS : ROWS;
    }
}
