package com.tovu.ai.lumeno.bench;

import com.tovu.ai.lumeno.od.DetectionDetails;
import com.tovu.ai.lumeno.od.Detections;
import com.tovu.ai.lumeno.od.Detector;
import com.tovu.ai.lumeno.od.DetectorOptions;
import com.tovu.ai.lumeno.od.FrameGeometry;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.PrototypeFormat;
import com.tovu.ai.lumeno.od.SuppressionSettings;
import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.AnchorExtras;
import com.tovu.ai.lumeno.tensors.EncodedPrototypes;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.PoseSegScene;
import com.tovu.ai.lumeno.tensors.PoseSegScenes;
import com.tovu.ai.lumeno.tensors.PoseSegShape;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.List;
import java.util.Locale;

/**
 * The Detector: its frame loop against postprocessInto with details, with and without the
 * mapping into a 1920 x 1080 frame (the mapping's share of the call, the Java bytes a call);
 * masks at the input size and on the frame for 5, 30 and 100 detections against what an app
 * would write given the library's boxes (plain Java and a straightforward native loop that
 * sum the whole grid, resize the whole map, then crop; a careful native loop that works
 * within each box), every contender's masks checked equal to the library's first; and the
 * masks of every prototype layout and type against float32 channel-first.
 */
final class FrameBenchmark {
    private static final float CONFIDENCE = 0.25f;
    private static final float OVERLAP = 0.45f;
    private static final int[] DETECTIONS = {5, 30, 100};
    private static final int PEOPLE = 30;
    // Frame loop calls timed together: one call is near the clock's resolution.
    private static final int BATCH = 50;
    private static final long SEED = 1;
    private static final FrameGeometry FRAME = FrameGeometry.letterbox(1920, 1080, 640, 640);
    private static final EncodedTensor FLOAT32 = EncodedTensor.rowsWithObjectness().asColumns().withoutObjectness();
    private static final float STEP = 1f / 127;

    private final JvmBenchmark benchmark;
    private final TfliteRunner runner;

    FrameBenchmark(JvmBenchmark benchmark, TfliteRunner runner) {
        this.benchmark = benchmark;
        this.runner = runner;
    }

    void run(double scale) {
        frameLoop(scale);
        planeMasks(scale);
        layouts(scale);
    }

    private static Detector detector(OutputFormat format, FrameGeometry geometry, PrototypeFormat prototypes,
            DetectorOptions.MaskSize size) {
        DetectorOptions options = DetectorOptions.of(format).suppression(SuppressionSettings.of(CONFIDENCE, OVERLAP)
                .maxDetections(100));
        options = geometry == null ? options : options.geometry(geometry);
        return Detector.create(prototypes == null ? options : options.prototypes(prototypes, size));
    }

    private static void header(String title) {
        System.out.printf(Locale.ROOT, "%n#### %s%n%n", title);
        System.out.println("| scene | contender | wall ms | thread CPU ms | Java bytes/call |");
        System.out.println("|---|---|---:|---:|---:|");
    }

    private static void print(String scene, List<JvmBenchmark.Figures> figures) {
        for (JvmBenchmark.Figures f : figures) {
            f.printRow(scene);
        }
    }

    /** A frame loop's network: its shape and how it writes its output. */
    private record Network(String name, PoseSegShape shape, EncodedTensor encoding) {}

