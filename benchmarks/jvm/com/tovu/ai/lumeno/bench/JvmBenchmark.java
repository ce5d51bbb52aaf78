package com.tovu.ai.lumeno.bench;

import static com.tovu.ai.lumeno.tensors.OutputLayout.INPUT_SIZE;
import static com.tovu.ai.lumeno.tensors.OutputLayout.VALUES_PER_ROW;

import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.TensorBuffers;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.nio.ByteBuffer;
import java.nio.FloatBuffer;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * Time per call of postprocess, of the JNI calls its decoding cannot do
 * without, of the same pipeline in plain Java, of postprocessBuffer, and of
 * copying the array into a direct buffer for postprocessBuffer, on a typical
 * tensor and on the worst case. Every call gets a fresh copy of the
 * tensor, made outside the timed region, since each scales accepted rows in
 * place. Rounds take the contenders in turn, so that a slow spell of a shared
 * machine falls on all of them; the figure is the median.
 */
public final class JvmBenchmark {
    private static final float OVERLAP = 0.45f;
    private static final int TYPICAL_OBJECTS = 57;
    private static final long SEED = 1;

    private final TfliteRunner runner = new TfliteRunner();
    private final JavaPipeline javaPipeline = new JavaPipeline();

    /** One tensor, its threshold and how many rounds it gets. */
    private record Workload(String name, float[][][] tensor, float confThreshold, int warmUpRounds, int timedRounds) {}

    /** One way to post-process: a refill of its own copy of the tensor, then the timed call. */
    private abstract static class Contender {
        final String name;

        Contender(String name) {
            this.name = name;
        }

        abstract void refill();

        abstract int call();
    }

    public static void main(String[] args) {
        double scale = roundsFactor(args);
        List<Workload> workloads = List.of(
                new Workload("typical", TensorGenerator.scene(SEED, TensorGenerator.randomObjects(SEED, TYPICAL_OBJECTS)),
                        0.25f, rounds(300, scale), rounds(300, scale)),
                new Workload("worst case", TensorGenerator.worstCase(SEED), 0f, rounds(2, scale), rounds(7, scale)));
        new JvmBenchmark().run(workloads);
    }

    private static double roundsFactor(String[] args) {
        try {
            double factor = args.length == 0 ? 1.0 : Double.parseDouble(args[0]);
            if (args.length <= 1 && factor > 0) {
                return factor;
            }
        } catch (NumberFormatException e) {
            // Falls through to the usage.
        }
        System.err.println("usage: JvmBenchmark [ROUNDS_FACTOR]   (a positive number, default 1)");
        System.exit(2);
        return 0;
    }

    private static int rounds(int rounds, double scale) {
        return Math.max(1, (int) Math.round(rounds * scale));
    }

    private void run(List<Workload> workloads) {
        System.out.printf(Locale.ROOT, "JVM: %s %s; input size %d, overlap threshold %.2f%n",
                System.getProperty("java.vm.name"), System.getProperty("java.vm.version"), INPUT_SIZE, OVERLAP);
        System.out.printf(Locale.ROOT, "%-11s %10s %6s %13s %13s %13s %18s %19s%n", "tensor", "candidates", "kept",
                "postprocess", "JNI floor", "pure Java", "postprocessBuffer", "array via buffer");
        double[][] medians = new double[workloads.size()][];
        for (int w = 0; w < workloads.size(); w++) {
            Workload workload = workloads.get(w);
            int kept = checkAgreement(workload);
            medians[w] = time(workload);
            System.out.printf(Locale.ROOT, "%-11s %10d %6d %10.3f ms %10.3f ms %10.3f ms %15.3f ms %16.3f ms%n",
                    workload.name, javaPipeline.candidates(), kept, medians[w][0], medians[w][1], medians[w][2],
                    medians[w][3], medians[w][4]);
        }
        System.out.println("median per call; ratios from these figures:");
        for (int w = 0; w < workloads.size(); w++) {
            double[] m = medians[w];
            System.out.printf(Locale.ROOT,
                    "%-11s postprocess / JNI floor %.2f, postprocess / postprocessBuffer %.1f, "
                            + "pure Java / postprocessBuffer %.2f, postprocess / array via buffer %.1f%n",
                    workloads.get(w).name, m[0] / m[1], m[0] / m[3], m[2] / m[3], m[0] / m[4]);
        }
    }

    /** Medians in milliseconds, in the order of {@link #contenders}. */
    private double[] time(Workload workload) {
        List<Contender> contenders = contenders(workload);
        long[][] nanos = new long[contenders.size()][workload.timedRounds];
        long sink = 0;
        for (int round = -workload.warmUpRounds; round < workload.timedRounds; round++) {
            for (int c = 0; c < contenders.size(); c++) {
                Contender contender = contenders.get(c);
                contender.refill();
                long start = System.nanoTime();
                sink += contender.call();
                long elapsed = System.nanoTime() - start;
                if (round >= 0) {
                    nanos[c][round] = elapsed;
                }
            }
        }
        if (sink == Long.MIN_VALUE) {
            System.out.println(sink);
        }
        double[] medians = new double[contenders.size()];
        for (int c = 0; c < contenders.size(); c++) {
            Arrays.sort(nanos[c]);
            medians[c] = nanos[c][nanos[c].length / 2] / 1e6;
        }
        return medians;
    }

