package com.tovu.ai.lumeno.od;

import static com.tovu.ai.lumeno.od.Tensors.INPUT_SIZE;
import static com.tovu.ai.lumeno.od.Tensors.OVERLAP;
import static com.tovu.ai.lumeno.od.Tensors.ROWS;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.tovu.ai.lumeno.tensors.OutputLayout;
import com.tovu.ai.lumeno.tensors.TensorBuffers;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.IntFunction;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * Calls on several threads, each with its own tensor, give the bits they give on one thread:
 * the array entry point, the buffer ones and the OutputFormat one; and one read-only tensor
 * serves concurrent OutputFormat calls.
 */
class ConcurrencyTest {
    private static final int THREADS = 8;
    private static final int CALLS_PER_THREAD = 8;
    private static final TfliteRunner RUNNER = new TfliteRunner();
    private static final float CONFIDENCE = 0.25f;
    /** Room for every row, so that every detection is written. */
    private static final int ROOM = ROWS;
    private static final OutputFormat FORMAT = OutputFormat.rows(ROWS, OutputLayout.CLASSES);

    /** Each thread's tensor has its own boxes, so a mix-up would show. */
    private static float[][][] tensorFor(int thread) {
        float[][][] tensor = Tensors.empty();
        for (int i = 0; i <= thread; i++) {
            float[] row = new float[Tensors.VALUES_PER_ROW];
            row[0] = (i + 1) / 10f;
            row[1] = (thread + 1) / 10f;
            row[2] = 0.05f;
            row[3] = 0.05f;
            row[4] = 0.9f;
            row[5 + thread % 5] = 0.6f + i / 100f;
            tensor[0][(ROWS / THREADS) * thread + i * 7] = row;
        }
        return tensor;
    }

