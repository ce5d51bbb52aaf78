package com.tovu.ai.lumeno.detect;

import java.util.List;
import java.util.Locale;

/**
 * The run as one JSON document. Every float is written so that it reads back
 * to the same bits: a finite one in its shortest decimal form that parses to
 * the same float; the values JSON has no number for as strings, "Infinity",
 * "-Infinity" and "NaN" (a NaN of any other bit pattern as "NaN:0x" and its
 * eight hexadecimal digits).
 */
final class DetectionJson {
    private static final int CANONICAL_NAN = Float.floatToRawIntBits(Float.NaN);

    private DetectionJson() {}

    /**
     * {@code prototypes} is null without masks, {@code placement} without a photo; with class
     * names, each detection has its own.
     */
    static String format(Options options, TensorFormat format, Prototypes prototypes, NativePostprocess run,
            Placement placement, ClassNames names) {
        StringBuilder json = new StringBuilder("{\n");
        json.append("  \"input_width\": ").append(options.inputSize().width()).append(",\n");
        json.append("  \"input_height\": ").append(options.inputSize().height()).append(",\n");
        json.append("  \"conf\": ").append(number((float) options.confThreshold())).append(",\n");
        json.append("  \"overlap\": ").append(number((float) options.overlapThreshold())).append(",\n");
        json.append("  \"layout\": ").append(string(format.layout().option())).append(",\n");
        json.append("  \"anchors\": ").append(format.anchors()).append(",\n");
        json.append("  \"classes\": ").append(format.classes()).append(",\n");
        json.append("  \"format\": ").append(string(format.outputFormat().toString())).append(",\n");
        json.append("  \"overlap_rule\": ").append(string(format.ownArea() ? "own-area" : "iou")).append(",\n");
        json.append("  \"class_agnostic\": ").append(format.agnostic()).append(",\n");
        json.append("  \"max_detections\": ").append(options.frame().maxDetections()).append(",\n");
        if (prototypes != null) {
            json.append("  \"prototypes\": ").append(string(prototypes.format().toString())).append(",\n");
        }
        if (placement != null) {
            json.append("  \"photo\": {\"file\": ").append(string(options.image().toString()))
                    .append(", \"width\": ").append(placement.uprightWidth())
                    .append(", \"height\": ").append(placement.uprightHeight())
                    .append(", \"fit\": ").append(string(placement.fit().option()))
                    .append(", \"rotation\": ").append(placement.rotation()).append("},\n");
        }
        json.append("  \"native_call_median_ms\": ")
                .append(String.format(Locale.ROOT, "%.3f", run.medianMillis())).append(",\n");
        json.append("  \"timed_calls\": ").append(run.timedCalls()).append(",\n");
        json.append("  \"detections\": [");
        List<Detection> detections = run.detections();
        for (int i = 0; i < detections.size(); i++) {
            json.append(i == 0 ? "\n" : ",\n").append("    ")
                    .append(object(detections.get(i), run.extras().get(i),
                            run.photo() == null ? null : run.photo().get(i), names));
        }
        json.append(detections.isEmpty() ? "]\n" : "\n  ]\n").append("}\n");
        return json.toString();
    }

    private static String object(Detection detection, DetectionExtras extras, PhotoDetection photo,
            ClassNames names) {
        StringBuilder object = new StringBuilder("{\"class\": ").append(detection.classIndex())
                .append(names.isNamed() ? ", \"name\": " + string(names.of(detection.classIndex())) : "")
                .append(", \"score\": ").append(number(detection.score()))
                .append(", ").append(box(detection.left(), detection.top(), detection.right(), detection.bottom()))
                .append(", \"anchor\": ").append(extras.anchor());
        if (photo != null) {
            float[] box = photo.box();
            object.append(", \"photo\": {").append(box(box[0], box[1], box[2], box[3]));
            keypoints(object, photo.keypoints());
            object.append('}');
        }
        keypoints(object, extras.keypoints());
        Mask mask = extras.mask();
        if (mask != null) {
            object.append(", \"mask\": {\"width\": ").append(mask.width()).append(", \"height\": ")
                    .append(mask.height()).append(", \"runs\": [");
            List<Integer> runs = mask.runs();
            for (int k = 0; k < runs.size(); k++) {
                object.append(k == 0 ? "" : ", ").append(runs.get(k));
            }
            object.append("]}");
        }
        return object.append('}').toString();
    }

    private static void keypoints(StringBuilder object, float[][] keypoints) {
        if (keypoints.length == 0) {
            return;
        }
        object.append(", \"keypoints\": [");
        for (int k = 0; k < keypoints.length; k++) {
            object.append(k == 0 ? "[" : ", [");
            for (int v = 0; v < keypoints[k].length; v++) {
                object.append(v == 0 ? "" : ", ").append(number(keypoints[k][v]));
            }
            object.append(']');
        }
        object.append(']');
    }

    private static String box(float left, float top, float right, float bottom) {
        return "\"left\": " + number(left) + ", \"top\": " + number(top)
                + ", \"right\": " + number(right) + ", \"bottom\": " + number(bottom);
    }

    static String number(float value) {
        if (Float.isFinite(value)) {
            return Float.toString(value);
        }
        if (Float.isInfinite(value)) {
            return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        }
        int bits = Float.floatToRawIntBits(value);
        return bits == CANONICAL_NAN ? "\"NaN\"" : String.format(Locale.ROOT, "\"NaN:0x%08x\"", bits);
    }

    static String string(String text) {
        StringBuilder quoted = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            switch (c) {
                case '"' -> quoted.append("\\\"");
                case '\\' -> quoted.append("\\\\");
                default -> quoted.append(c < 0x20 ? String.format(Locale.ROOT, "\\u%04x", (int) c) : c);
            }
        }
        return quoted.append('"').toString();
    }
}
