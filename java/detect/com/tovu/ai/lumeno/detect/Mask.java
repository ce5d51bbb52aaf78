package com.tovu.ai.lumeno.detect;

import java.awt.geom.AffineTransform;
import java.util.ArrayList;
import java.util.BitSet;
import java.util.List;

/**
 * A detection's mask on its plane (the prototype grid, the input or the photo): the pixels
 * inside it, row after row; {@code toInput} maps the plane onto the input, or is null for a
 * plane that covers the whole input.
 */
record Mask(int width, int height, BitSet cells, AffineTransform toInput) {
    Mask(int width, int height, BitSet cells) {
        this(width, height, cells, null);
    }

    boolean inside(int row, int column) {
        return cells.get(row * width + column);
    }

    /** The inside cells as runs over the row-major grid: start, length, start, length, ... */
    List<Integer> runs() {
        List<Integer> runs = new ArrayList<>();
        for (int start = cells.nextSetBit(0); start >= 0; ) {
            int end = cells.nextClearBit(start);
            runs.add(start);
            runs.add(end - start);
            start = cells.nextSetBit(end);
        }
        return runs;
    }
}
