package com.tovu.ai.lumeno.detect;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/** The detections as a table with right-aligned columns, one line per detection. */
final class DetectionTable {
    private static final String[] HEADER = {"class", "score", "left", "top", "right", "bottom"};
    private static final String GAP = "  ";

    private DetectionTable() {}

    static String format(List<Detection> detections) {
        List<String[]> lines = new ArrayList<>();
        lines.add(HEADER);
        for (Detection detection : detections) {
            lines.add(cells(detection));
        }
        int[] widths = new int[HEADER.length];
        for (String[] line : lines) {
            for (int column = 0; column < line.length; column++) {
                widths[column] = Math.max(widths[column], line[column].length());
            }
        }
        StringBuilder table = new StringBuilder();
        for (String[] line : lines) {
            for (int column = 0; column < line.length; column++) {
                table.append(column == 0 ? "" : GAP);
                table.append(" ".repeat(widths[column] - line[column].length())).append(line[column]);
            }
            table.append('\n');
        }
        return table.toString();
    }

    private static String[] cells(Detection detection) {
        return new String[] {
            Integer.toString(detection.classIndex()),
            String.format(Locale.ROOT, "%.3f", detection.score()),
            pixels(detection.left()),
            pixels(detection.top()),
            pixels(detection.right()),
            pixels(detection.bottom()),
        };
    }

    private static String pixels(float value) {
        return String.format(Locale.ROOT, "%.1f", value);
    }
}
