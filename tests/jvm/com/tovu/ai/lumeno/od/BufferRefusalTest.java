package com.tovu.ai.lumeno.od;

import static com.tovu.ai.lumeno.od.Tensors.INPUT_SIZE;
import static com.tovu.ai.lumeno.od.Tensors.OVERLAP;
import static com.tovu.ai.lumeno.od.Tensors.ROWS;
import com.tovu.ai.lumeno.tensors.OutputLayout;
import com.tovu.ai.lumeno.tensors.TensorBuffers;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The buffers every buffer entry point refuses, one table over the entry points: a null,
 * heap or (where the call writes it) read-only tensor, and a null, heap or read-only
 * detections buffer, each refused with its message before either buffer is touched.
 */
class BufferRefusalTest {
    private static final TfliteRunner RUNNER = new TfliteRunner();
    private static final int DETECTIONS_BYTES = 10 * TfliteRunner.DETECTION_BYTES;

    /** Each entry point on the default tensor, which all three read. */
    enum EntryPoint {
        BUFFER(true, false) {
            @Override
            void call(ByteBuffer tensor, ByteBuffer detections) {
                RUNNER.postprocessBuffer(tensor, INPUT_SIZE, 0f, OVERLAP);
            }
        },
        INTO(true, true) {
            @Override
            void call(ByteBuffer tensor, ByteBuffer detections) {
                RUNNER.postprocessInto(tensor, ROWS, OutputLayout.CLASSES, INPUT_SIZE, 0f, OVERLAP, detections);
            }
        },
        FORMATTED(false, true) {
            @Override
            void call(ByteBuffer tensor, ByteBuffer detections) {
                RUNNER.postprocessInto(tensor, OutputFormat.rows(ROWS, OutputLayout.CLASSES), 0f, OVERLAP,
                        detections);
            }
        };

        final boolean writesTensor;
        final boolean takesDetections;

        EntryPoint(boolean writesTensor, boolean takesDetections) {
            this.writesTensor = writesTensor;
            this.takesDetections = takesDetections;
        }

        abstract void call(ByteBuffer tensor, ByteBuffer detections);
    }

    /** Which buffer a fault spoils, and so which entry points it concerns. */
    enum Spoiled {
        TENSOR, WRITTEN_TENSOR, DETECTIONS
    }

    /** A fault of one buffer. */
    enum Fault {
        NULL_TENSOR(Spoiled.TENSOR, () -> null, NullPointerException.class, "tensor is null"),
        HEAP_TENSOR(Spoiled.TENSOR, () -> ByteBuffer.allocate(TensorBuffers.BYTES),
                IllegalArgumentException.class, "tensor buffer is not direct"),
        READ_ONLY_HEAP_TENSOR(Spoiled.TENSOR,
                () -> ByteBuffer.allocate(TensorBuffers.BYTES).asReadOnlyBuffer(),
                IllegalArgumentException.class, "tensor buffer is not direct"),
        READ_ONLY_TENSOR(Spoiled.WRITTEN_TENSOR, () -> filled(TensorBuffers.BYTES).asReadOnlyBuffer(),
                IllegalArgumentException.class, "tensor buffer is read-only"),
        NULL_DETECTIONS(Spoiled.DETECTIONS, () -> null, NullPointerException.class, "detections is null"),
        HEAP_DETECTIONS(Spoiled.DETECTIONS, () -> ByteBuffer.allocate(DETECTIONS_BYTES),
                IllegalArgumentException.class, "detections buffer is not direct"),
        READ_ONLY_HEAP_DETECTIONS(Spoiled.DETECTIONS,
                () -> ByteBuffer.allocate(DETECTIONS_BYTES).asReadOnlyBuffer(),
                IllegalArgumentException.class, "detections buffer is not direct"),
        READ_ONLY_DETECTIONS(Spoiled.DETECTIONS, () -> filled(DETECTIONS_BYTES).asReadOnlyBuffer(),
                IllegalArgumentException.class, "detections buffer is read-only");

        final Spoiled spoiled;
        final Supplier<ByteBuffer> bad;
        final Class<? extends RuntimeException> type;
        final String message;

        Fault(Spoiled spoiled, Supplier<ByteBuffer> bad, Class<? extends RuntimeException> type, String message) {
            this.spoiled = spoiled;
            this.bad = bad;
            this.type = type;
            this.message = message;
        }

        boolean concerns(EntryPoint entry) {
            return switch (spoiled) {
                case TENSOR -> true;
                case WRITTEN_TENSOR -> entry.writesTensor;
                case DETECTIONS -> entry.takesDetections;
            };
        }
    }

    /** A direct buffer whose floats are the worked example, row after row, so a write would show. */
    private static ByteBuffer filled(int capacity) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(capacity).order(ByteOrder.nativeOrder());
        for (int i = 0; i + Float.BYTES <= capacity; i += Float.BYTES) {
            buffer.putFloat(i, Tensors.WORKED_EXAMPLE[(i / Float.BYTES) % Tensors.VALUES_PER_ROW]);
        }
        return buffer;
    }

    static Stream<Arguments> refusals() {
        return Arrays.stream(EntryPoint.values()).flatMap(entry -> Arrays.stream(Fault.values())
                .filter(fault -> fault.concerns(entry))
                .map(fault -> Arguments.of(entry, fault)));
    }

    @ParameterizedTest(name = "{0}, {1}")
    @MethodSource("refusals")
    void refusesTheBufferWithoutTouchingEither(EntryPoint entry, Fault fault) {
        boolean tensorFault = fault.spoiled != Spoiled.DETECTIONS;
        ByteBuffer tensor = tensorFault ? fault.bad.get() : filled(TensorBuffers.BYTES);
        ByteBuffer detections = tensorFault ? filled(DETECTIONS_BYTES) : fault.bad.get();

        Tensors.assertRefusedUntouched(tensor, detections, fault.type, fault.message,
                () -> entry.call(tensor, detections));
    }
}