    /** Runs {@code task(thread)} CALLS_PER_THREAD times on each of THREADS threads started together. */
    private static <T> List<List<T>> onEveryThread(IntFunction<T> task) throws Exception {
        CyclicBarrier start = new CyclicBarrier(THREADS);
        List<Callable<List<T>>> work = new ArrayList<>();
        for (int thread = 0; thread < THREADS; thread++) {
            final int id = thread;
            work.add(() -> {
                start.await();
                List<T> results = new ArrayList<>();
                for (int call = 0; call < CALLS_PER_THREAD; call++) {
                    results.add(task.apply(id));
                }
                return results;
            });
        }
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            List<List<T>> results = new ArrayList<>();
            for (Future<List<T>> future : pool.invokeAll(work)) {
                results.add(future.get());
            }
            return results;
        } finally {
            pool.shutdownNow();
        }
    }

    @Test
    void concurrentCallsOnSeparateTensorsGiveTheirOwnResults() throws Exception {
        List<float[][]> expected = new ArrayList<>();
        for (int thread = 0; thread < THREADS; thread++) {
            expected.add(Tensors.run(tensorFor(thread)));
        }

        List<List<float[][]>> results = onEveryThread(thread -> Tensors.run(tensorFor(thread)));

        for (int thread = 0; thread < THREADS; thread++) {
            for (float[][] result : results.get(thread)) {
                assertArrayEquals(expected.get(thread), result, "thread " + thread);
            }
        }
    }

    /** The entry points that take a direct tensor buffer, called as a frame loop calls them. */
    enum BufferEntryPoint {
        BUFFER {
            @Override
            float[][] call(ByteBuffer tensor, ByteBuffer detections) {
                return RUNNER.postprocessBuffer(tensor, INPUT_SIZE, CONFIDENCE, OVERLAP);
            }
        },
        INTO {
            @Override
            float[][] call(ByteBuffer tensor, ByteBuffer detections) {
                return rows(detections, RUNNER.postprocessInto(tensor, ROWS, OutputLayout.CLASSES, INPUT_SIZE,
                        CONFIDENCE, OVERLAP, detections));
            }
        },
        FORMATTED {
            @Override
            float[][] call(ByteBuffer tensor, ByteBuffer detections) {
                return rows(detections, RUNNER.postprocessInto(tensor, FORMAT, CONFIDENCE, OVERLAP, detections));
            }
        };

        abstract float[][] call(ByteBuffer tensor, ByteBuffer detections);
    }

    private static float[][] rows(ByteBuffer detections, int count) {
        float[][] rows = new float[count][OutputLayout.VALUES_PER_RESULT];
        for (int i = 0; i < count; i++) {
            for (int k = 0; k < OutputLayout.VALUES_PER_RESULT; k++) {
                rows[i][k] = detections.getFloat(i * TfliteRunner.DETECTION_BYTES + k * Float.BYTES);
            }
        }
        return rows;
    }

    /** What one call gives: the bits of its rows, then every byte of its tensor after it. */
    private record Outcome(List<int[]> rowBits, byte[] tensorAfter) {
        static Outcome of(float[][] rows, ByteBuffer tensor) {
            List<int[]> bits = new ArrayList<>();
            for (float[] row : rows) {
                bits.add(Tensors.rawBits(row));
            }
            byte[] bytes = new byte[tensor.capacity()];
            tensor.duplicate().clear().get(bytes);
            return new Outcome(bits, bytes);
        }

        void assertSameAs(Outcome expected, String what) {
            assertEquals(expected.rowBits.size(), rowBits.size(), what + ": rows");
            for (int i = 0; i < rowBits.size(); i++) {
                assertArrayEquals(expected.rowBits.get(i), rowBits.get(i), what + ": row " + i);
            }
            assertArrayEquals(expected.tensorAfter, tensorAfter, what + ": the tensor after the call");
        }
    }

    /** A thread's own frame, working tensor and detections buffer, as an app's frame loop holds them. */
    private record FrameLoop(ByteBuffer frame, ByteBuffer tensor, ByteBuffer detections) {
        static FrameLoop forThread(int thread) {
            float[][][] scene = TensorGenerator.scene(100 + thread, TensorGenerator.randomObjects(100 + thread, 57));
            return new FrameLoop(TensorBuffers.direct(scene), TensorBuffers.direct(scene),
                    ByteBuffer.allocateDirect(ROOM * TfliteRunner.DETECTION_BYTES).order(ByteOrder.nativeOrder()));
        }

        /** Refills the tensor, since the calls that write it scale its accepted rows, then calls. */
        Outcome call(BufferEntryPoint entry) {
            tensor.clear().put(frame.duplicate().clear()).clear();
            return Outcome.of(entry.call(tensor, detections), tensor);
        }
    }

    @ParameterizedTest
    @EnumSource(BufferEntryPoint.class)
    void concurrentBufferCallsOnSeparateTensorsGiveTheBitsOfSingleThreadedOnes(BufferEntryPoint entry)
            throws Exception {
        List<FrameLoop> loops = new ArrayList<>();
        List<Outcome> expected = new ArrayList<>();
        for (int thread = 0; thread < THREADS; thread++) {
            loops.add(FrameLoop.forThread(thread));
            expected.add(loops.get(thread).call(entry));
        }

        List<List<Outcome>> results = onEveryThread(thread -> loops.get(thread).call(entry));

        for (int thread = 0; thread < THREADS; thread++) {
            for (Outcome outcome : results.get(thread)) {
                outcome.assertSameAs(expected.get(thread), entry + ", thread " + thread);
            }
        }
    }

    @Test
    void oneReadOnlyTensorServesConcurrentFormatCalls() throws Exception {
        float[][][] scene = TensorGenerator.scene(7, TensorGenerator.randomObjects(7, 57));
        ByteBuffer tensor = TensorBuffers.direct(scene).asReadOnlyBuffer();
        List<ByteBuffer> detections = new ArrayList<>();
        for (int thread = 0; thread < THREADS; thread++) {
            detections.add(ByteBuffer.allocateDirect(ROOM * TfliteRunner.DETECTION_BYTES)
                    .order(ByteOrder.nativeOrder()));
        }
        Outcome expected = Outcome.of(BufferEntryPoint.FORMATTED.call(tensor, detections.get(0)), tensor);

        List<List<Outcome>> results = onEveryThread(
                thread -> Outcome.of(BufferEntryPoint.FORMATTED.call(tensor, detections.get(thread)), tensor));

        for (int thread = 0; thread < THREADS; thread++) {
            for (Outcome outcome : results.get(thread)) {
                outcome.assertSameAs(expected, "thread " + thread);
            }
        }
    }
}