    /**
     * 30 objects: the detector's frame loop with and without the mapping, against
     * postprocessInto, for pose (boxes and 17 keypoints mapped) and plain detection (boxes).
     */
    private void frameLoop(double scale) {
        int rounds = JvmBenchmark.rounds(200, scale);
        header(String.format(Locale.ROOT, "Frame loop, %d objects: pose (17 keypoints of 3 values) and detection "
                + "(80 classes); median per call over %d rounds of %d calls", PEOPLE, rounds, BATCH));
        PoseSegShape detection = new PoseSegShape(640, 80, AnchorExtras.NONE, 0);
        List<Network> networks = List.of(new Network("pose, float32", PoseSegShape.pose(), FLOAT32),
                new Network("pose, int8", PoseSegShape.pose(), FLOAT32.quantized(Element.INT8, STEP, 0)),
                new Network("detection, float32", detection, FLOAT32));
        StringBuilder ratios = new StringBuilder();
        for (Network network : networks) {
            PoseSegShape shape = network.shape;
            EncodedTensor encoding = network.encoding;
            PoseSegScene scene = PoseSegScenes.scene(SEED, PoseSegScenes.separatedObjects(SEED, PEOPLE, shape),
                    shape);
            OutputFormat format = SceneFormats.outputFormat(shape, encoding);
            ByteBuffer tensor = scene.tensor(encoding);
            ByteBuffer rows = ByteBuffer.allocateDirect(100 * TfliteRunner.DETECTION_BYTES).order(ByteOrder.nativeOrder());
            DetectionDetails details = DetectionDetails.of(100, format);
            Detector inInput = detector(format, null, null, null);
            Detector inFrame = detector(format, FRAME, null, null);
            Detections inputResults = inInput.newResults();
            Detections frameResults = inFrame.newResults();
            List<JvmBenchmark.Contender> contenders = List.of(
                    batch("postprocessInto, details",
                            () -> runner.postprocessInto(tensor, format, CONFIDENCE, OVERLAP, rows, details)),
                    batch("Detector, input pixels", () -> inInput.detect(tensor, inputResults)),
                    batch("Detector, mapped into 1920 x 1080", () -> inFrame.detect(tensor, frameResults)));
            int count = contenders.get(0).call() / BATCH;
            if (count != PEOPLE || contenders.get(1).call() != count * BATCH
                    || contenders.get(2).call() != count * BATCH) {
                System.err.println("frame loop: the calls disagree on the detections");
                System.exit(1);
            }
            String name = network.name;
            List<JvmBenchmark.Figures> figures = benchmark.time(contenders, rounds / 3, rounds, 0, 0).stream()
                    .map(f -> new JvmBenchmark.Figures(f.name(), f.wallMillis() / BATCH, f.cpuMillis() / BATCH,
                            f.bytesPerCall() / BATCH))
                    .toList();
            print(name, figures);
            double mapped = figures.get(2).cpuMillis();
            ratios.append(String.format(Locale.ROOT, "| %s | %.3f | %.1f%% | %.1f |%n", name,
                    figures.get(1).cpuMillis() / figures.get(0).cpuMillis(),
                    100 * (mapped - figures.get(1).cpuMillis()) / mapped, figures.get(2).bytesPerCall()));
        }
        System.out.printf("%n#### The frame loop: the detector over postprocessInto with details, the mapping's "
                + "share of the mapped call, Java bytes a mapped call%n%n");
        System.out.println("| scene | detector / postprocessInto | mapping share | Java bytes/call |");
        System.out.println("|---|---:|---:|---:|");
        System.out.print(ratios);
    }

    private static JvmBenchmark.Contender batch(String name, java.util.function.IntSupplier call) {
        return new FormatBenchmark.Timed(name, false, () -> {
            int total = 0;
            for (int i = 0; i < BATCH; i++) {
                total += call.getAsInt();
            }
            return total;
        });
    }

    /** One segmentation scene with everything its contenders need, allocated once. */
    private static final class Masks {
        final String name;
        final PoseSegShape shape;
        final ByteBuffer tensor;
        final ByteBuffer prototypes;
        final FrameGeometry geometry;
        final Detector withMasks;
        final Detector withoutMasks;
        final Detections masked;
        final Detections boxes;
        final int[] planeShape;
        final float gridXScale;
        final float gridYScale;
        final ByteBuffer coefficients;
        final ByteBuffer boxValues;
        final ByteBuffer plane;
        final ByteBuffer windows;
        final int values;

        Masks(PoseSegShape shape, int objects, FrameGeometry geometry) {
            PoseSegScene scene = PoseSegScenes.scene(SEED, PoseSegScenes.separatedObjects(SEED, objects, shape), shape);
            this.shape = shape;
            this.geometry = geometry;
            this.name = objects + " detections, " + (geometry == null ? "input 640 x 640" : "frame 1920 x 1080");
            OutputFormat format = SceneFormats.outputFormat(shape, FLOAT32);
            PrototypeFormat prototypeFormat = SceneFormats.prototypeFormat(shape, EncodedPrototypes.channelsFirst());
            this.tensor = scene.tensor(FLOAT32);
            this.prototypes = scene.prototypeTensor(EncodedPrototypes.channelsFirst());
            DetectorOptions.MaskSize size = geometry == null ? DetectorOptions.MaskSize.INPUT
                    : DetectorOptions.MaskSize.FRAME;
            this.withMasks = detector(format, geometry, prototypeFormat, size);
            this.withoutMasks = detector(format, geometry, null, null);
            this.masked = withMasks.newResults();
            this.boxes = withoutMasks.newResults();
            int grid = shape.prototypeSize();
            int width = geometry == null ? shape.inputSize() : geometry.uprightWidth();
            int height = geometry == null ? shape.inputSize() : geometry.uprightHeight();
            int[] rows = filled(geometry == null ? 0 : geometry.centreY(), grid, shape.inputSize());
            int[] columns = filled(geometry == null ? 0 : geometry.centreX(), grid, shape.inputSize());
            this.planeShape = new int[] {shape.prototypes(), grid, grid, width, height, geometry == null ? 0 : 1,
                rows[0], rows[1], columns[0], columns[1]};
            this.gridXScale = (float) grid / shape.inputSize();
            this.gridYScale = (float) grid / shape.inputSize();
            this.coefficients = ByteBuffer.allocateDirect(100 * shape.prototypes() * Float.BYTES)
                    .order(ByteOrder.nativeOrder());
            this.boxValues = ByteBuffer.allocateDirect(100 * 4 * Float.BYTES).order(ByteOrder.nativeOrder());
            this.plane = ByteBuffer.allocateDirect(width * height);
            this.windows = ByteBuffer.allocateDirect(100 * 4 * Integer.BYTES).order(ByteOrder.nativeOrder());
            this.values = FLOAT32.valuesPerAnchor(shape.classes(), shape.extras());
        }

