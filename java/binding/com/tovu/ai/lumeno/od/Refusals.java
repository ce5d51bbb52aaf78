package com.tovu.ai.lumeno.od;

/** The binding's refusals of a value out of range, worded once. */
final class Refusals {
    private Refusals() {}

    /** @throws IllegalArgumentException "NAME is 0; at least 1 expected" when below 1 */
    static void atLeast1(String name, long value) {
        if (value < 1) {
            throw new IllegalArgumentException(name + " is " + value + "; at least 1 expected");
        }
    }

    /** @throws IllegalArgumentException "NAME is 300; 0 to 255 expected" when outside */
    static void within(String name, int value, int lowest, int highest) {
        if (value < lowest || value > highest) {
            throw new IllegalArgumentException(
                    name + " is " + value + "; " + lowest + " to " + highest + " expected");
        }
    }
}
