package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.tensors.BuiltInSample;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.Locale;

/** The detect command: a detector's raw output through the library, shown as a table, JSON or a picture. */
public final class Detect {
    static final int BAD_INPUT = 2;
    static final int FAILURE = 1;

    private Detect() {}

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        System.exit(run(args, System.out, System.err));
    }

    static int run(String[] args, PrintStream out, PrintStream err) {
        try {
            Options options = Options.parse(args);
            if (options.help()) {
                out.print(Options.USAGE);
                return 0;
            }
            float[][][] tensor = options.tensorFile() == null
                    ? BuiltInSample.tensor()
                    : NpyReader.read(options.tensorFile());
            // Read before the native call, so that a bad image stops the run early.
            BufferedImage background = options.image() == null ? null : DetectionPicture.read(options.image());
            NativePostprocess result = NativePostprocess.run(
                    tensor, options.inputSize(), options.confThreshold(), options.overlapThreshold());
            report(options, result, out);
            Path picture = options.picture();
            if (picture != null) {
                BufferedImage canvas = DetectionPicture.canvas(options.inputSize(), background);
                DetectionPicture.draw(canvas, result.detections());
                DetectionPicture.write(canvas, picture);
                // With JSON, standard output carries the document alone.
                (options.json() ? err : out).println("picture written to " + picture);
            }
            return 0;
        } catch (BadInputException e) {
            err.println("detect: " + e.getMessage());
            return BAD_INPUT;
        } catch (IOException e) {
            err.println("detect: cannot write the picture: " + e);
            return FAILURE;
        } catch (UnsatisfiedLinkError e) {
            err.println("detect: cannot use libnative-lib-lumeno (java.library.path "
                    + System.getProperty("java.library.path") + "): " + e.getMessage());
            return FAILURE;
        }
    }

    private static void report(Options options, NativePostprocess result, PrintStream out) {
        if (options.json()) {
            out.print(DetectionJson.format(options, result.detections(), result.millis()));
        } else {
            out.print(DetectionTable.format(result.detections()));
            out.printf(Locale.ROOT, "%d detections; native postprocess call %.3f ms%n",
                    result.detections().size(), result.millis());
        }
        // Keeps the order on a terminal when the next note goes to standard error.
        out.flush();
    }
}