    private List<Contender> contenders(Workload workload) {
        float[][][] template = workload.tensor;
        float confidence = workload.confThreshold;
        float[][][] tensor = TensorBuffers.copy(template);
        ByteBuffer templateBuffer = TensorBuffers.direct(template);
        ByteBuffer buffer = TensorBuffers.direct(template);
        return List.of(
                new ArrayContender("postprocess", template, tensor) {
                    @Override
                    int call() {
                        return runner.postprocess(tensor, INPUT_SIZE, confidence, OVERLAP).length;
                    }
                },
                new ArrayContender("JNI floor", template, tensor) {
                    @Override
                    int call() {
                        JniFloor.walkRows(tensor);
                        return 0;
                    }
                },
                new ArrayContender("pure Java", template, tensor) {
                    @Override
                    int call() {
                        return javaPipeline.postprocess(tensor, INPUT_SIZE, confidence, OVERLAP).length;
                    }
                },
                new Contender("postprocessBuffer") {
                    @Override
                    void refill() {
                        buffer.clear().put(templateBuffer.duplicate().clear()).clear();
                    }

                    @Override
                    int call() {
                        return runner.postprocessBuffer(buffer, INPUT_SIZE, confidence, OVERLAP).length;
                    }
                },
                // An app that holds only the array can copy it into a reused
                // direct buffer; the scaling then lands in the buffer.
                new ArrayContender("array via buffer", template, tensor) {
                    private final FloatBuffer floats = buffer.asFloatBuffer();

                    @Override
                    int call() {
                        floats.clear();
                        for (float[] row : tensor[0]) {
                            floats.put(row, 0, VALUES_PER_ROW);
                        }
                        return runner.postprocessBuffer(buffer, INPUT_SIZE, confidence, OVERLAP).length;
                    }
                });
    }

    /** A contender on a float[1][25200][10] refilled row by row. */
    private abstract static class ArrayContender extends Contender {
        private final float[][][] template;
        final float[][][] tensor;

        ArrayContender(String name, float[][][] template, float[][][] tensor) {
            super(name);
            this.template = template;
            this.tensor = tensor;
        }

        @Override
        void refill() {
            for (int row = 0; row < tensor[0].length; row++) {
                System.arraycopy(template[0][row], 0, tensor[0][row], 0, tensor[0][row].length);
            }
        }
    }

    /**
     * The three pipelines give the same rows and write-back, bit for bit, or
     * the benchmark stops. Returns the number of rows.
     */
    private int checkAgreement(Workload workload) {
        float[][][] arrayTensor = TensorBuffers.copy(workload.tensor);
        float[][][] javaTensor = TensorBuffers.copy(workload.tensor);
        ByteBuffer buffer = TensorBuffers.direct(workload.tensor);
        float[][] expected = runner.postprocess(arrayTensor, INPUT_SIZE, workload.confThreshold, OVERLAP);
        float[][] javaRows = javaPipeline.postprocess(javaTensor, INPUT_SIZE, workload.confThreshold, OVERLAP);
        float[][] bufferRows = runner.postprocessBuffer(buffer, INPUT_SIZE, workload.confThreshold, OVERLAP);
        float[] expectedValues = TensorBuffers.values(arrayTensor);
        require(sameBits(expected, javaRows), workload, "pure Java rows differ from postprocess");
        require(sameBits(expected, bufferRows), workload, "postprocessBuffer rows differ from postprocess");
        require(sameBits(expectedValues, TensorBuffers.values(javaTensor)), workload,
                "pure Java write-back differs from postprocess");
        require(sameBits(expectedValues, TensorBuffers.values(buffer)), workload,
                "postprocessBuffer write-back differs from postprocess");
        return expected.length;
    }

    private static void require(boolean condition, Workload workload, String problem) {
        if (!condition) {
            System.err.println(workload.name + ": " + problem);
            System.exit(1);
        }
    }

    private static boolean sameBits(float[][] a, float[][] b) {
        if (a.length != b.length) {
            return false;
        }
        for (int i = 0; i < a.length; i++) {
            if (!sameBits(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }

    private static boolean sameBits(float[] a, float[] b) {
        if (a.length != b.length) {
            return false;
        }
        for (int i = 0; i < a.length; i++) {
            if (Float.floatToRawIntBits(a[i]) != Float.floatToRawIntBits(b[i])) {
                return false;
            }
        }
        return true;
    }
}
