package com.tovu.ai.lumeno.od;

import static com.tovu.ai.lumeno.od.Tensors.INPUT_SIZE;
import static com.tovu.ai.lumeno.od.Tensors.OVERLAP;
import static com.tovu.ai.lumeno.od.Tensors.ROWS;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.tovu.ai.lumeno.tensors.TensorBuffers;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The entry point that writes into a caller's buffer, in a real JVM: the rows and
 * write-back of postprocessBuffer, the refusals, and no Java allocation per call.
 */
class PostprocessIntoTest {
    private static final TfliteRunner RUNNER = new TfliteRunner();
    private static final int CLASSES = 5;
    private static final byte PATTERN = (byte) 0xA5;

    static Stream<Arguments> agreements() {
        Supplier<float[][][]> typical = () -> TensorGenerator.scene(13, TensorGenerator.randomObjects(13, 57));
        Supplier<float[][][]> worstCase = () -> TensorGenerator.worstCase(13);
        return Stream.of(
                Arguments.of("typical, room for all", typical, 0.25f, 0, 0, 1000),
                Arguments.of("typical, top 5, addresses off by 1 and 3", typical, 0.25f, 1, 3, 5),
                Arguments.of("worst case, room for all, address off by 2", worstCase, 0f, 0, 2, ROWS),
                Arguments.of("worst case, count only", worstCase, 0f, 3, 0, 0));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("agreements")
    void writesTheRowsOfPostprocessBufferAndScalesTheSameValues(String name, Supplier<float[][][]> generate,
            float confidence, int tensorOffset, int detectionsOffset, int rowsRoom) {
        float[][][] tensor = generate.get();
        ByteBuffer expectedBuffer = TensorBuffers.direct(tensor);
        ByteBuffer buffer = TensorBuffers.direct(tensor, tensorOffset, 0);
        ByteBuffer detections = patterned(detectionsOffset, rowsRoom * TfliteRunner.DETECTION_BYTES + 7);

        float[][] expected = RUNNER.postprocessBuffer(expectedBuffer, INPUT_SIZE, confidence, OVERLAP);
        int count = RUNNER.postprocessInto(buffer, ROWS, CLASSES, INPUT_SIZE, confidence, OVERLAP, detections);

        assertEquals(expected.length, count);
        int written = Math.min(count, rowsRoom);
        for (int i = 0; i < written; i++) {
            float[] row = new float[6];
            for (int k = 0; k < 6; k++) {
                row[k] = detections.getFloat((i * 6 + k) * Float.BYTES);
            }
            assertArrayEquals(Tensors.rawBits(expected[i]), Tensors.rawBits(row), "row " + i);
        }
        for (int i = written * TfliteRunner.DETECTION_BYTES; i < detections.capacity(); i++) {
            assertEquals(PATTERN, detections.get(i), "byte " + i + " past the rows written");
        }
        assertArrayEquals(Tensors.rawBits(TensorBuffers.values(expectedBuffer)), Tensors.rawBits(TensorBuffers.values(buffer)));
    }

    /** Bad anchor and class counts; BufferRefusalTest has the buffers every entry point refuses. */
    static Stream<Arguments> refusals() {
        Supplier<ByteBuffer> tensor = () -> direct(TensorBuffers.BYTES);
        Supplier<ByteBuffer> detections = () -> direct(240);
        return Stream.of(
                refusal("no anchors", tensor, 0, CLASSES, detections, IllegalArgumentException.class,
                        "anchors is 0; at least 1 expected"),
                refusal("one class too many", tensor, ROWS, TfliteRunner.MAX_CLASSES + 1, detections,
                        IllegalArgumentException.class, "classes is 2186; 1 to 2185 expected"),
                refusal("tensor short of 85 values a row", tensor, ROWS, 80, detections,
                        IllegalArgumentException.class,
                        "tensor buffer has 1008000 bytes; 25200 rows of 85 values need 8568000"));
    }

    private static Arguments refusal(String name, Supplier<ByteBuffer> tensor, int anchors, int classes,
            Supplier<ByteBuffer> detections, Class<? extends RuntimeException> type, String message) {
        return Arguments.of(name, tensor, anchors, classes, detections, type, message);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusals")
    void refusesBadArgumentsWithoutTouchingEitherBuffer(String name, Supplier<ByteBuffer> tensorSupplier,
            int anchors, int classes, Supplier<ByteBuffer> detectionsSupplier, Class<? extends RuntimeException> type,
            String message) {
        ByteBuffer tensor = tensorSupplier.get();
        ByteBuffer detections = detectionsSupplier.get();
        Tensors.assertRefusedUntouched(tensor, detections, type, message,
                () -> RUNNER.postprocessInto(tensor, anchors, classes, INPUT_SIZE, 0f, OVERLAP, detections));
    }

    static Stream<Arguments> frameLoops() {
        return Stream.of(
                Arguments.of("typical", TensorGenerator.scene(17, TensorGenerator.randomObjects(17, 57)), 0.25f, 5000),
                Arguments.of("worst case", TensorGenerator.worstCase(17), 0f, 200));
    }

    /** A frame loop as an app runs it: refill the tensor, post-process, read the detections. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("frameLoops")
    void allocatesNoJavaObjectAfterWarmUp(String name, float[][][] template, float confidence, int calls) {
        ByteBuffer frame = TensorBuffers.direct(template);
        ByteBuffer tensor = TensorBuffers.direct(template);
        ByteBuffer detections = ByteBuffer.allocateDirect(100 * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        com.sun.management.ThreadMXBean threads =
                (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long thread = Thread.currentThread().getId();
        frameLoop(frame, tensor, detections, confidence, calls);
        long idle = threads.getThreadAllocatedBytes(thread);
        idle = threads.getThreadAllocatedBytes(thread) - idle;

        long before = threads.getThreadAllocatedBytes(thread);
        long sink = frameLoop(frame, tensor, detections, confidence, calls);
        long allocated = threads.getThreadAllocatedBytes(thread) - before - idle;

        assertEquals(0, allocated, "bytes allocated over " + calls + " calls (checksum " + sink + ")");
    }

    private static long frameLoop(ByteBuffer frame, ByteBuffer tensor, ByteBuffer detections, float confidence,
            int calls) {
        long sink = 0;
        for (int call = 0; call < calls; call++) {
            tensor.clear().put(frame.clear()).clear();
            int count = RUNNER.postprocessInto(tensor, ROWS, CLASSES, INPUT_SIZE, confidence, OVERLAP, detections);
            sink += count + Float.floatToRawIntBits(detections.getFloat(0));
        }
        return sink;
    }

    /** A direct buffer in native order whose values are the worked example, row after row. */
    private static ByteBuffer direct(int capacity) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(capacity).order(ByteOrder.nativeOrder());
        for (int i = 0; i + Float.BYTES <= capacity; i += Float.BYTES) {
            buffer.putFloat(i, Tensors.WORKED_EXAMPLE[(i / Float.BYTES) % 10]);
        }
        return buffer;
    }

    /** A direct buffer that starts {@code offset} bytes into its allocation, every byte {@link #PATTERN}. */
    private static ByteBuffer patterned(int offset, int capacity) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(offset + capacity).position(offset).slice()
                .order(ByteOrder.nativeOrder());
        for (int i = 0; i < capacity; i++) {
            buffer.put(i, PATTERN);
        }
        return buffer;
    }
}
