package com.tovu.ai.lumeno.bench;

/** The JNI calls that decoding a float[1][25200][10] cannot do without, and nothing else. */
final class JniFloor {
    static {
        System.loadLibrary("lumeno-jni-floor");
    }

    private JniFloor() {}

    /** Fetches, gets, releases and deletes every row of batch 0, reading no value. */
    static native void walkRows(float[][][] tensor);
}
