package com.tovu.ai.lumeno.peer;

import com.tovu.ai.lumeno.od.Detections;
import com.tovu.ai.lumeno.od.Detector;
import com.tovu.ai.lumeno.od.DetectorOptions;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.SuppressionSettings;
import com.tovu.ai.lumeno.od.TfliteRunner;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Runs {@code postprocessInto} with an {@link OutputFormat} for every run of a manifest,
 * in one JVM, for the peer comparison (tests/peer/compare_with_peers.py). A manifest line
 * holds, separated by tabs:
 *
 * <pre>
 * tensor-file detections-file rows|columns|end-to-end anchors classes objectness|none
 *     float32|uint8|int8 scale zero-point input|pixels width height
 *     by-class|class-agnostic conf overlap conventions
 * </pre>
 *
 * <p>The conventions: {@code format}, postprocessInto with the format; through a
 * {@link Detector}, {@code validation}, the families' validation conventions (the
 * preset), {@code validation-single-label}, the same with the best class alone,
 * {@code end-to-end}, the strict tests, as an app keeps an end-to-end head's rows, and
 * {@code end-to-end-suppressed}, those suppressing end-to-end rows too.
 *
 * <p>The detections file receives the rows as raw float32 in native byte order, so that the
 * harness reads their bits as they are.
 */
public final class PeerDriver {
    private PeerDriver() {}

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            throw new IllegalArgumentException("usage: PeerDriver MANIFEST");
        }
        TfliteRunner runner = new TfliteRunner();
        for (String line : Files.readAllLines(Path.of(args[0]))) {
            run(runner, new ManifestLine(line));
        }
    }

    private static void run(TfliteRunner runner, ManifestLine fields) throws IOException {
        Path tensorFile = Path.of(fields.next());
        Path detectionsFile = Path.of(fields.next());
        OutputFormat format = format(fields);
        boolean classAgnostic = !fields.choice("by-class", "class-agnostic");
        String conf = fields.next();
        String overlap = fields.next();
        String conventions = fields.next();
        fields.end();

        ByteBuffer tensor = RawFiles.read(tensorFile);
        if (tensor.capacity() != format.tensorBytes()) {
            throw new IllegalArgumentException(tensorFile + " holds " + tensor.capacity() + " bytes; "
                    + format + " reads " + format.tensorBytes());
        }
        if (conventions.equals("format")) {
            OutputFormat grouped = classAgnostic ? format.classAgnostic() : format;
            RawFiles.write(detectionsFile, formatted(runner, tensor, grouped, Float.parseFloat(conf),
                    Float.parseFloat(overlap)));
        } else {
            SuppressionSettings settings = settings(conventions, Double.parseDouble(conf),
                    Double.parseDouble(overlap));
            RawFiles.write(detectionsFile, detected(tensor, format,
                    classAgnostic ? settings.classAgnostic() : settings));
        }
    }

    private static SuppressionSettings settings(String conventions, double conf, double overlap) {
        SuppressionSettings plain = SuppressionSettings.of(conf, overlap);
        switch (conventions) {
            case "validation":
                return plain.validationConventions();
            case "validation-single-label":
                return plain.classOffset(SuppressionSettings.FAMILY_CLASS_OFFSET).strictThresholds()
                        .bestClassOfProducts();
            case "end-to-end":
                return plain.strictThresholds();
            case "end-to-end-suppressed":
                return plain.strictThresholds().suppressEndToEnd();
            default:
                throw new IllegalArgumentException(conventions + "; format, validation, "
                        + "validation-single-label, end-to-end or end-to-end-suppressed expected");
        }
    }

    /** The detector's rows, as postprocessInto writes them. */
    private static ByteBuffer detected(ByteBuffer tensor, OutputFormat format, SuppressionSettings settings) {
        Detector detector = Detector.create(DetectorOptions.of(format).suppression(settings));
        Detections results = detector.newResults();
        int count = detector.detect(tensor, results);
        ByteBuffer rows = ByteBuffer.allocateDirect(count * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        for (int k = 0; k < count; k++) {
            rows.putFloat(results.left(k)).putFloat(results.top(k)).putFloat(results.right(k))
                    .putFloat(results.bottom(k)).putFloat(results.score(k)).putFloat(results.classIndex(k));
        }
        return rows.flip();
    }

    private static ByteBuffer formatted(TfliteRunner runner, ByteBuffer tensor, OutputFormat format, float conf,
            float overlap) {
        // The first call counts the detections, the second writes them all.
        int count = runner.postprocessInto(tensor, format, conf, overlap, ByteBuffer.allocateDirect(0));
        ByteBuffer detections = ByteBuffer.allocateDirect(count * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        int written = runner.postprocessInto(tensor, format, conf, overlap, detections);
        if (written != count) {
            throw new IllegalStateException(format + " gave " + count + " detections, then " + written);
        }
        return detections;
    }

    // The peers measure intersection over union, so the format asks for it.
    private static OutputFormat format(ManifestLine fields) {
        String layout = fields.next();
        int anchors = Integer.parseInt(fields.next());
        int classes = Integer.parseInt(fields.next());
        OutputFormat format;
        switch (layout) {
            case "rows":
                format = OutputFormat.rows(anchors, classes);
                break;
            case "columns":
                format = OutputFormat.columns(anchors, classes);
                break;
            case "end-to-end":
                format = OutputFormat.endToEnd(anchors, classes);
                break;
            default:
                throw new IllegalArgumentException(layout + "; rows, columns or end-to-end expected");
        }
        if (!fields.choice("objectness", "none") && !layout.equals("end-to-end")) {
            format = format.withoutObjectness();
        }
        String element = fields.next();
        float scale = Float.parseFloat(fields.next());
        int zeroPoint = Integer.parseInt(fields.next());
        switch (element) {
            case "float32":
                break;
            case "uint8":
                format = format.uint8(scale, zeroPoint);
                break;
            case "int8":
                format = format.int8(scale, zeroPoint);
                break;
            default:
                throw new IllegalArgumentException(element + "; float32, uint8 or int8 expected");
        }
        boolean inInputUnits = fields.choice("input", "pixels");
        int width = Integer.parseInt(fields.next());
        int height = Integer.parseInt(fields.next());
        // IoU, the default rule: what the peers compute.
        return inInputUnits ? format.inputSize(width, height) : format.inputSize(width, height).boxesInPixels();
    }
}
