package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.TfliteRunner;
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
        if (PrepareOptions.wanted(args)) {
            return Prepare.run(args, out, err);
        }
        Path picture = null;
        try {
            Options options = Options.parse(args);
            if (options.help()) {
                out.print(Options.USAGE);
                return 0;
            }
            picture = options.picture();
            Inputs inputs = Inputs.read(options);
            if (options.tensorFile() == null) {
                err.printf(Locale.ROOT, "detect: no tensor file given; running the built-in sample (%s, %s)%n",
                        Counted.of(inputs.format.anchors(), "anchor"),
                        Counted.of(inputs.format.classes(), "class", "classes"));
            }
            warnOfNonFiniteValues(inputs, err);
            NativePostprocess result = NativePostprocess.run(inputs.tensor, inputs.format, inputs.prototypes,
                    NativePostprocess.Settings.of(options, inputs.placement));
            report(options, inputs, result, out);
            // Misread values make the boxes meaningless too: one hint, the one at the cause.
            String scores = Hints.classScores(result.detections(), inputs.format,
                    TensorFormat.values(inputs.tensor, inputs.format.layout()), options.tensor().extraValues() > 0,
                    TensorFormat.inOtherLayout(inputs.tensor, options.tensor(), inputs.source) != null,
                    inputs.tensor.shape());
            hint(scores != null ? scores
                    : Hints.boxUnits(result.detections(), options.inputSize(), options.tensor().boxesInPixels()), err);
            if (result.detections().isEmpty()) {
                hintAtOtherLayout(options, inputs, err);
            }
            if (picture != null) {
                drawPicture(options, inputs, result);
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

    /**
     * Everything the options name, read and checked against each other before
     * any work; {@code source} names the tensor in messages, {@code photo} is
     * null without --image, and {@code placement} with it; {@code prototypes}
     * is null without --masks.
     */
    private record Inputs(Tensor tensor, String source, TensorFormat format, Prototypes prototypes, ClassNames names,
            BufferedImage photo, Placement placement) {
        static Inputs read(Options options) throws BadInputException {
            Path masks = options.masks() == null ? null : options.masks().file();
            if (options.picture() != null) {
                PictureFile.check(options.picture(), options.tensorFile(), options.image(), options.names(), masks);
            }
            Tensor tensor = options.tensorFile() == null
                    ? Tensor.of(BuiltInSample.tensor())
                    : NpyReader.read(options.tensorFile());
            String source = options.tensorFile() == null ? "the built-in sample" : options.tensorFile().toString();
            // An end-to-end head's classes are those named, when names are given.
            ClassNames endToEndNames = options.tensor().endToEnd() && options.names() != null
                    ? ClassNames.read(options.names(), 1) : null;
            TensorFormat format = TensorFormat.of(tensor, options.tensor(), source,
                    endToEndNames != null ? endToEndNames.names().size() : TfliteRunner.MAX_CLASSES);
            Prototypes prototypes = masks == null
                    ? null
                    : Prototypes.read(options.masks(), options.tensor().maskCoefficients());
            ClassNames names = endToEndNames != null ? endToEndNames
                    : options.names() == null ? ClassNames.NUMBERED
                    : ClassNames.read(options.names(), format.classes());
            BufferedImage photo = options.image() == null ? null : Photo.read(options.image());
            Placement placement = photo == null
                    ? null
                    : new Placement(options.fit(), options.inputSize(), photo.getWidth(), photo.getHeight(),
                            options.frame().rotation());
            return new Inputs(tensor, source, format, prototypes, names, photo, placement);
        }
    }

    private static void drawPicture(Options options, Inputs inputs, NativePostprocess result) throws IOException {
        BufferedImage canvas = DetectionPicture.canvas(options.inputSize(), inputs.photo, inputs.placement);
        DetectionPicture.draw(canvas, result.detections(), result.extras(), inputs.names);
        PictureFile.write(canvas, options.picture());
    }

    private static void hintAtOtherLayout(Options options, Inputs inputs, PrintStream err) throws BadInputException {
        TensorFormat other = TensorFormat.inOtherLayout(inputs.tensor, options.tensor(), inputs.source);
        if (other != null) {
            int found = NativePostprocess.run(inputs.tensor, other, null, NativePostprocess.Settings.of(options, null))
                    .detections().size();
            hint(Hints.otherLayout(inputs.format, inputs.tensor.shape(), found), err);
        }
    }

    private static void hint(String hint, PrintStream err) {
        if (hint != null) {
            err.println(hint);
        }
    }

    private static void warnOfNonFiniteValues(Inputs inputs, PrintStream err) {
        int anchors = inputs.tensor.nonFiniteAnchors(inputs.format.layout());
        if (anchors > 0) {
            err.printf(Locale.ROOT, "detect: warning: %d of %s %s NaN or infinite values%n",
                    anchors, Counted.of(inputs.format.anchors(), "anchor"), anchors == 1 ? "holds" : "hold");
        }
    }

    private static void report(Options options, Inputs inputs, NativePostprocess result, PrintStream out) {
        if (options.json()) {
            out.print(DetectionJson.format(options, inputs.format, inputs.prototypes, result, inputs.placement,
                    inputs.names));
        } else {
            out.print(DetectionTable.format(result.detections(), result.photo(), inputs.placement, inputs.names));
            out.printf(Locale.ROOT, "%s; native call %.3f ms (median of %d warm calls)%n",
                    Counted.of(result.detections().size(), "detection"), result.medianMillis(), result.timedCalls());
        }
        // Keeps the order on a terminal when the next note goes to standard error.
        out.flush();
    }
}
