package com.tovu.ai.lumeno.peer;

/** A manifest line's fields, separated by tabs, taken in order. */
final class ManifestLine {
    private final String line;
    private final String[] values;
    private int taken;

    ManifestLine(String line) {
        this.line = line;
        this.values = line.split("\t");
    }

    String next() {
        if (taken == values.length) {
            throw new IllegalArgumentException("too few fields in: " + line);
        }
        return values[taken++];
    }

    /** True for {@code first}, false for {@code second}; anything else is refused. */
    boolean choice(String first, String second) {
        String value = next();
        if (!value.equals(first) && !value.equals(second)) {
            throw new IllegalArgumentException(value + "; " + first + " or " + second + " expected");
        }
        return value.equals(first);
    }

    void end() {
        if (taken != values.length) {
            throw new IllegalArgumentException("too many fields in: " + line);
        }
    }
}
