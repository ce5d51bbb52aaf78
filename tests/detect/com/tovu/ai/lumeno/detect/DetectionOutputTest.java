package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.nio.ByteBuffer;
import java.util.BitSet;
import java.util.List;
import org.junit.jupiter.api.Test;

class DetectionOutputTest {
    private static final Detection PERSON = new Detection(0, 0.8765f, 94.7f, 283.6f, 210.04f, 540.4f);
    private static final Detection WIDE = new Detection(4, 0.25f, -3.5f, 7f, 1234.5f, 12f);
    // The two in a 1280 x 640 photo letterboxed into 640 x 640, as the library maps them.
    private static final List<PhotoDetection> IN_WIDE_PHOTO = List.of(
            new PhotoDetection(new float[] {189.4f, 247.2f, 420.08f, 640f}, new float[0][]),
            new PhotoDetection(new float[] {0f, 0f, 1280f, 0f}, new float[0][]));
    private static final List<DetectionExtras> ANCHORS = List.of(DetectionExtras.anchorOnly(0),
            DetectionExtras.anchorOnly(1));

    @Test
    void tableColumnsAreRightAlignedUnderTheirHeaders() {
        assertEquals("""
                class  score  left    top   right  bottom
                    0  0.877  94.7  283.6   210.0   540.4
                    4  0.250  -3.5    7.0  1234.5    12.0
                """, DetectionTable.format(List.of(PERSON, WIDE), null, null, ClassNames.NUMBERED));
    }

    @Test
    void anEmptyTableIsItsHeader() {
        assertEquals("class  score  left  top  right  bottom\n", DetectionTable.format(List.of(), null, null, ClassNames.NUMBERED));
    }

    @Test
    void withAPhotoTheTableAddsItsPixelsUnderASecondHeader() {
        Placement wide = new Placement(Fit.LETTERBOX, InputSize.DEFAULT, 1280, 640);
        assertEquals("""
                                             input pixels       photo pixels (1280x640)
                class  score  left    top   right  bottom   left    top   right  bottom
                    0  0.877  94.7  283.6   210.0   540.4  189.4  247.2   420.1   640.0
                    4  0.250  -3.5    7.0  1234.5    12.0    0.0    0.0  1280.0     0.0
                """, DetectionTable.format(List.of(PERSON, WIDE), IN_WIDE_PHOTO, wide, ClassNames.NUMBERED));
    }

    // Classes 0 and 4 of five names; the names column is left-aligned.
    private static final ClassNames NAMES = new ClassNames(List.of("person", "bicycle", "car", "dog", "traffic \"light\""));

    @Test
    void namesFollowTheClassLeftAligned() {
        assertEquals("""
                class  name             score  left    top   right  bottom
                    0  person           0.877  94.7  283.6   210.0   540.4
                    4  traffic "light"  0.250  -3.5    7.0  1234.5    12.0
                """, DetectionTable.format(List.of(PERSON, WIDE), null, null, NAMES));
        Placement wide = new Placement(Fit.LETTERBOX, InputSize.DEFAULT, 1280, 640);
        assertEquals("""
                                                              input pixels       photo pixels (1280x640)
                class  name             score  left    top   right  bottom   left    top   right  bottom
                    0  person           0.877  94.7  283.6   210.0   540.4  189.4  247.2   420.1   640.0
                    4  traffic "light"  0.250  -3.5    7.0  1234.5    12.0    0.0    0.0  1280.0     0.0
                """, DetectionTable.format(List.of(PERSON, WIDE), IN_WIDE_PHOTO, wide, NAMES));
    }

    @Test
    void jsonNamesEachDetectionsClass() throws BadInputException {
        String json = DetectionJson.format(Options.parse(), format(Options.parse(), 2, 85), null,
                new NativePostprocess(List.of(PERSON, WIDE), ANCHORS, 1.5, 21), null, NAMES);
        assertTrue(json.contains("""
                    {"class": 0, "name": "person", "score": 0.8765, "left": 94.7, "top": 283.6, "right": 210.04, \
                "bottom": 540.4, "anchor": 0},
                    {"class": 4, "name": "traffic \\"light\\"", "score": 0.25, "left": -3.5, \
                """), json);
    }

    // Cells 0, 1, 5, 10 and 11 of a 4 x 3 grid: runs that start at the first cell and end at the last.
    @Test
    void jsonGivesKeypointsAndTheMaskAsRunsOverTheGrid() throws BadInputException {
        BitSet cells = new BitSet();
        for (int cell : new int[] {0, 1, 5, 10, 11}) {
            cells.set(cell);
        }
        List<DetectionExtras> extras = List.of(
                new DetectionExtras(8399, new float[][] {{1.5f, 2.25f, 0.75f}, {640f, 0.1f, 0f}}, new Mask(4, 3, cells)),
                new DetectionExtras(7, new float[][] {{3f, 4f}}, new Mask(4, 3, new BitSet())));
        String json = DetectionJson.format(Options.parse(), format(Options.parse(), 2, 85), null,
                new NativePostprocess(List.of(PERSON, WIDE), extras, 1.5, 21), null, ClassNames.NUMBERED);
        assertTrue(json.contains("""
                "bottom": 540.4, "anchor": 8399, "keypoints": [[1.5, 2.25, 0.75], [640.0, 0.1, 0.0]], \
                "mask": {"width": 4, "height": 3, "runs": [0, 2, 5, 1, 10, 2]}},
                """), json);
        assertTrue(json.contains("""
                "bottom": 12.0, "anchor": 7, "keypoints": [[3.0, 4.0]], "mask": {"width": 4, "height": 3, "runs": []}}
                """), json);
    }

