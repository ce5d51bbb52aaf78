package com.tovu.ai.lumeno.bench;

import static com.tovu.ai.lumeno.tensors.OutputLayout.VALUES_PER_ROW;

import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.OutputShape;
import com.tovu.ai.lumeno.tensors.TensorBuffers;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * Time per call, by the wall clock and by the calling thread's CPU time, and
 * Java bytes allocated per call, of postprocess, of the JNI calls its decoding
 * cannot do without, of the same pipeline in plain Java, of postprocessBuffer,
 * of copying the array into a direct buffer for postprocessBuffer, and of
 * postprocessInto, on a typical tensor and on the worst case; then plain Java
 * and postprocessInto on the outputs of a 320-input and of an 80-class network;
 * then the output formats of other detector families (FormatBenchmark), then the
 * masks and keypoints of segmentation and pose outputs (MaskBenchmark), the network's input
 * from camera frames and bitmaps (PreparationBenchmark), then the families' validation
 * conventions through a Detector (ConventionsBenchmark).
 * Every call gets a fresh copy of the tensor, made outside the timed region,
 * since each scales accepted rows in place. Rounds take the contenders in
 * turn, so that a slow spell of a shared machine falls on all of them; the
 * figure is the median. The plain Java pipeline is quadratic in the worst
 * case, so it sits out most of those rounds.
 */
public final class JvmBenchmark {
    private static final float OVERLAP = 0.45f;
    private static final int TYPICAL_OBJECTS = 57;
    private static final long SEED = 1;
    private static final int ALLOCATION_CALLS = 20;

    private final TfliteRunner runner = new TfliteRunner();
    private final JavaPipeline javaPipeline = new JavaPipeline();
    private final com.sun.management.ThreadMXBean threads =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

    /**
     * One tensor, its threshold and its rounds; the plain Java pipeline takes
     * part in the last {@code javaWarmUpRounds} warm-up rounds and the first
     * {@code javaTimedRounds} timed ones.
     */
    private record Workload(String name, OutputShape shape, float[][][] tensor, float confThreshold,
            int warmUpRounds, int timedRounds, int javaWarmUpRounds, int javaTimedRounds) {
        boolean isDefaultShape() {
            return shape.equals(OutputShape.DEFAULT);
        }
    }

    /** One way to post-process: a refill of its own copy of the tensor, then the timed call. */
    abstract static class Contender {
        final String name;
        final boolean plainJava;

        Contender(String name) {
            this(name, false);
        }

        Contender(String name, boolean plainJava) {
            this.name = name;
            this.plainJava = plainJava;
        }

        abstract void refill();

        abstract int call();
    }

    /** Medians of one contender on one workload. */
    record Figures(String name, double wallMillis, double cpuMillis, double bytesPerCall) {
        /** One row of a timing table: what was timed, then this contender's figures. */
        void printRow(String timed) {
            System.out.printf(Locale.ROOT, "| %s | %s | %.3f | %.3f | %.0f |%n", timed, name, wallMillis, cpuMillis,
                    bytesPerCall);
        }
    }

    public static void main(String[] args) {
        double scale = roundsFactor(args);
        OutputShape input320 = new OutputShape(320, OutputShape.DEFAULT.classes());
        OutputShape classes80 = new OutputShape(OutputShape.DEFAULT.inputSize(), 80);
        List<Workload> workloads = List.of(
                new Workload("typical", OutputShape.DEFAULT, typical(OutputShape.DEFAULT), 0.25f,
                        rounds(300, scale), rounds(300, scale), rounds(300, scale), rounds(300, scale)),
                new Workload("worst case", OutputShape.DEFAULT, TensorGenerator.worstCase(SEED), 0f,
                        rounds(20, scale), rounds(150, scale), rounds(2, scale), rounds(7, scale)),
                new Workload("320 input", input320, typical(input320), 0.25f,
                        rounds(300, scale), rounds(300, scale), rounds(300, scale), rounds(300, scale)),
                new Workload("80 classes", classes80, typical(classes80), 0.25f,
                        rounds(100, scale), rounds(200, scale), rounds(100, scale), rounds(200, scale)));
        JvmBenchmark benchmark = new JvmBenchmark();
        benchmark.run(workloads);
        new FormatBenchmark(benchmark, benchmark.runner).run(scale);
        new MaskBenchmark(benchmark, benchmark.runner).run(scale);
        new PreparationBenchmark(benchmark).run(scale);
        new FrameBenchmark(benchmark, benchmark.runner).run(scale);
        new ConventionsBenchmark(benchmark).run(scale);
    }

