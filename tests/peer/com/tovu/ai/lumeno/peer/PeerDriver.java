package com.tovu.ai.lumeno.peer;

import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.TfliteRunner;
import java.io.EOFException;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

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
            run(runner, new Fields(line));
        }
    }

    private static void run(TfliteRunner runner, Fields fields) throws IOException {
        Path tensorFile = Path.of(fields.next());
        Path detectionsFile = Path.of(fields.next());
        OutputFormat format = format(fields);
        float conf = Float.parseFloat(fields.next());
        float overlap = Float.parseFloat(fields.next());
        fields.end();

        ByteBuffer tensor = read(tensorFile);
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
        write(detectionsFile, detections);
    }

    // The peers measure intersection over union, so the format asks for it.
    private static OutputFormat format(Fields fields) {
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

    private static ByteBuffer read(Path file) throws IOException {
        try (FileChannel in = FileChannel.open(file)) {
            ByteBuffer buffer = ByteBuffer.allocateDirect(Math.toIntExact(in.size())).order(ByteOrder.nativeOrder());
            while (buffer.hasRemaining()) {
                if (in.read(buffer) < 0) {
                    throw new EOFException(file + " ended early");
                }
            }
            return buffer.flip();
        }
    }

    private static void write(Path file, ByteBuffer contents) throws IOException {
        try (FileChannel out = FileChannel.open(file, StandardOpenOption.CREATE,
                StandardOpenOption.TRUNCATE_EXISTING, StandardOpenOption.WRITE)) {
            while (contents.hasRemaining()) {
                out.write(contents);
            }
        }
    }

    /** A manifest line's fields, taken in order. */
    private static final class Fields {
        private final String line;
        private final String[] values;
        private int taken;

        Fields(String line) {
            this.line = line;
            this.values = line.split("\t");
        }

        String next() {
            if (taken == values.length) {
                throw new IllegalArgumentException("too few fields in: " + line);
            }
            return values[taken++];
        }

        /** True for {@code first}, false for {@code second}; anything else is refused. */
        boolean choice(String first, String second) {
            String value = next();
            if (!value.equals(first) && !value.equals(second)) {
                throw new IllegalArgumentException(value + "; " + first + " or " + second + " expected");
            }
            return value.equals(first);
        }

        void end() {
            if (taken != values.length) {
                throw new IllegalArgumentException("too many fields in: " + line);
            }
        }
    }
}
