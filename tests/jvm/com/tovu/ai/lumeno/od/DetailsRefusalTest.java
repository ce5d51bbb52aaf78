package com.tovu.ai.lumeno.od;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.tovu.ai.lumeno.tensors.AnchorExtras;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The refusals of pose and segmentation calls, each with its exact message and every buffer
 * left as it was: through the public methods, through the native method as reflection
 * reaches it, and when the formats are built; the prototype option bits held against the
 * native library's.
 */
class DetailsRefusalTest {
    private static final TfliteRunner RUNNER = new TfliteRunner();
    private static final int ANCHORS = 10;
    /** Ten anchors of a box, 2 class scores, 2 keypoints of 3 values and 4 coefficients: 16 float32 values. */
    private static final OutputFormat FORMAT =
            OutputFormat.columns(ANCHORS, 2).withoutObjectness().keypoints(2, 3).maskCoefficients(4);
    private static final PrototypeFormat PROTOTYPES = PrototypeFormat.channelsFirst(4, 8, 8);
    private static final float STEP = 1f / 255;

    /** The buffers of one call; the tensor holds one detection, so that a call that went ahead would write. */
    private static final class Call {
        ByteBuffer tensor = tensor();
        ByteBuffer prototypes = ByteBuffer.allocateDirect(PROTOTYPES.tensorBytes());
        ByteBuffer detections = PoseSegmentationTest.detections(5);
        OutputFormat format = FORMAT;
        DetectionDetails details = DetectionDetails.of(5, FORMAT, PROTOTYPES);

        private static ByteBuffer tensor() {
            float[][] anchors = new float[ANCHORS][5 + 2 + 10];
            anchors[3] = new float[] {0.5f, 0.5f, 0.2f, 0.2f, 0.9f, 0.9f, 0f, 0.5f, 0.5f, 1f, 0.4f, 0.6f, 1f, 1f, 1f,
                1f, 1f};
            return EncodedTensor.rowsWithObjectness().asColumns().withoutObjectness().encode(anchors,
                    new AnchorExtras(2, 3, 4));
        }

        int withPrototypes() {
            return RUNNER.postprocessInto(tensor, prototypes, format, 0.25f, 0.45f, detections, details);
        }

        int withoutPrototypes() {
            return RUNNER.postprocessInto(tensor, format, 0.25f, 0.45f, detections, details);
        }

        List<ByteBuffer> buffers() {
            List<ByteBuffer> buffers = new ArrayList<>();
            if (details != null) {
                buffers.addAll(List.of(details.anchors(), details.keypoints(), details.masks()));
            }
            for (ByteBuffer buffer : new ByteBuffer[] {tensor, prototypes, detections}) {
                if (buffer != null) {
                    buffers.add(buffer);
                }
            }
            return buffers;
        }
    }

    private interface Change {
        void apply(Call call);
    }

    private interface Invocation {
        int invoke(Call call);
    }

    private static Arguments refusal(String name, Change change, Invocation invocation,
            Class<? extends RuntimeException> type, String message) {
        return Arguments.of(name, change, invocation, type, message);
    }

