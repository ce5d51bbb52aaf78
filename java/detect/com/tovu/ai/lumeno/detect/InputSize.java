package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.tensors.OutputLayout;

/** The network's input in pixels, width by height. */
record InputSize(int width, int height) {
    static final InputSize DEFAULT = new InputSize(OutputLayout.INPUT_SIZE, OutputLayout.INPUT_SIZE);
    // The library keeps classes apart by shifting each by 7680 pixels, which
    // holds only while every decoded corner lies within a range 7679 pixels wide.
    static final int MAX = OutputLayout.CLASS_SHIFT_STEP - 1;

    /** {@code W} for a square input or {@code WxH}, each 1 to {@link #MAX}. */
    static InputSize parse(String value) throws BadInputException {
        String[] sides = value.strip().split("x", -1);
        if (sides.length <= 2) {
            int width = side(sides[0]);
            int height = sides.length == 2 ? side(sides[1]) : width;
            if (width > 0 && height > 0) {
                return new InputSize(width, height);
            }
        }
        throw new BadInputException("--input-size must be a whole number from 1 to " + MAX
                + ", or two joined by x as in 640x384, not '" + value + "'");
    }

    // 0 for anything but a whole number in range.
    private static int side(String text) {
        try {
            int side = Integer.parseInt(text);
            return side >= 1 && side <= MAX ? side : 0;
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    @Override
    public String toString() {
        return width + "x" + height;
    }
}
