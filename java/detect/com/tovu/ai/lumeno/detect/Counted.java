package com.tovu.ai.lumeno.detect;

/** A count with its noun, singular for one: "1 detection", "7 detections". */
final class Counted {
    private Counted() {}

    static String of(int count, String noun) {
        return of(count, noun, noun + "s");
    }

    static String of(int count, String one, String many) {
        return count + " " + (count == 1 ? one : many);
    }
}