        // The grid cells the letterbox filled along one axis, cut as the letterbox places the frame.
        private static int[] filled(double centre, int cells, int input) {
            double margin = centre * cells / input;
            return new int[] {(int) Math.rint(margin - 0.1), cells - (int) Math.rint(margin + 0.1)};
        }

        int library() {
            return withMasks.detect(tensor, prototypes, masked);
        }

        /** The library's boxes and anchors, without masks. */
        int detections() {
            return withoutMasks.detect(tensor, boxes);
        }

        /** The detections, then each one's coefficients and box, as an app would gather them. */
        int gathered() {
            int count = detections();
            FloatBuffer c = coefficients.asFloatBuffer();
            FloatBuffer b = boxValues.asFloatBuffer();
            int first = values - shape.prototypes();
            for (int i = 0; i < count; i++) {
                for (int k = 0; k < shape.prototypes(); k++) {
                    c.put(FLOAT32.read(tensor, shape.anchors(), values, boxes.anchor(i), first + k));
                }
                b.put(boxes.left(i)).put(boxes.top(i)).put(boxes.right(i)).put(boxes.bottom(i));
            }
            return count;
        }

        int straightforwardNative() {
            int count = gathered();
            NativeMasks.wholePlane(prototypes, planeShape, coefficients, boxValues, count, gridXScale, gridYScale,
                    plane);
            return count;
        }

        int carefulNative() {
            int count = gathered();
            NativeMasks.withinBoxes(prototypes, planeShape, coefficients, boxValues, count, gridXScale, gridYScale,
                    plane, windows);
            return count;
        }

        int plainJava() {
            int count = gathered();
            new JavaPlaneMasks(planeShape, gridXScale, gridYScale).write(prototypes, coefficients, boxValues, count,
                    plane);
            return count;
        }
    }

    private void planeMasks(double scale) {
        int rounds = JvmBenchmark.rounds(40, scale);
        int javaRounds = JvmBenchmark.rounds(5, scale);
        header(String.format(Locale.ROOT, "Masks at the input size and on a 1920 x 1080 frame, 80 classes, 32 "
                + "float32 prototypes of 160 x 160; median per call over %d rounds (plain Java %d)", rounds,
                javaRounds));
        StringBuilder ratios = new StringBuilder();
        PoseSegShape shape = PoseSegShape.segmentation(80);
        for (FrameGeometry geometry : new FrameGeometry[] {null, FRAME}) {
            for (int objects : DETECTIONS) {
                Masks masks = new Masks(shape, objects, geometry);
                checkAgreement(masks, objects);
                List<JvmBenchmark.Contender> contenders = List.of(
                        new FormatBenchmark.Timed("Detector, masks", false, masks::library),
                        new FormatBenchmark.Timed("Detector, no masks", false, masks::detections),
                        new FormatBenchmark.Timed("no masks + careful native, within boxes", false,
                                masks::carefulNative),
                        new FormatBenchmark.Timed("no masks + straightforward native, whole plane", false,
                                masks::straightforwardNative),
                        new FormatBenchmark.Timed("no masks + plain Java, whole plane", true, masks::plainJava));
                List<JvmBenchmark.Figures> figures = benchmark.time(contenders, Math.max(1, rounds / 4), rounds,
                        Math.max(1, javaRounds / 4), javaRounds);
                print(masks.name, figures);
                double library = figures.get(0).cpuMillis();
                ratios.append(String.format(Locale.ROOT, "| %s | %.2f | %.1f | %.1f |%n", masks.name,
                        figures.get(2).cpuMillis() / library, figures.get(3).cpuMillis() / library,
                        figures.get(4).cpuMillis() / library));
            }
        }
        System.out.printf("%n#### Masks: thread CPU time of each whole job over the Detector's with masks%n%n");
        System.out.println("| scene | careful native | straightforward native | plain Java |");
        System.out.println("|---|---:|---:|---:|");
        System.out.print(ratios);
    }

