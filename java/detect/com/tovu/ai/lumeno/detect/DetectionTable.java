package com.tovu.ai.lumeno.detect;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * The detections as a table with right-aligned columns, one line per
 * detection; with class names, a left-aligned column of them after the
 * class; with a photo, its own pixel coordinates in four more columns under
 * a second header line.
 */
final class DetectionTable {
    private static final String[] HEADER = {"class", "score", "left", "top", "right", "bottom"};
    private static final String[] NAMED_HEADER = {"class", "name", "score", "left", "top", "right", "bottom"};
    private static final int NAME_COLUMN = 1;
    private static final String[] PHOTO_HEADER = {"left", "top", "right", "bottom"};
    private static final String GAP = "  ";

    private DetectionTable() {}

    /**
     * {@code placement} is null without a photo; with one, {@code photo} holds each
     * detection's box in the photo's pixels.
     */
    static String format(List<Detection> detections, List<PhotoDetection> photo, Placement placement,
            ClassNames names) {
        String[] header = names.isNamed() ? NAMED_HEADER : HEADER;
        List<String[]> lines = new ArrayList<>();
        lines.add(placement == null ? header : concat(header, PHOTO_HEADER));
        for (int i = 0; i < detections.size(); i++) {
            String[] cells = cells(detections.get(i), names);
            lines.add(placement == null ? cells : concat(cells, photoCells(photo.get(i))));
        }
        int[] widths = new int[lines.get(0).length];
        for (String[] line : lines) {
            for (int column = 0; column < line.length; column++) {
                widths[column] = Math.max(widths[column], line[column].length());
            }
        }
        StringBuilder table = new StringBuilder();
        if (placement != null) {
            table.append(groupTitles(widths, header.length, placement));
        }
        for (String[] line : lines) {
            for (int column = 0; column < line.length; column++) {
                String padding = " ".repeat(widths[column] - line[column].length());
                table.append(column == 0 ? "" : GAP);
                table.append(names.isNamed() && column == NAME_COLUMN ? line[column] + padding : padding + line[column]);
            }
            table.append('\n');
        }
        return table.toString();
    }

    private static String groupTitles(int[] widths, int inputColumns, Placement placement) {
        String input = "input pixels";
        String photo = String.format(Locale.ROOT, "photo pixels (%dx%d)", placement.uprightWidth(),
                placement.uprightHeight());
        int inputSpan = span(widths, 0, inputColumns);
        int photoSpan = span(widths, inputColumns, widths.length);
        return " ".repeat(Math.max(0, inputSpan - input.length())) + input
                + GAP + " ".repeat(Math.max(0, photoSpan - photo.length())) + photo + "\n";
    }

    private static int span(int[] widths, int from, int to) {
        int span = GAP.length() * (to - from - 1);
        for (int column = from; column < to; column++) {
            span += widths[column];
        }
        return span;
    }

    private static String[] cells(Detection detection, ClassNames names) {
        String[] cells = {
            Integer.toString(detection.classIndex()),
            String.format(Locale.ROOT, "%.3f", detection.score()),
            pixels(detection.left()),
            pixels(detection.top()),
            pixels(detection.right()),
            pixels(detection.bottom()),
        };
        if (!names.isNamed()) {
            return cells;
        }
        return concat(new String[] {cells[0], names.of(detection.classIndex())}, Arrays.copyOfRange(cells, 1, cells.length));
    }

    private static String[] photoCells(PhotoDetection detection) {
        float[] box = detection.box();
        return new String[] {pixels(box[0]), pixels(box[1]), pixels(box[2]), pixels(box[3])};
    }

    private static String[] concat(String[] first, String[] second) {
        String[] both = new String[first.length + second.length];
        System.arraycopy(first, 0, both, 0, first.length);
        System.arraycopy(second, 0, both, first.length, second.length);
        return both;
    }

    private static String pixels(float value) {
        return String.format(Locale.ROOT, "%.1f", value);
    }
}
