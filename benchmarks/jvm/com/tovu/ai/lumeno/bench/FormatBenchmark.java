package com.tovu.ai.lumeno.bench;

import com.tovu.ai.lumeno.bench.JavaPipeline.Suppression;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.OutputShape;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.List;
import java.util.Locale;

/**
 * postprocessInto with an OutputFormat on the tensors of other detector families, against
 * the same job in plain Java as an app writes it for that format and against a
 * straightforward native loop with its own greedy loop, and the least reading the tensor
 * needs, on a dense and a sparse scene. The tensor is only read, so it needs no refill. Prints a Markdown table and the ratios of thread CPU medians.
 */
final class FormatBenchmark {
    private static final float CONFIDENCE = 0.25f;
    private static final float OVERLAP = 0.45f;
    private static final int CLASSES = 80;
    private static final float STEP = 1f / 255;
    // Dense: about a thousand candidates. Sparse: tens to a few hundred, as real outputs
    // give at this threshold.
    private static final List<Scene> SCENES = List.of(new Scene("dense", 50, 1), new Scene("sparse", 6, 2));

    private final JvmBenchmark benchmark;
    private final TfliteRunner runner;
    private final JavaPipeline javaPipeline = new JavaPipeline();

    /** A generated scene: how many objects the network sees. */
    private record Scene(String name, int objects, long seed) {}

    /** A tensor in one format, with the OutputFormat that describes it and how it is suppressed. */
    private record FormatWorkload(String name, EncodedTensor encoding, OutputFormat format, Suppression suppression,
            float[][] anchors) {
        ByteBuffer tensor() {
            return encoding.encode(anchors);
        }

        String shape() {
            int values = encoding.valuesPerAnchor(CLASSES);
            return encoding.columns() ? values + " x " + anchors.length : anchors.length + " x " + values;
        }
    }

    /**
     * A way a network writes its output and a way to suppress its boxes, and the
     * OutputFormat that describes both.
     */
    record FormatCase(String name, EncodedTensor encoding, OutputFormat format, Suppression suppression) {
        FormatCase(String name, EncodedTensor encoding, OutputFormat format) {
            this(name, encoding, Suppression.IOU_BY_CLASS.applyTo(format), Suppression.IOU_BY_CLASS);
        }
    }

    /**
     * The benchmarked formats: rows of float32 and uint8 with objectness, and columns of
     * float32 (boxes in pixels) and int8 without, of {@link #CLASSES} classes; each class
     * suppressed on its own by IoU, the default.
     */
    static List<FormatCase> typical(int rowAnchors, int columnAnchors) {
        EncodedTensor rows = EncodedTensor.rowsWithObjectness();
        EncodedTensor columns = rows.asColumns().withoutObjectness();
        return List.of(
                new FormatCase("rows float32", rows, OutputFormat.rows(rowAnchors, CLASSES)),
                new FormatCase("rows uint8", rows.quantized(Element.UINT8, STEP, 0),
                        OutputFormat.rows(rowAnchors, CLASSES).uint8(STEP, 0)),
                new FormatCase("columns float32, pixels", columns.inPixels(),
                        OutputFormat.columns(columnAnchors, CLASSES).withoutObjectness().boxesInPixels()),
                new FormatCase("columns int8", columns.quantized(Element.INT8, STEP, -128),
                        OutputFormat.columns(columnAnchors, CLASSES).withoutObjectness().int8(STEP, -128)));
    }

    FormatBenchmark(JvmBenchmark benchmark, TfliteRunner runner) {
        this.benchmark = benchmark;
        this.runner = runner;
    }

    void run(double scale) {
        int rounds = JvmBenchmark.rounds(200, scale);
        System.out.printf(Locale.ROOT, "%n#### Output formats, %d classes, confidence %.2f, overlap %.2f; "
                + "median per call over %d rounds%n%n", CLASSES, CONFIDENCE, OVERLAP, rounds);
        System.out.println("| scene | tensor | candidates | contender | wall ms | thread CPU ms | Java bytes/call |");
        System.out.println("|---|---|---:|---|---:|---:|---:|");
        StringBuilder ratios = new StringBuilder();
        for (Scene scene : SCENES) {
            for (FormatWorkload workload : workloads(scene)) {
                List<JvmBenchmark.Contender> contenders = contenders(workload);
                int candidates = javaPipeline.candidates();
                List<JvmBenchmark.Figures> figures = benchmark.time(contenders, rounds, rounds, rounds, rounds);
                String tensor = workload.name + " " + workload.shape();
                for (JvmBenchmark.Figures f : figures) {
                    System.out.printf(Locale.ROOT, "| %s | %s | %d | %s | %.3f | %.3f | %.0f |%n", scene.name, tensor,
                            candidates, f.name(), f.wallMillis(), f.cpuMillis(), f.bytesPerCall());
                }
                double library = figures.get(0).cpuMillis();
                ratios.append(String.format(Locale.ROOT, "| %s | %s | %.2f | %.2f | %.2f |%n", scene.name, tensor,
                        figures.get(1).cpuMillis() / library, figures.get(2).cpuMillis() / library,
                        library / figures.get(3).cpuMillis()));
            }
        }
        System.out.printf("%n#### Thread CPU time over postprocessInto's, and postprocessInto's over the read floor's%n%n");
        System.out.println("| scene | tensor | plain Java | straightforward native | postprocessInto / read floor |");
        System.out.println("|---|---|---:|---:|---:|");
        System.out.print(ratios);
    }