    static Stream<Arguments> publicRefusals() {
        Invocation masks = Call::withPrototypes;
        Invocation noMasks = Call::withoutPrototypes;
        return Stream.of(
                refusal("null tensor", c -> c.tensor = null, masks, NullPointerException.class, "tensor is null"),
                refusal("null prototypes", c -> c.prototypes = null, masks, NullPointerException.class,
                        "prototypes is null"),
                refusal("null detections", c -> c.detections = null, masks, NullPointerException.class,
                        "detections is null"),
                refusal("null format", c -> c.format = null, masks, NullPointerException.class, "format is null"),
                refusal("null details", c -> c.details = null, masks, NullPointerException.class, "details is null"),
                refusal("null details, no prototypes", c -> c.details = null, noMasks, NullPointerException.class,
                        "details is null"),
                refusal("heap tensor", c -> c.tensor = ByteBuffer.allocate(640), masks,
                        IllegalArgumentException.class, "tensor buffer is not direct"),
                refusal("heap prototypes", c -> c.prototypes = ByteBuffer.allocate(1024), masks,
                        IllegalArgumentException.class, "prototypes buffer is not direct"),
                refusal("heap detections", c -> c.detections = ByteBuffer.allocate(120), masks,
                        IllegalArgumentException.class, "detections buffer is not direct"),
                refusal("read-only detections", c -> c.detections = c.detections.asReadOnlyBuffer(), masks,
                        IllegalArgumentException.class, "detections buffer is read-only"),
                refusal("tensor one byte short", c -> c.tensor = ByteBuffer.allocateDirect(639), masks,
                        IllegalArgumentException.class,
                        "tensor buffer has 639 bytes; 10 anchors of 16 float32 values need 640"),
                refusal("prototypes one byte short", c -> c.prototypes = ByteBuffer.allocateDirect(1023), masks,
                        IllegalArgumentException.class,
                        "prototypes buffer has 1023 bytes; 4 prototypes of 8 x 8 float32 values need 1024"),
                refusal("int8 prototypes short", c -> {
                    c.details = DetectionDetails.of(5, FORMAT, PROTOTYPES.int8(STEP, 0));
                    c.prototypes = ByteBuffer.allocateDirect(255);
                }, masks, IllegalArgumentException.class,
                        "prototypes buffer has 255 bytes; 4 prototypes of 8 x 8 int8 values need 256"),
                refusal("channel-last uint8 prototypes short", c -> {
                    c.details = DetectionDetails.of(5, FORMAT, PrototypeFormat.channelsLast(4, 2, 3).uint8(STEP, 9));
                    c.prototypes = ByteBuffer.allocateDirect(23);
                }, masks, IllegalArgumentException.class,
                        "prototypes buffer has 23 bytes; 4 prototypes of 2 x 3 uint8 values need 24"),
                refusal("details with masks, no prototypes", c -> { }, noMasks, IllegalArgumentException.class,
                        "the details hold masks; pass the prototype tensor too"),
                refusal("details without masks, prototypes", c -> c.details = DetectionDetails.of(5, FORMAT), masks,
                        IllegalArgumentException.class,
                        "the details hold no masks; create them with a PrototypeFormat"),
                refusal("details of a format without keypoints", c -> c.details = DetectionDetails.of(5,
                        OutputFormat.columns(ANCHORS, 2).withoutObjectness().maskCoefficients(4), PROTOTYPES), masks,
                        IllegalArgumentException.class, "the details hold 0 keypoints of 0 values; the format has 2 of 3"),
                refusal("details of 3 keypoints, no prototypes", c -> c.details = DetectionDetails.of(5,
                        FORMAT.keypoints(3, 3)), noMasks, IllegalArgumentException.class,
                        "the details hold 3 keypoints of 3 values; the format has 2 of 3"),
                refusal("details of as many keypoint values in 3 keypoints", c -> c.details = DetectionDetails.of(5,
                        FORMAT.keypoints(3, 2)), noMasks, IllegalArgumentException.class,
                        "the details hold 3 keypoints of 2 values; the format has 2 of 3"),
                refusal("details of a format with 8 coefficients", c -> c.details =
                        DetectionDetails.of(5, FORMAT.maskCoefficients(8), PrototypeFormat.channelsFirst(8, 8, 8)),
                        masks, IllegalArgumentException.class,
                        "the format has 4 mask coefficients; the prototypes are 8"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("publicRefusals")
    void refusesThroughThePublicMethodsTouchingNoBuffer(String name, Change change, Invocation invocation,
            Class<? extends RuntimeException> type, String message) {
        Call call = new Call();
        change.apply(call);
        assertRefusedUntouched(call.buffers(), type, message, () -> invocation.invoke(call));
    }

    /** The native method's arguments, as the public methods would give them for a Call, then changed. */
    private static final class NativeCall {
        final Call call = new Call();
        FormattedNative.Tensor tensor = new FormattedNative.Tensor(call.tensor, ANCHORS, 2, FORMAT.options, 1f, 0, 640, 640, 2, 3, 4);
        FormattedNative.Prototypes prototypes = new FormattedNative.Prototypes(call.prototypes, 4, 8, 8, 0, 1f, 0);
        ByteBuffer anchors = call.details.anchors();
        ByteBuffer keypoints = call.details.keypoints();
        ByteBuffer masks = call.details.masks();

        int invoke() throws Throwable {
            return FormattedNative.call(tensor, prototypes,
                    new FormattedNative.Outputs(call.detections, anchors, keypoints, masks));
        }

        FormattedNative.Tensor tensor(int keypoints, int keypointValues, int maskCoefficients) {
            return new FormattedNative.Tensor(tensor.buffer(), ANCHORS, 2, FORMAT.options, 1f, 0, 640, 640, keypoints,
                    keypointValues, maskCoefficients);
        }

        FormattedNative.Prototypes prototypes(int count, int height, int width, int options, float scale,
                int zeroPoint) {
            return new FormattedNative.Prototypes(call.prototypes, count, height, width, options, scale, zeroPoint);
        }
    }

    private interface NativeChange {
        void apply(NativeCall call);
    }

    private static Arguments nativeRefusal(String name, NativeChange change, Class<? extends RuntimeException> type,
            String message) {
        return Arguments.of(name, change, type, message);
    }

    static Stream<Arguments> nativeRefusals() {
        return Stream.of(
                nativeRefusal("heap anchor indices", c -> c.anchors = ByteBuffer.allocate(20),
                        IllegalArgumentException.class, "anchor indices buffer is not direct"),
                nativeRefusal("read-only keypoints", c -> c.keypoints = c.keypoints.asReadOnlyBuffer(),
                        IllegalArgumentException.class, "keypoints buffer is read-only"),
                nativeRefusal("read-only masks", c -> c.masks = c.masks.asReadOnlyBuffer(),
                        IllegalArgumentException.class, "masks buffer is read-only"),
                nativeRefusal("heap masks", c -> c.masks = ByteBuffer.allocate(320),
                        IllegalArgumentException.class, "masks buffer is not direct"),
                nativeRefusal("masks without prototypes", c -> c.prototypes = FormattedNative.Prototypes.NONE,
                        NullPointerException.class, "prototypes is null"),
                nativeRefusal("prototypes without masks", c -> c.masks = null, NullPointerException.class,
                        "masks is null"),
                nativeRefusal("no prototypes", c -> c.prototypes = c.prototypes(0, 8, 8, 0, 1f, 0),
                        IllegalArgumentException.class, "prototypes is 0; at least 1 expected"),
                nativeRefusal("prototype height 0", c -> c.prototypes = c.prototypes(4, 0, 8, 0, 1f, 0),
                        IllegalArgumentException.class, "prototype height is 0; at least 1 expected"),
                nativeRefusal("prototype width -1", c -> c.prototypes = c.prototypes(4, 8, -1, 0, 1f, 0),
                        IllegalArgumentException.class, "prototype width is -1; at least 1 expected"),
                nativeRefusal("unknown prototype option", c -> c.prototypes = c.prototypes(4, 8, 8, 2, 1f, 0),
                        IllegalArgumentException.class, "options are 0x2; bits 0x2 are unknown"),
                nativeRefusal("uint8 and int8 prototypes", c -> c.prototypes = c.prototypes(4, 8, 8, 12, 1f, 0),
                        IllegalArgumentException.class, "options are 0xc; uint8 and int8 both named"),
                nativeRefusal("prototype scale NaN", c -> c.prototypes = c.prototypes(4, 8, 8, 8, Float.NaN, 0),
                        IllegalArgumentException.class, "scale is nan; a finite value above 0 expected"),
                nativeRefusal("int8 prototype zero point 128", c -> c.prototypes = c.prototypes(4, 8, 8, 8, 1f, 128),
                        IllegalArgumentException.class, "zero point is 128; -128 to 127 expected"),
                nativeRefusal("float32 prototypes with a zero point", c -> c.prototypes = c.prototypes(4, 8, 8, 0, 1f,
                        1), IllegalArgumentException.class, "zero point is 1; 0 to 0 expected"),
                nativeRefusal("prototypes other than the coefficients", c -> c.prototypes = c.prototypes(5, 8, 8, 0,
                        1f, 0), IllegalArgumentException.class,
                        "the format has 4 mask coefficients; the prototypes are 5"),
                nativeRefusal("negative keypoints", c -> c.tensor = c.tensor(-1, 3, 4), IllegalArgumentException.class,
                        "keypoints is -1 with 3 values each; 0, or at least 1 of 2 or 3 values, expected"),
                nativeRefusal("no keypoints of 3 values", c -> c.tensor = c.tensor(0, 3, 4),
                        IllegalArgumentException.class,
                        "keypoints is 0 with 3 values each; 0, or at least 1 of 2 or 3 values, expected"),
                nativeRefusal("keypoints of 4 values", c -> c.tensor = c.tensor(2, 4, 4),
                        IllegalArgumentException.class, "keypoint values is 4; 2 or 3 expected"),
                nativeRefusal("negative mask coefficients", c -> c.tensor = c.tensor(2, 3, -1),
                        IllegalArgumentException.class, "mask coefficients is -1; 0 or more expected"),
                nativeRefusal("more values an anchor than an int holds", c -> c.tensor = c.tensor(2, 3,
                        Integer.MAX_VALUE - 10), IllegalArgumentException.class,
                        "2147483650 values an anchor; at most 2147483647 expected"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("nativeRefusals")
    void refusesThroughTheNativeMethodTouchingNoBuffer(String name, NativeChange change,
            Class<? extends RuntimeException> type, String message) {
        NativeCall call = new NativeCall();
        change.apply(call);
        List<ByteBuffer> buffers = new ArrayList<>(call.call.buffers());
        for (ByteBuffer buffer : new ByteBuffer[] {call.anchors, call.keypoints, call.masks}) {
            if (buffer != null) {
                buffers.add(buffer);
            }
        }
        assertRefusedUntouched(buffers, type, message, call::invoke);
    }

    /** The same arguments, unchanged, are accepted and write: the refusals above come from the change alone. */
    @Test
    void theUnchangedCallsGoAhead() throws Throwable {
        assertEquals(1, new Call().withPrototypes());
        Call call = new Call();
        call.details = DetectionDetails.of(5, FORMAT);
        assertEquals(1, call.withoutPrototypes());
        assertEquals(3, call.details.anchor(0));
        NativeCall nativeCall = new NativeCall();
        assertEquals(1, nativeCall.invoke());
        assertEquals(3, nativeCall.call.details.anchor(0));
    }

    private static void assertRefusedUntouched(List<ByteBuffer> buffers, Class<? extends RuntimeException> type,
            String message, Executable call) {
        List<byte[]> before = buffers.stream().map(Tensors::contents).toList();

        RuntimeException thrown = assertThrows(type, call);

        assertEquals(message, thrown.getMessage());
        for (int i = 0; i < buffers.size(); i++) {
            assertArrayEquals(before.get(i), Tensors.contents(buffers.get(i)), "buffer " + i);
        }
    }

    static Stream<Arguments> builderRefusals() {
        OutputFormat columns = OutputFormat.columns(8400, 80);
        return Stream.of(
                builder("no keypoints", () -> columns.keypoints(0, 3), IllegalArgumentException.class,
                        "keypoints is 0; at least 1 expected"),
                builder("keypoints of 1 value", () -> columns.keypoints(17, 1), IllegalArgumentException.class,
                        "keypoint values is 1; 2 or 3 expected"),
                builder("keypoints of 4 values", () -> columns.keypoints(17, 4), IllegalArgumentException.class,
                        "keypoint values is 4; 2 or 3 expected"),
                builder("no mask coefficients", () -> columns.maskCoefficients(0), IllegalArgumentException.class,
                        "mask coefficients is 0; at least 1 expected"),
                builder("coefficients past a buffer", () -> columns.maskCoefficients(300_000),
                        IllegalArgumentException.class,
                        "8400 anchors of 300085 values take 10082856000 bytes; a ByteBuffer holds at most 2147483647"),
                builder("keypoints past a buffer", () -> columns.keypoints(100_000_000, 3),
                        IllegalArgumentException.class, "8400 anchors of 300000085 values take 10080002856000 bytes; "
                                + "a ByteBuffer holds at most 2147483647"),
                builder("no prototypes", () -> PrototypeFormat.channelsFirst(0, 160, 160),
                        IllegalArgumentException.class, "prototypes is 0; at least 1 expected"),
                builder("prototype height 0", () -> PrototypeFormat.channelsLast(32, 0, 160),
                        IllegalArgumentException.class, "prototype height is 0; at least 1 expected"),
                builder("prototype width -1", () -> PrototypeFormat.channelsFirst(32, 160, -1),
                        IllegalArgumentException.class, "prototype width is -1; at least 1 expected"),
                builder("prototypes past a buffer", () -> PrototypeFormat.channelsFirst(32, 100_000, 1000),
                        IllegalArgumentException.class,
                        "32 prototypes of 100000 x 1000 take 12800000000 bytes; a ByteBuffer holds at most 2147483647"),
                builder("prototype scale 0", () -> PROTOTYPES.uint8(0f, 0), IllegalArgumentException.class,
                        "scale is 0.0; a finite value above 0 expected"),
                builder("prototype scale infinite", () -> PROTOTYPES.int8(Float.POSITIVE_INFINITY, 0),
                        IllegalArgumentException.class, "scale is Infinity; a finite value above 0 expected"),
                builder("uint8 prototype zero point 256", () -> PROTOTYPES.uint8(STEP, 256),
                        IllegalArgumentException.class, "zero point is 256; 0 to 255 expected"),
                builder("int8 prototype zero point -129", () -> PROTOTYPES.int8(STEP, -129),
                        IllegalArgumentException.class, "zero point is -129; -128 to 127 expected"),
                builder("details capacity 0", () -> DetectionDetails.of(0, FORMAT), IllegalArgumentException.class,
                        "capacity is 0; at least 1 expected"),
                builder("details of a null format", () -> DetectionDetails.of(1, null), NullPointerException.class,
                        "format is null"),
                builder("details of null prototypes", () -> DetectionDetails.of(1, FORMAT, null),
                        NullPointerException.class, "prototypes is null"),
                builder("details of other prototypes", () -> DetectionDetails.of(1, FORMAT,
                        PrototypeFormat.channelsFirst(16, 8, 8)), IllegalArgumentException.class,
                        "the format has 4 mask coefficients; the prototypes are 16"),
                builder("details of prototypes without coefficients", () -> DetectionDetails.of(1,
                        OutputFormat.columns(8400, 80), PROTOTYPES), IllegalArgumentException.class,
                        "the format has 0 mask coefficients; the prototypes are 4"),
                builder("details whose masks pass a buffer", () -> DetectionDetails.of(100_000,
                        columns.maskCoefficients(32), PrototypeFormat.channelsFirst(32, 160, 160)),
                        IllegalArgumentException.class, "masks of 100000 detections take 2560000000 bytes; "
                                + "a ByteBuffer holds at most 2147483647"),
                builder("details whose keypoints pass a buffer", () -> DetectionDetails.of(2,
                        OutputFormat.columns(1, 1).keypoints(200_000_000, 2)), IllegalArgumentException.class,
                        "keypoints of 2 detections take 3200000000 bytes; a ByteBuffer holds at most 2147483647"));
    }

    private static Arguments builder(String name, Supplier<Object> build, Class<? extends RuntimeException> type,
            String message) {
        return Arguments.of(name, build, type, message);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("builderRefusals")
    void refusesFormatsAndDetailsWhenBuilt(String name, Supplier<Object> build, Class<? extends RuntimeException> type,
            String message) {
        assertEquals(message, assertThrows(type, build::get).getMessage());
    }

    /** PrototypeFormat's option bits are the native library's: each alone is accepted, nothing else is. */
    @Test
    void theNativeLibraryKnowsTheSamePrototypeOptionBits() throws Throwable {
        int[] bits = {PrototypeFormat.CHANNELS_LAST, PrototypeFormat.UINT8, PrototypeFormat.INT8};
        int all = 0;
        for (int bit : bits) {
            NativeCall call = new NativeCall();
            call.prototypes = call.prototypes(4, 8, 8, bit, 1f, 0);
            assertEquals(1, call.invoke(), "option " + bit);
            all |= bit;
        }
        assertEquals(13, all, "three distinct bits");
        for (int bit = 1; bit != 0; bit <<= 1) {
            if ((all & bit) == 0) {
                NativeCall call = new NativeCall();
                call.prototypes = call.prototypes(4, 8, 8, bit, 1f, 0);
                int unknown = bit;
                assertEquals(String.format("options are 0x%x; bits 0x%x are unknown", unknown, unknown),
                        assertThrows(IllegalArgumentException.class, call::invoke).getMessage());
            }
        }
    }
}
