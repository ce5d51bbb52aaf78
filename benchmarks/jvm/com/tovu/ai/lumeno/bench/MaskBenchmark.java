package com.tovu.ai.lumeno.bench;

import com.tovu.ai.lumeno.od.DetectionDetails;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.PrototypeFormat;
import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.EncodedPrototypes;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.PoseSegScene;
import com.tovu.ai.lumeno.tensors.PoseSegScenes;
import com.tovu.ai.lumeno.tensors.PoseSegShape;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.List;
import java.util.Locale;

/**
 * The masks of segmentation outputs (80 classes, 32 prototypes of 160 x 160 at 640 input)
 * through postprocessInto with DetectionDetails, against the same job done as an app would
 * do it: the library's detections and anchors (postprocessInto with details but no
 * prototypes), then the masks by a straightforward loop, native (NativeMasks) or plain Java
 * (JavaMasks), that works out every cell of the grid before the crop. All three give the same
 * bytes, checked before timing, or the benchmark stops. Then the keypoints of pose outputs:
 * postprocessInto with details against the same call without. Prints Markdown tables and the
 * ratios of thread CPU medians.
 */
final class MaskBenchmark {
    private static final float CONFIDENCE = 0.25f;
    private static final float OVERLAP = 0.45f;
    private static final int CLASSES = 80;
    private static final int[] DETECTIONS = {5, 30, 100};
    private static final int PEOPLE = 30;
    private static final int CAPACITY = 100;
    private static final long SEED = 1;
    private static final EncodedTensor FLOAT32 = EncodedTensor.rowsWithObjectness().asColumns().withoutObjectness();
    private static final float STEP = 1f / 127;

    private final JvmBenchmark benchmark;
    private final TfliteRunner runner;

    /** A way a segmentation network writes its two outputs. */
    private record Encoding(String name, EncodedTensor tensor, EncodedPrototypes prototypes) {}

    /** Exports as they come: float32 channel-first from PyTorch or ONNX, int8 channel-last from TFLite. */
    private static final List<Encoding> ENCODINGS = List.of(
            new Encoding("float32, channel-first", FLOAT32, EncodedPrototypes.channelsFirst()),
            new Encoding("int8, channel-last", FLOAT32.quantized(Element.INT8, STEP, 0),
                    EncodedPrototypes.channelsLastFloat32().quantized(Element.INT8, STEP, 0)));

    /** One scene in one encoding, with everything its calls need, allocated once. */
    private static final class Workload {
        final String name;
        final PoseSegShape shape;
        final Encoding encoding;
        final OutputFormat format;
        final ByteBuffer tensor;
        final ByteBuffer prototypes;
        final ByteBuffer detections = ByteBuffer.allocateDirect(CAPACITY * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        final DetectionDetails masks;
        final DetectionDetails anchorsOnly;
        final ByteBuffer ownMasks;
        final JavaMasks javaMasks;

        Workload(PoseSegShape shape, int objects, Encoding encoding) {
            PoseSegScene scene = PoseSegScenes.scene(SEED, PoseSegScenes.separatedObjects(SEED, objects, shape), shape);
            this.name = objects + " detections, " + encoding.name;
            this.shape = shape;
            this.encoding = encoding;
            this.format = SceneFormats.outputFormat(shape, encoding.tensor);
            PrototypeFormat prototypeFormat = SceneFormats.prototypeFormat(shape, encoding.prototypes);
            this.tensor = scene.tensor(encoding.tensor);
            this.prototypes = scene.prototypeTensor(encoding.prototypes);
            this.masks = DetectionDetails.of(CAPACITY, format, prototypeFormat);
            this.anchorsOnly = DetectionDetails.of(CAPACITY, format);
            this.ownMasks = ByteBuffer.allocateDirect(CAPACITY * prototypeFormat.maskBytes());
            int values = encoding.tensor.valuesPerAnchor(shape.classes(), shape.extras());
            this.javaMasks = new JavaMasks(new JavaMasks.Inputs(encoding.tensor, shape.anchors(), values,
                    values - shape.prototypes(), encoding.prototypes, shape.prototypes(), shape.prototypeSize(),
                    shape.prototypeSize(), shape.inputSize(), shape.inputSize()));
        }

        int library(TfliteRunner runner) {
            return runner.postprocessInto(tensor, prototypes, format, CONFIDENCE, OVERLAP, detections, masks);
        }

        int detectionsOnly(TfliteRunner runner) {
            return runner.postprocessInto(tensor, format, CONFIDENCE, OVERLAP, detections, anchorsOnly);
        }

        int straightforwardNative(TfliteRunner runner) {
            int count = detectionsOnly(runner);
            EncodedTensor t = encoding.tensor;
            EncodedPrototypes p = encoding.prototypes;
            int values = t.valuesPerAnchor(shape.classes(), shape.extras());
            int size = shape.prototypeSize();
            NativeMasks.straightforward(tensor, shape.anchors(), values, values - shape.prototypes(), t.columns(),
                    t.element().bytes(), t.element().signed(), t.scale(), t.zeroPoint(), prototypes,
                    shape.prototypes(), size, size, p.channelsLast(), p.element().bytes(), p.element().signed(),
                    p.scale(), p.zeroPoint(), shape.inputSize(), shape.inputSize(), detections,
                    anchorsOnly.anchors(), Math.min(count, CAPACITY), ownMasks);
            return count;
        }

        int plainJava(TfliteRunner runner) {
            int count = detectionsOnly(runner);
            javaMasks.write(tensor, prototypes, detections, anchorsOnly.anchors(), Math.min(count, CAPACITY),
                    ownMasks);
            return count;
        }
    }

