package com.tovu.ai.lumeno.bench;

import com.tovu.ai.lumeno.bench.FormatBenchmark.Timed;
import com.tovu.ai.lumeno.od.Detections;
import com.tovu.ai.lumeno.od.Detector;
import com.tovu.ai.lumeno.od.DetectorOptions;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.SuppressionSettings;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.OutputShape;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.nio.ByteBuffer;
import java.util.List;
import java.util.Locale;

/**
 * The families' validation conventions (multi-label candidates at the evaluation
 * threshold, one pass over class-offset corners, the strict tests, the cap) through a
 * Detector, against the same job in plain Java as an app writes it for one model
 * (JavaMultiLabel), on the rows of the anchor-based family and the columns of the
 * anchor-free one. Prints a Markdown table and the ratios of thread CPU medians.
 */
final class ConventionsBenchmark {
    private static final double CONFIDENCE = 0.001;
    private static final double OVERLAP = 0.6;
    private static final int OBJECTS = 50;
    private static final int CLASSES = 80;

    private final JvmBenchmark benchmark;
    private final JavaMultiLabel java = new JavaMultiLabel();

    private record Workload(String name, EncodedTensor encoding, OutputFormat format, float[][] anchors) {
        String shape() {
            int values = encoding.valuesPerAnchor(CLASSES);
            return encoding.columns() ? values + " x " + anchors.length : anchors.length + " x " + values;
        }
    }

    ConventionsBenchmark(JvmBenchmark benchmark) {
        this.benchmark = benchmark;
    }

    void run(double scale) {
        OutputShape shape = new OutputShape(640, CLASSES);
        float[][][] scene = TensorGenerator.scene(1, TensorGenerator.randomObjects(1, OBJECTS, CLASSES), shape);
        EncodedTensor rows = EncodedTensor.rowsWithObjectness();
        EncodedTensor columns = rows.asColumns().withoutObjectness();
        float[][] anchorFree = EncodedTensor.anchorFree(scene, shape);
        List<Workload> workloads = List.of(
                new Workload("columns float32", columns,
                        OutputFormat.columns(anchorFree.length, CLASSES).withoutObjectness(), anchorFree),
                new Workload("rows float32", rows, OutputFormat.rows(scene[0].length, CLASSES), scene[0]));
        // Plain Java takes seconds a call here: few rounds, each contender's interleaved.
        int warmUp = JvmBenchmark.rounds(4, scale);
        int rounds = JvmBenchmark.rounds(11, scale);
        System.out.printf(Locale.ROOT, "%n#### Validation conventions, %d objects, confidence %s, overlap %s, "
                + "multi-label, class offset, strict tests, at most %d; median per call over %d rounds%n%n",
                OBJECTS, CONFIDENCE, OVERLAP, SuppressionSettings.DEFAULT_MAX_DETECTIONS, rounds);
        System.out.println("| tensor | contender | wall ms | thread CPU ms | Java bytes/call |");
        System.out.println("|---|---|---:|---:|---:|");
        StringBuilder ratios = new StringBuilder();
        for (Workload workload : workloads) {
            List<JvmBenchmark.Figures> figures = benchmark.time(contenders(workload), warmUp, rounds, warmUp, rounds);
            String tensor = workload.name + " " + workload.shape();
            for (JvmBenchmark.Figures f : figures) {
                f.printRow(tensor);
            }
            ratios.append(String.format(Locale.ROOT, "| %s | %.2f |%n", tensor,
                    figures.get(1).cpuMillis() / figures.get(0).cpuMillis()));
        }
        System.out.printf("%n#### Thread CPU time of plain Java over the Detector's, validation conventions%n%n");
        System.out.println("| tensor | plain Java |");
        System.out.println("|---|---:|");
        System.out.print(ratios);
    }

    private List<JvmBenchmark.Contender> contenders(Workload workload) {
        ByteBuffer tensor = workload.encoding.encode(workload.anchors);
        SuppressionSettings settings = SuppressionSettings.of(CONFIDENCE, OVERLAP).validationConventions();
        Detector detector = Detector.create(DetectorOptions.of(workload.format).suppression(settings));
        Detections results = detector.newResults();
        float[] javaRows = new float[settings.maxDetections() * 6];
        EncodedTensor encoding = workload.encoding;
        List<JvmBenchmark.Contender> contenders = List.of(
                new Timed("Detector", false, () -> detector.detect(tensor, results)),
                new Timed("plain Java", true, () -> java.postprocess(tensor, encoding.columns(),
                        encoding.objectness(), workload.anchors.length, CLASSES, encoding.inputSize(), CONFIDENCE,
                        OVERLAP, settings.maxDetections(), javaRows)));
        checkAgreement(workload, contenders, results, javaRows);
        return contenders;
    }

    /** The two give the same rows, bit for bit, or the benchmark stops. */
    private static void checkAgreement(Workload workload, List<JvmBenchmark.Contender> contenders,
            Detections results, float[] javaRows) {
        int count = contenders.get(0).call();
        int java = contenders.get(1).call();
        boolean same = java == count && count > 0;
        for (int k = 0; same && k < count; k++) {
            float[] row = {results.left(k), results.top(k), results.right(k), results.bottom(k), results.score(k),
                results.classIndex(k)};
            for (int v = 0; v < 6; v++) {
                same &= Float.floatToRawIntBits(row[v]) == Float.floatToRawIntBits(javaRows[k * 6 + v]);
            }
        }
        if (!same) {
            System.err.println(workload.name + ": the Detector's and plain Java's detections differ (" + count + ", "
                    + java + ")");
            System.exit(1);
        }
    }
}
