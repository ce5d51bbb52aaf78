package com.tovu.ai.lumeno.peer;

import com.tovu.ai.lumeno.od.OutputFormat;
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
 * tensor-file detections-file rows|columns anchors classes objectness|none
 *     float32|uint8|int8 scale zero-point input|pixels width height
 *     by-class|class-agnostic conf overlap
 * </pre>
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
        float conf = Float.parseFloat(fields.next());
        float overlap = Float.parseFloat(fields.next());
        fields.end();

        ByteBuffer tensor = RawFiles.read(tensorFile);
        if (tensor.capacity() != format.tensorBytes()) {
            throw new IllegalArgumentException(tensorFile + " holds " + tensor.capacity() + " bytes; "
                    + format + " reads " + format.tensorBytes());
        }
        // The first call counts the detections, the second writes them all.
        int count = runner.postprocessInto(tensor, format, conf, overlap, ByteBuffer.allocateDirect(0));
        ByteBuffer detections = ByteBuffer.allocateDirect(count * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        int written = runner.postprocessInto(tensor, format, conf, overlap, detections);
        if (written != count) {
            throw new IllegalStateException(format + " gave " + count + " detections, then " + written);
        }
        RawFiles.write(detectionsFile, detections);
    }

    // The peers measure intersection over union, so the format asks for it.
    private static OutputFormat format(ManifestLine fields) {
        boolean rows = fields.choice("rows", "columns");
        int anchors = Integer.parseInt(fields.next());
        int classes = Integer.parseInt(fields.next());
        OutputFormat format = rows ? OutputFormat.rows(anchors, classes) : OutputFormat.columns(anchors, classes);
        if (!fields.choice("objectness", "none")) {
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
        format = inInputUnits ? format.inputSize(width, height) : format.boxesInPixels();
        return fields.choice("by-class", "class-agnostic") ? format : format.classAgnostic();
    }
}