    private static float[][][] typical(OutputShape shape) {
        return TensorGenerator.scene(SEED, TensorGenerator.randomObjects(SEED, TYPICAL_OBJECTS, shape.classes()),
                shape);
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

    static int rounds(int rounds, double scale) {
        return Math.max(1, (int) Math.round(rounds * scale));
    }

    /** Markdown: one table of every workload's contenders, then one of the ratios. */
    private void run(List<Workload> workloads) {
        System.out.printf(Locale.ROOT, "#### Entry points, overlap threshold %.2f; median per call%n%n", OVERLAP);
        System.out.println("| tensor | contender | wall ms | thread CPU ms | Java bytes/call |");
        System.out.println("|---|---|---:|---:|---:|");
        StringBuilder ratios = new StringBuilder();
        StringBuilder workloadNotes = new StringBuilder();
        for (Workload workload : workloads) {
            int kept = checkAgreement(workload);
            workloadNotes.append(String.format(Locale.ROOT,
                    "- %s: %d x %d values, input size %d, confidence %.2f: %d candidates, %d kept; "
                            + "%d timed rounds (plain Java %d)%n",
                    workload.name, workload.shape.rows(), workload.shape.valuesPerRow(), workload.shape.inputSize(),
                    workload.confThreshold, javaPipeline.candidates(), kept, workload.timedRounds,
                    Math.min(workload.javaTimedRounds, workload.timedRounds)));
            List<Figures> figures = time(workload);
            for (Figures f : figures) {
                f.printRow(workload.name);
            }
            ratios.append(ratioRows(workload.name, figures));
        }
        System.out.printf("%n%s%n#### Ratios of thread CPU times (wall-clock in brackets)%n%n", workloadNotes);
        System.out.println("| tensor | ratio | thread CPU (wall) |");
        System.out.println("|---|---|---:|");
        System.out.print(ratios);
    }

    /** Ratios of thread CPU times, wall-clock ratios in brackets, as Markdown table rows. */
    private static String ratioRows(String workload, List<Figures> figures) {
        String[][] pairs = {
            {"postprocessInto", "postprocessBuffer"},
            {"postprocessInto", "pure Java"},
            {"postprocess", "JNI floor"},
            {"postprocess", "postprocessBuffer"},
            {"pure Java", "postprocessBuffer"},
        };
        StringBuilder rows = new StringBuilder();
        for (String[] pair : pairs) {
            Figures a = find(figures, pair[0]);
            Figures b = find(figures, pair[1]);
            if (a != null && b != null) {
                rows.append(String.format(Locale.ROOT, "| %s | %s / %s | %.2f (%.2f) |%n", workload, a.name, b.name,
                        a.cpuMillis / b.cpuMillis, a.wallMillis / b.wallMillis));
            }
        }
        return rows.toString();
    }

    private static Figures find(List<Figures> figures, String name) {
        return figures.stream().filter(f -> f.name.equals(name)).findFirst().orElse(null);
    }

    private List<Figures> time(Workload workload) {
        return time(contenders(workload), workload.warmUpRounds, workload.timedRounds, workload.javaWarmUpRounds,
                workload.javaTimedRounds);
    }

    /**
     * Medians over rounds that take the contenders in turn; the plain Java contenders take
     * part in the last {@code javaWarmUpRounds} warm-up rounds and the first
     * {@code javaTimedRounds} timed ones.
     */
    List<Figures> time(List<? extends Contender> contenders, int warmUpRounds, int rounds, int javaWarmUpRounds,
            int javaTimedRounds) {
        long[][] wall = new long[contenders.size()][rounds];
        long[][] cpu = new long[contenders.size()][rounds];
        int[] timed = new int[contenders.size()];
        long sink = 0;
        for (int round = -warmUpRounds; round < rounds; round++) {
            for (int c = 0; c < contenders.size(); c++) {
                Contender contender = contenders.get(c);
                if (contender.plainJava && (round < -javaWarmUpRounds || round >= javaTimedRounds)) {
                    continue;
                }
                contender.refill();
                long cpuStart = threads.getCurrentThreadCpuTime();
                long start = System.nanoTime();
                sink += contender.call();
                long elapsed = System.nanoTime() - start;
                long cpuElapsed = threads.getCurrentThreadCpuTime() - cpuStart;
                if (round >= 0) {
                    wall[c][timed[c]] = elapsed;
                    cpu[c][timed[c]] = cpuElapsed;
                    timed[c]++;
                }
            }
        }
        if (sink == Long.MIN_VALUE) {
            System.out.println(sink);
        }
        List<Figures> figures = new ArrayList<>();
        for (int c = 0; c < contenders.size(); c++) {
            int calls = timed[c] < rounds ? 1 : ALLOCATION_CALLS;
            figures.add(new Figures(contenders.get(c).name, median(wall[c], timed[c]), median(cpu[c], timed[c]),
                    bytesPerCall(contenders.get(c), calls)));
        }
        return figures;
    }

    /**
     * Java bytes the calling thread allocates a call, after the timed rounds
     * and with no other contender in between: a collection that another
     * contender's garbage sets off while a call runs would blur the count.
     */
    private double bytesPerCall(Contender contender, int calls) {
        long bytes = 0;
        long sink = 0;
        for (int call = 0; call < calls; call++) {
            contender.refill();
            long before = threads.getCurrentThreadAllocatedBytes();
            sink += contender.call();
            bytes += threads.getCurrentThreadAllocatedBytes() - before;
        }
        if (sink == Long.MIN_VALUE) {
            System.out.println(sink);
        }
        return (double) bytes / calls;
    }

    private static double median(long[] nanos, int count) {
        long[] sorted = Arrays.copyOf(nanos, count);
        Arrays.sort(sorted);
        return sorted[count / 2] / 1e6;
    }

    private List<Contender> contenders(Workload workload) {
        float[][][] template = workload.tensor;
        float confidence = workload.confThreshold;
        OutputShape shape = workload.shape;
        int inputSize = shape.inputSize();
        List<Contender> contenders = new ArrayList<>();
        if (workload.isDefaultShape()) {
            contenders.addAll(arrayAndBufferContenders(template, confidence, inputSize));
        } else {
            contenders.add(new JavaContender(template, confidence, inputSize));
        }
        ByteBuffer templateBuffer = TensorBuffers.direct(template, shape, 0, 0);
        ByteBuffer buffer = TensorBuffers.direct(template, shape, 0, 0);
        ByteBuffer detections = ByteBuffer.allocateDirect(shape.rows() * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        contenders.add(new Contender("postprocessInto") {
            @Override
            void refill() {
                buffer.clear().put(templateBuffer.duplicate().clear()).clear();
            }

            @Override
            int call() {
                return runner.postprocessInto(buffer, shape.rows(), shape.classes(), inputSize, confidence, OVERLAP,
                        detections);
            }
        });
        return contenders;
    }

    private List<Contender> arrayAndBufferContenders(float[][][] template, float confidence, int inputSize) {
        float[][][] tensor = TensorBuffers.copy(template);
        ByteBuffer templateBuffer = TensorBuffers.direct(template);
        ByteBuffer buffer = TensorBuffers.direct(template);
        return List.of(
                new ArrayContender("postprocess", template, tensor) {
                    @Override
                    int call() {
                        return runner.postprocess(tensor, inputSize, confidence, OVERLAP).length;
                    }
                },
                new ArrayContender("JNI floor", template, tensor) {
                    @Override
                    int call() {
                        JniFloor.walkRows(tensor);
                        return 0;
                    }
                },
                new JavaContender(template, confidence, inputSize),
                new Contender("postprocessBuffer") {
                    @Override
                    void refill() {
                        buffer.clear().put(templateBuffer.duplicate().clear()).clear();
                    }

                    @Override
                    int call() {
                        return runner.postprocessBuffer(buffer, inputSize, confidence, OVERLAP).length;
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
                        return runner.postprocessBuffer(buffer, inputSize, confidence, OVERLAP).length;
                    }
                });
    }

    /** A contender on a float[1][rows][values] refilled row by row. */
    private abstract static class ArrayContender extends Contender {
        private final float[][][] template;
        final float[][][] tensor;

        ArrayContender(String name, float[][][] template, float[][][] tensor) {
            this(name, template, tensor, false);
        }

        ArrayContender(String name, float[][][] template, float[][][] tensor, boolean plainJava) {
            super(name, plainJava);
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

    /** The plain Java pipeline on a copy of its own. */
    private final class JavaContender extends ArrayContender {
        private final float confidence;
        private final int inputSize;

        JavaContender(float[][][] template, float confidence, int inputSize) {
            super("pure Java", template, copyOf(template), true);
            this.confidence = confidence;
            this.inputSize = inputSize;
        }

        @Override
        int call() {
            return javaPipeline.postprocess(tensor, inputSize, confidence, OVERLAP).length;
        }
    }

    private static float[][][] copyOf(float[][][] tensor) {
        float[][] rows = new float[tensor[0].length][];
        for (int row = 0; row < rows.length; row++) {
            rows[row] = tensor[0][row].clone();
        }
        return new float[][][] {rows};
    }

    /**
     * The pipelines give the same rows and write-back, bit for bit, or the
     * benchmark stops. Returns the number of rows.
     */
    private int checkAgreement(Workload workload) {
        OutputShape shape = workload.shape;
        float confidence = workload.confThreshold;
        float[][][] javaTensor = copyOf(workload.tensor);
        float[][] expected = javaPipeline.postprocess(javaTensor, shape.inputSize(), confidence, OVERLAP);
        ByteBuffer expectedValues = TensorBuffers.direct(javaTensor, shape, 0, 0);
        ByteBuffer buffer = TensorBuffers.direct(workload.tensor, shape, 0, 0);
        ByteBuffer detections = ByteBuffer.allocateDirect(shape.rows() * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        int count = runner.postprocessInto(buffer, shape.rows(), shape.classes(), shape.inputSize(), confidence,
                OVERLAP, detections);
        require(sameBits(expected, rows(detections, count)), workload, "postprocessInto rows differ from pure Java");
        require(expectedValues.equals(buffer), workload, "postprocessInto write-back differs from pure Java");
        if (workload.isDefaultShape()) {
            float[][][] arrayTensor = copyOf(workload.tensor);
            ByteBuffer arrayBuffer = TensorBuffers.direct(workload.tensor);
            require(sameBits(expected, runner.postprocess(arrayTensor, shape.inputSize(), confidence, OVERLAP)),
                    workload, "postprocess rows differ from pure Java");
            require(sameBits(expected, runner.postprocessBuffer(arrayBuffer, shape.inputSize(), confidence,
                    OVERLAP)), workload, "postprocessBuffer rows differ from pure Java");
            require(expectedValues.equals(TensorBuffers.direct(arrayTensor)), workload,
                    "postprocess write-back differs from pure Java");
            require(expectedValues.equals(arrayBuffer), workload,
                    "postprocessBuffer write-back differs from pure Java");
        }
        return expected.length;
    }

    static float[][] rows(ByteBuffer detections, int count) {
        int width = TfliteRunner.DETECTION_BYTES / Float.BYTES;
        float[][] rows = new float[count][width];
        for (int i = 0; i < count; i++) {
            for (int k = 0; k < width; k++) {
                rows[i][k] = detections.getFloat((i * width + k) * Float.BYTES);
            }
        }
        return rows;
    }

    private static void require(boolean condition, Workload workload, String problem) {
        if (!condition) {
            System.err.println(workload.name + ": " + problem);
            System.exit(1);
        }
    }

    static boolean sameBits(float[][] a, float[][] b) {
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