    private static List<FormatWorkload> workloads(Scene scene) {
        OutputShape shape = new OutputShape(640, CLASSES);
        float[][][] tensor = TensorGenerator.scene(scene.seed,
                TensorGenerator.randomObjects(scene.seed, scene.objects, CLASSES), shape);
        float[][] anchors = tensor[0];
        float[][] anchorFree = EncodedTensor.anchorFree(tensor, shape);
        return typical(anchors.length, anchorFree.length).stream()
                .map(c -> new FormatWorkload(c.name(), c.encoding(), c.format(), c.suppression(),
                        c.encoding().columns() ? anchorFree : anchors))
                .toList();
    }

    private List<JvmBenchmark.Contender> contenders(FormatWorkload workload) {
        ByteBuffer tensor = workload.tensor();
        int anchors = workload.anchors.length;
        EncodedTensor encoding = workload.encoding;
        ByteBuffer detections = ByteBuffer.allocateDirect(anchors * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        float[] javaRows = new float[anchors * 6];
        JavaPipeline.ModelTensor javaTensor = new JavaPipeline.ModelTensor(tensor, encoding, anchors, CLASSES);
        int inputSize = encoding.pixels() ? 1 : encoding.inputSize();
        List<JvmBenchmark.Contender> contenders = List.of(
                new Timed("postprocessInto", false,
                        () -> runner.postprocessInto(tensor, workload.format, CONFIDENCE, OVERLAP, detections)),
                new Timed("plain Java", true, () -> javaPipeline.postprocess(javaTensor, workload.suppression,
                        CONFIDENCE, OVERLAP, javaRows)),
                new Timed("straightforward native", false, () -> JniFloor.straightforward(tensor, anchors, CLASSES,
                        encoding.columns(), encoding.objectness(), encoding.element().bytes(),
                        encoding.element().signed(), encoding.scale(), encoding.zeroPoint(), inputSize, inputSize,
                        CONFIDENCE, OVERLAP, detections)),
                new Timed("read floor", false, () -> JniFloor.readFloor(tensor, anchors, CLASSES, encoding.columns(),
                        encoding.objectness(), encoding.element().bytes(), encoding.element().signed(),
                        encoding.scale(), encoding.zeroPoint(), CONFIDENCE)));
        checkAgreement(workload, contenders, detections, javaRows);
        return contenders;
    }

    /**
     * The three pipelines give the same rows, bit for bit, or the benchmark stops; without
     * objectness the floor passes as many anchors as plain Java accepts.
     */
    private void checkAgreement(FormatWorkload workload, List<JvmBenchmark.Contender> contenders,
            ByteBuffer detections, float[] javaRows) {
        int count = contenders.get(0).call();
        float[][] expected = JvmBenchmark.rows(detections, count);
        int straightforward = contenders.get(2).call();
        boolean same = straightforward == count && JvmBenchmark.sameBits(expected, JvmBenchmark.rows(detections,
                count));
        int java = contenders.get(1).call();
        ByteBuffer javaBuffer = ByteBuffer.allocate(javaRows.length * Float.BYTES).order(ByteOrder.nativeOrder());
        javaBuffer.asFloatBuffer().put(javaRows);
        same &= java == count && JvmBenchmark.sameBits(expected, JvmBenchmark.rows(javaBuffer, count));
        same &= workload.encoding.objectness() || contenders.get(3).call() == javaPipeline.candidates();
        if (!same || count == 0) {
            System.err.println(workload.name + ": the contenders' detections differ (" + count + ", " + java + ", "
                    + straightforward + ")");
            System.exit(1);
        }
    }

    /** A contender whose tensor is only read: nothing to refill. */
    static final class Timed extends JvmBenchmark.Contender {
        private final java.util.function.IntSupplier call;

        Timed(String name, boolean plainJava, java.util.function.IntSupplier call) {
            super(name, plainJava);
            this.call = call;
        }

        @Override
        void refill() {}

        @Override
        int call() {
            return call.getAsInt();
        }
    }
}
