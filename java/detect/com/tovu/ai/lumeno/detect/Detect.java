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
        Path picture = null;
        try {
            Options options = Options.parse(args);
            if (options.help()) {
                out.print(Options.USAGE);
                return 0;
            }
            // Every input and the output path are checked before the work.
            picture = options.picture();
            if (picture != null) {
                PictureFile.check(picture, options.tensorFile(), options.image());
            }
            Tensor tensor = options.tensorFile() == null
                    ? Tensor.of(BuiltInSample.tensor())
                    : NpyReader.read(options.tensorFile());
            String source = options.tensorFile() == null ? "the built-in sample" : options.tensorFile().toString();
            TensorFormat format = TensorFormat.of(tensor, options.tensor(), source);
            BufferedImage photo = options.image() == null ? null : Photo.read(options.image());
            if (options.tensorFile() == null) {
                err.printf(Locale.ROOT, "detect: no tensor file given; running the built-in sample (%s, %s)%n",
                        Counted.of(format.anchors(), "anchor"), Counted.of(format.classes(), "class", "classes"));
            }
            warnOfNonFiniteValues(tensor, format, err);
            NativePostprocess result = NativePostprocess.run(
                    tensor, format, options.confThreshold(), options.overlapThreshold());
            Placement placement = photo == null
                    ? null
                    : new Placement(options.fit(), options.inputSize(), photo.getWidth(), photo.getHeight());
            report(options, format, result, placement, out);
            hint(Hints.boxUnits(result.detections(), options.inputSize(), options.tensor().boxesInPixels()), err);
            if (result.detections().isEmpty()) {
                hintAtOtherLayout(tensor, options, source, format, err);
            }
            if (picture != null) {
                drawPicture(options, photo, result);
                // With JSON, standard output carries the document alone.
                (options.json() ? err : out).println("picture written to " + picture);
            }
            return 0;
        } catch (BadInputException e) {
            err.println("detect: " + e.getMessage());
            return BAD_INPUT;
        } catch (IOException e) {
            err.println("detect: cannot write the picture to " + picture + ": " + Reasons.of(e));
            return FAILURE;
        } catch (UnsatisfiedLinkError e) {
            err.println("detect: cannot use libnative-lib-lumeno (java.library.path "
                    + System.getProperty("java.library.path") + "): " + e.getMessage());
            return FAILURE;
        }
    }

    private static void drawPicture(Options options, BufferedImage photo, NativePostprocess result)
            throws IOException {
        BufferedImage canvas = DetectionPicture.canvas(options.inputSize(), photo, options.fit());
        DetectionPicture.draw(canvas, result.detections());
        PictureFile.write(canvas, options.picture());
    }

    private static void hintAtOtherLayout(Tensor tensor, Options options, String source, TensorFormat format,
            PrintStream err) throws BadInputException {
        TensorFormat other = TensorFormat.inOtherLayout(tensor, options.tensor(), source);
        if (other != null) {
            int found = NativePostprocess.run(tensor, other, options.confThreshold(), options.overlapThreshold())
                    .detections().size();
            hint(Hints.otherLayout(format, tensor.shape(), found), err);
        }
    }

    private static void hint(String hint, PrintStream err) {
        if (hint != null) {
            err.println(hint);
        }
    }

    private static void warnOfNonFiniteValues(Tensor tensor, TensorFormat format, PrintStream err) {
        int anchors = tensor.nonFiniteAnchors(format.layout());
        if (anchors > 0) {
            err.printf(Locale.ROOT, "detect: warning: %d of %s %s NaN or infinite values%n",
                    anchors, Counted.of(format.anchors(), "anchor"), anchors == 1 ? "holds" : "hold");
        }
    }

    private static void report(Options options, TensorFormat format, NativePostprocess result, Placement placement,
            PrintStream out) {
        if (options.json()) {
            out.print(DetectionJson.format(options, format, result, placement));
        } else {
            out.print(DetectionTable.format(result.detections(), placement));
            out.printf(Locale.ROOT, "%s; native call %.3f ms (median of %d warm calls)%n",
                    Counted.of(result.detections().size(), "detection"), result.medianMillis(), result.timedCalls());
        }
        // Keeps the order on a terminal when the next note goes to standard error.
        out.flush();
    }
}