    MaskBenchmark(JvmBenchmark benchmark, TfliteRunner runner) {
        this.benchmark = benchmark;
        this.runner = runner;
    }

    void run(double scale) {
        masks(scale);
        keypoints(scale);
    }

    private void masks(double scale) {
        int rounds = JvmBenchmark.rounds(60, scale);
        int javaRounds = JvmBenchmark.rounds(15, scale);
        System.out.printf(Locale.ROOT, "%n#### Masks, 80 classes, 32 prototypes of 160 x 160, confidence %.2f, "
                + "overlap %.2f; median per call over %d rounds (plain Java %d)%n%n", CONFIDENCE, OVERLAP, rounds,
                javaRounds);
        System.out.println("| scene | contender | wall ms | thread CPU ms | Java bytes/call |");
        System.out.println("|---|---|---:|---:|---:|");
        StringBuilder ratios = new StringBuilder();
        PoseSegShape shape = PoseSegShape.segmentation(CLASSES);
        for (int objects : DETECTIONS) {
            for (Encoding encoding : ENCODINGS) {
                Workload workload = new Workload(shape, objects, encoding);
                List<JvmBenchmark.Contender> contenders = List.of(
                        new FormatBenchmark.Timed("postprocessInto, masks", false, () -> workload.library(runner)),
                        new FormatBenchmark.Timed("postprocessInto, no masks", false,
                                () -> workload.detectionsOnly(runner)),
                        new FormatBenchmark.Timed("no masks + straightforward native masks", false,
                                () -> workload.straightforwardNative(runner)),
                        new FormatBenchmark.Timed("no masks + plain Java masks", true,
                                () -> workload.plainJava(runner)));
                checkAgreement(workload, objects);
                List<JvmBenchmark.Figures> figures = benchmark.time(contenders, rounds / 3, rounds, javaRounds / 3,
                        javaRounds);
                for (JvmBenchmark.Figures f : figures) {
                    f.printRow(workload.name);
                }
                ratios.append(ratioRow(workload.name, figures));
            }
        }
        System.out.printf("%n#### Thread CPU time over postprocessInto's with masks: the whole job, and the masks "
                + "alone (each time less that of postprocessInto without masks)%n%n");
        System.out.println("| scene | straightforward native | plain Java | masks alone: straightforward native "
                + "| masks alone: plain Java |");
        System.out.println("|---|---:|---:|---:|---:|");
        System.out.print(ratios);
    }

    private static String ratioRow(String scene, List<JvmBenchmark.Figures> figures) {
        double library = figures.get(0).cpuMillis();
        double detections = figures.get(1).cpuMillis();
        double nativeLoop = figures.get(2).cpuMillis();
        double java = figures.get(3).cpuMillis();
        double libraryMasks = library - detections;
        return String.format(Locale.ROOT, "| %s | %.2f | %.2f | %s | %s |%n", scene, nativeLoop / library,
                java / library, alone(nativeLoop - detections, libraryMasks), alone(java - detections, libraryMasks));
    }

    // A ratio of differences of medians means nothing when the library's share is lost in the noise.
    private static String alone(double contender, double library) {
        return library > 0 ? String.format(Locale.ROOT, "%.1f", contender / library) : "n/a";
    }

