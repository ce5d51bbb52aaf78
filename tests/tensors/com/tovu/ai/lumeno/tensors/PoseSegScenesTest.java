package com.tovu.ai.lumeno.tensors;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.nio.ByteBuffer;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class PoseSegScenesTest {
    private static final EncodedTensor ANCHOR_FREE = EncodedTensor.rowsWithObjectness().asColumns().withoutObjectness();
    private static final float STEP = 1f / 127;

    private static PoseSegScene scene(long seed, int objects, PoseSegShape shape) {
        return PoseSegScenes.scene(seed, PoseSegScenes.separatedObjects(seed, objects, shape), shape);
    }

    @Test
    void theSameSeedGivesTheSameBytesAndAnotherSeedOthers() {
        PoseSegShape shape = PoseSegShape.segmentation(80);
        PoseSegScene first = scene(7, 30, shape);
        PoseSegScene again = scene(7, 30, shape);
        PoseSegScene other = scene(8, 30, shape);
        assertEquals(first.objects(), again.objects());
        assertEquals(first.tensor(ANCHOR_FREE), again.tensor(ANCHOR_FREE));
        assertEquals(first.prototypeTensor(EncodedPrototypes.channelsFirst()),
                again.prototypeTensor(EncodedPrototypes.channelsFirst()));
        assertFalse(first.tensor(ANCHOR_FREE).equals(other.tensor(ANCHOR_FREE)));
    }

    /** The shapes these networks export, in bytes as the encodings write them. */
    static Stream<Arguments> shapes() {
        return Stream.of(
                Arguments.of("pose 56 x 8400", PoseSegShape.pose(), 4 + 1 + 51),
                Arguments.of("pose, 2 keypoints of 3", PoseSegShape.pose(2, 3), 4 + 1 + 6),
                Arguments.of("pose, 24 keypoints of 2", PoseSegShape.pose(24, 2), 4 + 1 + 48),
                Arguments.of("segmentation 116 x 8400", PoseSegShape.segmentation(80), 4 + 80 + 32));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("shapes")
    void tensorsHaveTheExportedShape(String name, PoseSegShape shape, int values) {
        PoseSegScene scene = scene(3, 5, shape);
        assertEquals(8400, shape.anchors());
        assertEquals(8400 * values * Float.BYTES, scene.tensor(ANCHOR_FREE).capacity());
        assertEquals(8400 * values, scene.tensor(ANCHOR_FREE.quantized(Element.INT8, STEP, 0)).capacity());
        int prototypeBytes = shape.prototypes() * 160 * 160;
        assertEquals(prototypeBytes * Float.BYTES,
                shape.prototypes() == 0 ? 0 : scene.prototypeTensor(EncodedPrototypes.channelsLastFloat32()).capacity());
    }

    /**
     * Each object's anchor holds its box exactly and a high score of its class; every other
     * anchor whose best class scores 0.01 or more is a jittered copy of an object of that
     * class, scoring below it.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("shapes")
    void objectsSitAtTheirAnchorsWithTheBestScore(String name, PoseSegShape shape, int values) {
        PoseSegScene scene = scene(4, 12, shape);
        ByteBuffer tensor = scene.tensor(ANCHOR_FREE);
        int anchors = shape.anchors();
        int perAnchor = ANCHOR_FREE.valuesPerAnchor(shape.classes(), shape.extras());
        for (int i = 0; i < scene.objects().size(); i++) {
            SceneObject object = scene.objects().get(i);
            int anchor = scene.objectAnchors()[i];
            float[] box = {object.centreX(), object.centreY(), object.width(), object.height()};
            for (int v = 0; v < 4; v++) {
                assertEquals(box[v], ANCHOR_FREE.read(tensor, anchors, perAnchor, anchor, v), "object " + i);
            }
            assertTrue(ANCHOR_FREE.read(tensor, anchors, perAnchor, anchor, 4 + object.classIndex()) > 0.7f);
        }
        float best = 0;
        for (int anchor = 0; anchor < anchors; anchor++) {
            int label = 0;
            for (int k = 1; k < shape.classes(); k++) {
                if (ANCHOR_FREE.read(tensor, anchors, perAnchor, anchor, 4 + k)
                        > ANCHOR_FREE.read(tensor, anchors, perAnchor, anchor, 4 + label)) {
                    label = k;
                }
            }
            float score = ANCHOR_FREE.read(tensor, anchors, perAnchor, anchor, 4 + label);
            if (score >= 0.01f) {
                float[] anchorBox = new float[4];
                for (int v = 0; v < 4; v++) {
                    anchorBox[v] = ANCHOR_FREE.read(tensor, anchors, perAnchor, anchor, v);
                }
                assertTrue(nearAnObject(scene, anchorBox, label, score), "anchor " + anchor + " scores " + score);
            }
            best = Math.max(best, score);
        }
        assertTrue(best > 0.7f);
    }

    // A jittered copy of an object of this class, scoring below it.
    private static boolean nearAnObject(PoseSegScene scene, float[] box, int classIndex, float score) {
        for (int i = 0; i < scene.objects().size(); i++) {
            SceneObject object = scene.objects().get(i);
            float objectScore = scene.anchors()[scene.objectAnchors()[i]][4]
                    * scene.anchors()[scene.objectAnchors()[i]][5 + classIndex];
            if (object.classIndex() == classIndex && Math.abs(box[0] - object.centreX()) <= 0.031f * object.width()
                    && Math.abs(box[2] / object.width() - 1) <= 0.061f && score <= objectScore) {
                return true;
            }
        }
        return false;
    }

    /** Keypoints lie in the box; the 17 stand as a person does, head above ankles. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("shapes")
    void keypointsLieInTheirBoxAsASkeleton(String name, PoseSegShape shape, int values) {
        AnchorExtras extras = shape.extras();
        PoseSegScene scene = scene(5, 20, shape);
        for (int i = 0; i < scene.objects().size(); i++) {
            SceneObject object = scene.objects().get(i);
            int anchor = scene.objectAnchors()[i];
            for (int k = 0; k < extras.keypoints(); k++) {
                float x = scene.extra(anchor, k * extras.keypointValues());
                float y = scene.extra(anchor, k * extras.keypointValues() + 1);
                assertTrue(x > object.left() && x < object.right() && y > object.top() && y < object.bottom(),
                        "keypoint " + k + " of object " + i);
            }
            if (extras.keypoints() == 17) {
                float nose = scene.extra(anchor, 1);
                float leftAnkle = scene.extra(anchor, 15 * 3 + 1);
                float leftHip = scene.extra(anchor, 11 * 3 + 1);
                assertTrue(nose < leftHip && leftHip < leftAnkle, "head, hip, ankle from the top");
                assertTrue(scene.extra(anchor, 5 * 3) > scene.extra(anchor, 6 * 3), "left shoulder on the right");
                assertTrue(scene.extra(anchor, 2) >= 0.5f, "visible");
            }
        }
    }

    static Stream<Arguments> prototypeEncodings() {
        return Stream.of(
                Arguments.of("float32 channel-first", EncodedPrototypes.channelsFirst(), ANCHOR_FREE),
                Arguments.of("float32 channel-last", EncodedPrototypes.channelsLastFloat32(), ANCHOR_FREE),
                Arguments.of("int8 channel-last", EncodedPrototypes.channelsLastFloat32().quantized(Element.INT8,
                        STEP, 0), ANCHOR_FREE.quantized(Element.INT8, STEP, 0)),
                Arguments.of("uint8 channel-first", EncodedPrototypes.channelsFirst().quantized(Element.UINT8,
                        2f / 255, 128), ANCHOR_FREE.quantized(Element.UINT8, 2f / 255, 128)));
    }

    /**
     * Within its box, the sum of each object's coefficients times the prototypes is above 0
     * exactly on the cells of the ellipse inscribed in the box, read back from every encoding.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("prototypeEncodings")
    void eachObjectsMaskIsItsEllipse(String name, EncodedPrototypes encoding, EncodedTensor tensorEncoding) {
        PoseSegShape shape = PoseSegShape.segmentation(3);
        PoseSegScene scene = scene(6, 40, shape);
        ByteBuffer tensor = scene.tensor(tensorEncoding);
        ByteBuffer prototypes = scene.prototypeTensor(encoding);
        int count = shape.prototypes();
        int size = shape.prototypeSize();
        int perAnchor = tensorEncoding.valuesPerAnchor(shape.classes(), shape.extras());
        int firstCoefficient = perAnchor - count;
        for (int i = 0; i < scene.objects().size(); i++) {
            SceneObject object = scene.objects().get(i);
            int anchor = scene.objectAnchors()[i];
            int inside = 0;
            for (int row = (int) (object.top() * size); row < object.bottom() * size; row++) {
                for (int column = (int) (object.left() * size); column < object.right() * size; column++) {
                    float sum = 0;
                    for (int k = 0; k < count; k++) {
                        sum += tensorEncoding.read(tensor, shape.anchors(), perAnchor, anchor, firstCoefficient + k)
                                * encoding.read(prototypes, count, size, size, k, row, column);
                    }
                    assertEquals(scene.insideShape(i, row, column), sum > 0,
                            "object " + i + ", row " + row + ", column " + column);
                    inside += sum > 0 ? 1 : 0;
                }
            }
            assertTrue(inside > 0, "object " + i + " shows");
        }
    }

    @Test
    void channelFirstAndChannelLastPlaceEachValueAsExported() {
        float[][][] values = new float[3][4][5];
        values[2][1][3] = 0.5f;
        ByteBuffer first = EncodedPrototypes.channelsFirst().encode(values);
        ByteBuffer last = EncodedPrototypes.channelsLastFloat32().encode(values);
        assertEquals(0.5f, first.getFloat(((2 * 4 + 1) * 5 + 3) * Float.BYTES));
        assertEquals(0.5f, last.getFloat(((1 * 5 + 3) * 3 + 2) * Float.BYTES));
    }

    /** Keypoint x and y go into pixels with the box; visibility, scores and coefficients do not. */
    @Test
    void keypointCoordinatesAloneAreScaledWithTheBox() {
        AnchorExtras extras = new AnchorExtras(1, 3, 1);
        float[][] anchors = {{0.5f, 0.25f, 0.125f, 0.5f, 0.5f, 0.75f, 0.25f, 0.125f, 0.5f, -0.5f}};
        ByteBuffer tensor = EncodedTensor.rowsWithObjectness().withoutObjectness().inPixels().encode(anchors, extras);
        float[] expected = {320, 160, 80, 320, 0.375f, 160, 80, 0.5f, -0.5f};
        for (int v = 0; v < expected.length; v++) {
            assertEquals(expected[v], tensor.getFloat(v * Float.BYTES), "value " + v);
        }
    }

    @Test
    void refusesObjectsThatShareAnAnchorOrLackAClass() {
        SceneObject object = SceneObject.ofPixels(0, 100, 100, 40, 40);
        assertThrows(IllegalArgumentException.class,
                () -> PoseSegScenes.scene(1, List.of(object, object), PoseSegShape.pose()));
        assertThrows(IllegalArgumentException.class,
                () -> PoseSegScenes.scene(1, List.of(SceneObject.ofPixels(1, 100, 100, 40, 40)), PoseSegShape.pose()));
    }
}
