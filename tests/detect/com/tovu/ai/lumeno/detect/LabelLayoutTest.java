package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Rectangle;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class LabelLayoutTest {
    // Labels of 50 x 10 in a picture of 200 x 100: the lowest label row starts at 90.
    private static final int WIDTH = 50;
    private static final int HEIGHT = 10;

    private static Detection box(float left, float top, float right, float bottom) {
        return new Detection(0, 0.5f, left, top, right, bottom);
    }

    // The boxes, labelled in order, and where the last one's label goes.
    static Stream<Arguments> placements() {
        Detection middle = box(20, 50, 120, 80);
        Detection atBottom = box(20, 90, 120, 100);
        return Stream.of(
                Arguments.of("above", List.of(middle), 20, 40),
                Arguments.of("below, no room above", List.of(box(20, 5, 120, 60)), 20, 60),
                Arguments.of("inside, no room above or below", List.of(box(20, 5, 120, 95)), 20, 5),
                Arguments.of("kept in at the right", List.of(box(180, 50, 190, 60)), 150, 40),
                Arguments.of("kept in at the left", List.of(box(-30, 50, 10, 60)), 0, 40),
                Arguments.of("corners in either order", List.of(box(120, 80, 20, 50)), 20, 40),
                Arguments.of("far outside", List.of(box(-1e30f, -1e30f, 1e30f, 1e30f)), 0, 0),
                Arguments.of("second: below", Collections.nCopies(2, middle), 20, 80),
                Arguments.of("third: inside", Collections.nCopies(3, middle), 20, 50),
                Arguments.of("fourth: down to the first free row", Collections.nCopies(4, middle), 20, 60),
                Arguments.of("third: from the top once the bottom is full", Collections.nCopies(3, atBottom), 20, 0),
                Arguments.of("partly in the same columns", List.of(middle, box(60, 50, 160, 80)), 60, 80),
                Arguments.of("edge to edge", List.of(middle, box(70, 50, 160, 80)), 70, 40));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("placements")
    void eachLabelTakesTheFirstFreePlace(String what, List<Detection> boxes, int x, int y) {
        LabelLayout layout = new LabelLayout(200, 100);
        Rectangle last = null;
        for (Detection box : boxes) {
            last = layout.place(box, WIDTH, HEIGHT);
        }
        assertEquals(new Rectangle(x, y, WIDTH, HEIGHT), last);
    }

    @Test
    void aLabelWithNoFreePlaceInItsColumnsIsLeftOut() {
        LabelLayout layout = new LabelLayout(200, 20);
        Detection box = box(20, 10, 120, 20);
        assertEquals(new Rectangle(20, 0, WIDTH, HEIGHT), layout.place(box, WIDTH, HEIGHT));
        assertEquals(new Rectangle(20, 10, WIDTH, HEIGHT), layout.place(box, WIDTH, HEIGHT));
        assertNull(layout.place(box, WIDTH, HEIGHT));
        assertEquals(new Rectangle(70, 0, WIDTH, HEIGHT), layout.place(box(70, 10, 120, 20), WIDTH, HEIGHT));
    }

    // A crowd of overlapping boxes, some sharing corners, as detectors give for one object.
    @Test
    void overlappingBoxesGetLabelsThatNeitherOverlapNorLeaveThePicture() {
        Random random = new Random(7);
        List<Detection> boxes = new ArrayList<>(List.of(
                box(100, 100, 300, 300), box(100, 100, 250, 280), box(102, 98, 300, 310), box(96, 104, 200, 200)));
        for (int k = 0; k < 26; k++) {
            float left = 80 + random.nextInt(160);
            float top = random.nextInt(200);
            boxes.add(box(left, top, left + 20 + random.nextInt(200), top + 20 + random.nextInt(200)));
        }
        LabelLayout layout = new LabelLayout(640, 640);
        List<Rectangle> labels = new ArrayList<>();
        for (Detection box : boxes) {
            Rectangle label = layout.place(box, 60 + (int) box.left() % 40, 15);
            assertNotNull(label, box::toString);
            assertTrue(new Rectangle(640, 640).contains(label), label::toString);
            labels.add(label);
        }
        for (int a = 0; a < labels.size(); a++) {
            for (int b = a + 1; b < labels.size(); b++) {
                assertFalse(labels.get(a).intersects(labels.get(b)), labels.get(a) + " and " + labels.get(b));
            }
        }
    }
}
