package com.tovu.ai.lumeno.od;

import static com.tovu.ai.lumeno.od.Tensors.ROWS;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;

/** Calls on several threads, each with its own tensor, do not disturb one another. */
class ConcurrencyTest {
    private static final int THREADS = 4;
    private static final int CALLS_PER_THREAD = 8;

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

    @Test
    void concurrentCallsOnSeparateTensorsGiveTheirOwnResults() throws Exception {
        List<float[][]> expected = new ArrayList<>();
        for (int thread = 0; thread < THREADS; thread++) {
            expected.add(Tensors.run(tensorFor(thread)));
        }
        CyclicBarrier start = new CyclicBarrier(THREADS);
        List<Callable<List<float[][]>>> work = new ArrayList<>();
        for (int thread = 0; thread < THREADS; thread++) {
            final int id = thread;
            work.add(() -> {
                start.await();
                List<float[][]> results = new ArrayList<>();
                for (int call = 0; call < CALLS_PER_THREAD; call++) {
                    results.add(Tensors.run(tensorFor(id)));
                }
                return results;
            });
        }

        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            List<Future<List<float[][]>>> futures = pool.invokeAll(work);
            for (int thread = 0; thread < THREADS; thread++) {
                for (float[][] result : futures.get(thread).get()) {
                    assertArrayEquals(expected.get(thread), result, "thread " + thread);
                }
            }
        } finally {
            pool.shutdownNow();
        }
    }
}
