package com.tovu.ai.lumeno.detect;

import java.awt.Rectangle;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;

/**
 * Where the labels of a picture go so that none covers another: each at the
 * first free place of above its box, below it, just inside its top edge;
 * failing those, lower down from above the box, then from the top of the
 * picture, in the same columns. Always inside the picture, left-aligned with
 * its box where the picture's width allows. Labels placed first get the first
 * choice.
 */
final class LabelLayout {
    private final int width;
    private final int height;
    private final List<Rectangle> placed = new ArrayList<>();

    LabelLayout(int width, int height) {
        this.width = width;
        this.height = height;
    }

    /**
     * Places a label of {@code labelWidth} x {@code labelHeight} pixels for
     * the box, whose coordinates are finite and may come in either order;
     * null when its columns hold no free place from top to bottom.
     */
    Rectangle place(Detection box, int labelWidth, int labelHeight) {
        int x = clamp(Math.min(box.left(), box.right()), 0, width - labelWidth);
        int lowest = Math.max(0, height - labelHeight);
        int top = clamp(Math.min(box.top(), box.bottom()), -labelHeight, height);
        int bottom = clamp(Math.max(box.top(), box.bottom()), 0, height);
        for (int y : new int[] {top - labelHeight, bottom, Math.max(0, Math.min(top, lowest))}) {
            Rectangle label = new Rectangle(x, y, labelWidth, labelHeight);
            if (y >= 0 && y <= lowest && placed.stream().noneMatch(label::intersects)) {
                return keep(label);
            }
        }
        List<Rectangle> column = placed.stream()
                .filter(other -> other.x < x + labelWidth && x < other.x + other.width)
                .sorted(Comparator.comparingInt(other -> other.y))
                .toList();
        int y = firstFreeRow(column, Math.max(0, Math.min(top - labelHeight, lowest)), labelHeight);
        if (y > lowest) {
            y = firstFreeRow(column, 0, labelHeight);
        }
        return y > lowest ? null : keep(new Rectangle(x, y, labelWidth, labelHeight));
    }

    /** The first row from {@code y} down where a label clears every one of {@code column}, sorted by top. */
    private static int firstFreeRow(List<Rectangle> column, int y, int labelHeight) {
        for (Rectangle other : column) {
            if (other.y >= y + labelHeight) {
                break;
            }
            y = Math.max(y, other.y + other.height);
        }
        return y;
    }

    private Rectangle keep(Rectangle label) {
        placed.add(label);
        return label;
    }

    // Whole pixels; coordinates far outside the picture are brought to its edges first.
    private static int clamp(float value, int lowest, int highest) {
        return Math.max(lowest, Math.min(Math.max(lowest, highest), Math.round(value)));
    }
}