    @Test
    void jsonKeepsEveryFloatExact() throws BadInputException {
        assertEquals("""
                {
                  "input_width": 640,
                  "input_height": 640,
                  "conf": 0.25,
                  "overlap": 0.45,
                  "layout": "rows",
                  "anchors": 2,
                  "classes": 80,
                  "format": "rows(2, 80).inputSize(640, 640)",
                  "overlap_rule": "iou",
                  "class_agnostic": false,
                  "max_detections": 300,
                  "native_call_median_ms": 1.500,
                  "timed_calls": 21,
                  "detections": [
                    {"class": 0, "score": 0.8765, "left": 94.7, "top": 283.6, "right": 210.04, "bottom": 540.4, "anchor": 0},
                    {"class": 4, "score": 0.25, "left": -3.5, "top": 7.0, "right": 1234.5, "bottom": 12.0, "anchor": 1}
                  ]
                }
                """, DetectionJson.format(Options.parse(), format(Options.parse(), 2, 85), null,
                        new NativePostprocess(List.of(PERSON, WIDE), ANCHORS, 1.5, 21), null, ClassNames.NUMBERED));
    }

    @Test
    void jsonNamesThePhotoAndGivesEachBoxInItsPixels() throws BadInputException {
        Options options = Options.parse("--image", "a \"b\".jpg", "--fit", "stretch");
        String json = DetectionJson.format(options, format(options, 1, 6), null, new NativePostprocess(List.of(PERSON), ANCHORS.subList(0, 1),
                        List.of(new PhotoDetection(new float[] {47.35f, 567.2f, 105.02f, 1080.8f}, new float[0][])),
                        0.0421, 21),
                new Placement(Fit.STRETCH, InputSize.DEFAULT, 320, 1280), ClassNames.NUMBERED);
        assertEquals("""
                {
                  "input_width": 640,
                  "input_height": 640,
                  "conf": 0.25,
                  "overlap": 0.45,
                  "layout": "rows",
                  "anchors": 1,
                  "classes": 1,
                  "format": "rows(1, 1).inputSize(640, 640)",
                  "overlap_rule": "iou",
                  "class_agnostic": false,
                  "max_detections": 300,
                  "photo": {"file": "a \\"b\\".jpg", "width": 320, "height": 1280, "fit": "stretch", "rotation": 0},
                  "native_call_median_ms": 0.042,
                  "timed_calls": 21,
                  "detections": [
                    {"class": 0, "score": 0.8765, "left": 94.7, "top": 283.6, "right": 210.04, "bottom": 540.4, \
                "anchor": 0, "photo": {"left": 47.35, "top": 567.2, "right": 105.02, "bottom": 1080.8}}
                  ]
                }
                """, json);
    }

    @Test
    void jsonWithoutDetectionsHasAnEmptyListAndNamesTheFormat() throws BadInputException {
        Options quantized = Options.parse("--input-size", "320x192", "--conf", "0.5", "--layout", "columns",
                "--no-objectness", "--scale", "0.0039", "--zero-point", "3", "--own-area");
        assertEquals("""
                {
                  "input_width": 320,
                  "input_height": 192,
                  "conf": 0.5,
                  "overlap": 0.45,
                  "layout": "columns",
                  "anchors": 2100,
                  "classes": 80,
                  "format": "columns(2100, 80).withoutObjectness().uint8(0.0039f, 3).inputSize(320, 192)",
                  "overlap_rule": "own-area",
                  "class_agnostic": false,
                  "max_detections": 300,
                  "native_call_median_ms": 0.042,
                  "timed_calls": 21,
                  "detections": []
                }
                """, DetectionJson.format(quantized, format(quantized, 84, 2100, Element.UINT8), null,
                        new NativePostprocess(List.of(), List.of(), 0.0421, 21), null, ClassNames.NUMBERED));
    }

    private static TensorFormat format(Options options, int outer, int inner) throws BadInputException {
        return format(options, outer, inner, Element.FLOAT32);
    }

    private static TensorFormat format(Options options, int outer, int inner, Element type)
            throws BadInputException {
        String shape = "(" + outer + ", " + inner + ")";
        Tensor tensor = new Tensor(type, outer, inner, shape, ByteBuffer.allocate(outer * inner * type.bytes));
        return TensorFormat.of(tensor, options.tensor(), "t.npy");
    }
}