    /** Every contender's masks are the library's, pixel for pixel, and every object shows; or the benchmark stops. */
    private static void checkAgreement(Masks masks, int objects) {
        int count = masks.library();
        boolean same = count == objects && masks.gathered() == count;
        int width = masks.planeShape[3];
        int height = masks.planeShape[4];
        ByteBuffer one = ByteBuffer.allocateDirect(Float.BYTES * 4).order(ByteOrder.nativeOrder());
        for (int i = 0; i < count && same; i++) {
            ByteBuffer coefficients = masks.coefficients.duplicate().position(i * masks.shape.prototypes() * 4).slice()
                    .order(ByteOrder.nativeOrder());
            ByteBuffer box = masks.boxValues.duplicate().position(i * 16).slice().order(ByteOrder.nativeOrder());
            NativeMasks.wholePlane(masks.prototypes, masks.planeShape, coefficients, box, 1, masks.gridXScale,
                    masks.gridYScale, masks.plane);
            ByteBuffer java = ByteBuffer.allocateDirect(width * height);
            new JavaPlaneMasks(masks.planeShape, masks.gridXScale, masks.gridYScale).write(masks.prototypes,
                    coefficients, box, 1, java);
            ByteBuffer window = ByteBuffer.allocateDirect(width * height);
            NativeMasks.withinBoxes(masks.prototypes, masks.planeShape, coefficients, box, 1, masks.gridXScale,
                    masks.gridYScale, window, one);
            int inside = 0;
            Detections d = masks.masked;
            for (int y = 0; y < height && same; y++) {
                for (int x = 0; x < width && same; x++) {
                    boolean library = d.maskPixel(i, x, y);
                    inside += library ? 1 : 0;
                    int column = x - one.getInt(0);
                    int row = y - one.getInt(4);
                    boolean careful = column >= 0 && row >= 0 && column < one.getInt(8) && row < one.getInt(12)
                            && window.get(row * one.getInt(8) + column) != 0;
                    int at = y * width + x;
                    same = library == (masks.plane.get(at) != 0) && library == (java.get(at) != 0)
                            && library == careful;
                }
            }
            same = same && (inside > 0 || masks.geometry != null);
        }
        if (!same) {
            System.err.println(masks.name + ": the contenders' masks differ from the library's, or an object shows none");
            System.exit(1);
        }
    }

    /** Masks at the input size, 30 detections, in every prototype layout and type, against float32 channel-first. */
    private void layouts(double scale) {
        int rounds = JvmBenchmark.rounds(100, scale);
        header(String.format(Locale.ROOT, "Masks at the input size, 30 detections, by prototype layout and type; "
                + "median per call over %d rounds", rounds));
        PoseSegShape shape = PoseSegShape.segmentation(80);
        PoseSegScene scene = PoseSegScenes.scene(SEED, PoseSegScenes.separatedObjects(SEED, 30, shape), shape);
        List<EncodedPrototypes> encodings = List.of(EncodedPrototypes.channelsFirst(),
                EncodedPrototypes.channelsLastFloat32(),
                EncodedPrototypes.channelsFirst().quantized(Element.INT8, STEP, 0),
                EncodedPrototypes.channelsLastFloat32().quantized(Element.INT8, STEP, 0),
                EncodedPrototypes.channelsFirst().quantized(Element.UINT8, 2f / 255, 128),
                EncodedPrototypes.channelsLastFloat32().quantized(Element.UINT8, 2f / 255, 128));
        ByteBuffer tensor = scene.tensor(FLOAT32);
        OutputFormat format = SceneFormats.outputFormat(shape, FLOAT32);
        List<JvmBenchmark.Contender> contenders = new java.util.ArrayList<>();
        for (EncodedPrototypes encoding : encodings) {
            PrototypeFormat prototypeFormat = SceneFormats.prototypeFormat(shape, encoding);
            ByteBuffer prototypes = scene.prototypeTensor(encoding);
            Detector detector = detector(format, null, prototypeFormat, DetectorOptions.MaskSize.INPUT);
            Detections results = detector.newResults();
            contenders.add(new FormatBenchmark.Timed(prototypeFormat.toString(), false,
                    () -> detector.detect(tensor, prototypes, results)));
        }
        List<JvmBenchmark.Figures> figures = benchmark.time(contenders, rounds / 3, rounds, 0, 0);
        print("30 detections", figures);
        System.out.printf("%n#### Masks by prototype layout and type: thread CPU time over float32 channel-first%n%n");
        System.out.println("| prototypes | over float32 channel-first |");
        System.out.println("|---|---:|");
        for (JvmBenchmark.Figures f : figures) {
            System.out.printf(Locale.ROOT, "| %s | %.2f |%n", f.name(), f.cpuMillis() / figures.get(0).cpuMillis());
        }
    }
}