    /** The three give the same masks, byte for byte, and every object shows; or the benchmark stops. */
    private void checkAgreement(Workload workload, int objects) {
        int count = workload.library(runner);
        int cells = workload.shape.prototypeSize() * workload.shape.prototypeSize();
        boolean same = count == objects;
        for (int contender = 0; contender < 2 && same; contender++) {
            fill(workload.ownMasks, (byte) 0x55);
            int own = contender == 0 ? workload.straightforwardNative(runner) : workload.plainJava(runner);
            same = own == count && sameBytes(workload.masks.masks(), workload.ownMasks, count * cells);
        }
        for (int i = 0; i < count && same; i++) {
            same = workload.masks.anchor(i) == workload.anchorsOnly.anchor(i) && anyInside(workload.masks.masks(),
                    i * cells, cells);
        }
        if (!same) {
            System.err.println(workload.name + ": the contenders' masks differ, or an object shows none (" + count
                    + " detections of " + objects + ")");
            System.exit(1);
        }
    }

    private void keypoints(double scale) {
        int rounds = JvmBenchmark.rounds(300, scale);
        System.out.printf(Locale.ROOT, "%n#### Keypoints, %d people, 17 keypoints of 3 values; median per call over "
                + "%d rounds%n%n", PEOPLE, rounds);
        System.out.println("| scene | contender | wall ms | thread CPU ms | Java bytes/call |");
        System.out.println("|---|---|---:|---:|---:|");
        PoseSegShape shape = PoseSegShape.pose();
        PoseSegScene scene = PoseSegScenes.scene(SEED, PoseSegScenes.separatedObjects(SEED, PEOPLE, shape), shape);
        StringBuilder ratios = new StringBuilder();
        for (Encoding encoding : ENCODINGS) {
            OutputFormat format = SceneFormats.outputFormat(shape, encoding.tensor);
            ByteBuffer tensor = scene.tensor(encoding.tensor);
            ByteBuffer detections = ByteBuffer.allocateDirect(CAPACITY * TfliteRunner.DETECTION_BYTES)
                    .order(ByteOrder.nativeOrder());
            ByteBuffer plainDetections = ByteBuffer.allocateDirect(CAPACITY * TfliteRunner.DETECTION_BYTES)
                    .order(ByteOrder.nativeOrder());
            DetectionDetails details = DetectionDetails.of(CAPACITY, format);
            List<JvmBenchmark.Contender> contenders = List.of(
                    new FormatBenchmark.Timed("postprocessInto", false,
                            () -> runner.postprocessInto(tensor, format, CONFIDENCE, OVERLAP, plainDetections)),
                    new FormatBenchmark.Timed("postprocessInto, keypoints", false,
                            () -> runner.postprocessInto(tensor, format, CONFIDENCE, OVERLAP, detections, details)));
            int count = contenders.get(0).call();
            if (count != PEOPLE || contenders.get(1).call() != count || !JvmBenchmark.sameBits(
                    JvmBenchmark.rows(plainDetections, count), JvmBenchmark.rows(detections, count))) {
                System.err.println("pose " + encoding.name + ": the calls with and without details differ");
                System.exit(1);
            }
            String name = "pose, " + encoding.tensor.element().name().toLowerCase(Locale.ROOT);
            List<JvmBenchmark.Figures> figures = benchmark.time(contenders, rounds / 3, rounds, 0, 0);
            for (JvmBenchmark.Figures f : figures) {
                f.printRow(name);
            }
            ratios.append(String.format(Locale.ROOT, "| %s | %.3f |%n", name,
                    figures.get(1).cpuMillis() / figures.get(0).cpuMillis()));
        }
        System.out.printf("%n#### Thread CPU time with keypoints over without%n%n");
        System.out.println("| scene | with / without |");
        System.out.println("|---|---:|");
        System.out.print(ratios);
    }

    private static void fill(ByteBuffer buffer, byte value) {
        for (int i = 0; i < buffer.capacity(); i++) {
            buffer.put(i, value);
        }
    }

    private static boolean sameBytes(ByteBuffer a, ByteBuffer b, int bytes) {
        return a.duplicate().clear().limit(bytes).equals(b.duplicate().clear().limit(bytes));
    }

    private static boolean anyInside(ByteBuffer masks, int first, int cells) {
        for (int cell = first; cell < first + cells; cell++) {
            if (masks.get(cell) != 0) {
                return true;
            }
        }
        return false;
    }
}
