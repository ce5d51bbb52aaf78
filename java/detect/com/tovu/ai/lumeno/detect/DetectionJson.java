package com.tovu.ai.lumeno.detect;

import java.util.List;
import java.util.Locale;

/**
 * The run as one JSON document. Floats are written in their shortest form that
 * reads back to the same float; NaN and infinities, which JSON lacks, as null.
 */
final class DetectionJson {
    private DetectionJson() {}

    static String format(Options options, List<Detection> detections, double nativeCallMillis) {
        StringBuilder json = new StringBuilder("{\n");
        json.append("  \"input_size\": ").append(options.inputSize()).append(",\n");
        json.append("  \"conf\": ").append(number(options.confThreshold())).append(",\n");
        json.append("  \"overlap\": ").append(number(options.overlapThreshold())).append(",\n");
        json.append("  \"native_call_ms\": ").append(String.format(Locale.ROOT, "%.3f", nativeCallMillis)).append(",\n");
        json.append("  \"detections\": [");
        for (int i = 0; i < detections.size(); i++) {
            json.append(i == 0 ? "\n" : ",\n").append("    ").append(object(detections.get(i)));
        }
        json.append(detections.isEmpty() ? "]\n" : "\n  ]\n").append("}\n");
        return json.toString();
    }

    private static String object(Detection detection) {
        return "{\"class\": " + detection.classIndex()
                + ", \"score\": " + number(detection.score())
                + ", \"left\": " + number(detection.left())
                + ", \"top\": " + number(detection.top())
                + ", \"right\": " + number(detection.right())
                + ", \"bottom\": " + number(detection.bottom()) + "}";
    }

    private static String number(float value) {
        return Float.isFinite(value) ? Float.toString(value) : "null";
    }
}
