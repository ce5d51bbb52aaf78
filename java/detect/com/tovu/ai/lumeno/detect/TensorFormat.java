package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.OutputLayout;
import java.util.Locale;

/**
 * A tensor read the way the options say: its anchors and classes, the
 * library's {@link OutputFormat} for it, and how its boxes are suppressed
 * (the own-area rule or IoU, class-agnostic or by class). Every mismatch
 * between the two is a one-line message naming the tensor, found before any
 * work.
 */
record TensorFormat(Layout layout, int anchors, int classes, OutputFormat outputFormat, boolean ownArea,
        boolean agnostic) {
    /** {@code source} names the tensor in messages: its file, or the built-in sample. */
    static TensorFormat of(Tensor tensor, Options.TensorOptions options, String source) throws BadInputException {
        return of(tensor, options, source, TfliteRunner.MAX_CLASSES);
    }

    /** As above; an end-to-end head's classes are {@code endToEndClasses}. */
    static TensorFormat of(Tensor tensor, Options.TensorOptions options, String source, int endToEndClasses)
            throws BadInputException {
        Layout layout = options.layout();
        if (options.endToEnd()) {
            return endToEnd(tensor, options, source, endToEndClasses);
        }
        if (anchors(tensor, layout) == 0) {
            throw new BadInputException(String.format(Locale.ROOT, "%s: shape is %s; as %s that is 0 anchors; at least "
                    + "1 expected", source, tensor.shape(), layout.option()));
        }
        long valuesBeforeAndAfter = boxValues(options) + options.extraValues();
        long classes = values(tensor, layout) - valuesBeforeAndAfter;
        if (!isClassCount(classes)) {
            long otherClasses = values(tensor, layout.other()) - valuesBeforeAndAfter;
            boolean otherFits = isClassCount(otherClasses) && anchors(tensor, layout.other()) > 0;
            String hint = otherFits ? "; did you mean --layout " + layout.other().option() + "?" : "";
            throw new BadInputException(String.format(Locale.ROOT, "%s: shape is %s; as %s that is %s of %s, %s%s",
                    source, tensor.shape(), layout.option(), Counted.of(anchors(tensor, layout), "anchor"),
                    Counted.of(values(tensor, layout), "value"), classCountFault(classes, options), hint));
        }
        int anchors = anchors(tensor, layout);
        OutputFormat format = layout == Layout.ROWS
                ? OutputFormat.rows(anchors, (int) classes)
                : OutputFormat.columns(anchors, (int) classes);
        if (!options.objectness()) {
            format = format.withoutObjectness();
        }
        return described(layout, anchors, (int) classes, format, tensor, options, source);
    }

    private static TensorFormat endToEnd(Tensor tensor, Options.TensorOptions options, String source, int classes)
            throws BadInputException {
        long values = OutputFormat.endToEnd(1, 1).tensorBytes() / Float.BYTES + options.extraValues();
        if (values(tensor, Layout.ROWS) != values) {
            throw new BadInputException(String.format(Locale.ROOT, "%s: shape is %s; end-to-end rows of %d values "
                    + "expected", source, tensor.shape(), values));
        }
        int rows = anchors(tensor, Layout.ROWS);
        return described(Layout.ROWS, rows, classes, OutputFormat.endToEnd(rows, classes), tensor, options, source);
    }

    // The extras, the element type, the input and the units.
    private static TensorFormat described(Layout layout, int anchors, int classes, OutputFormat format, Tensor tensor,
            Options.TensorOptions options, String source) throws BadInputException {
        if (options.keypoints() != null) {
            format = format.keypoints(options.keypoints().count(), options.keypoints().valuesEach());
        }
        if (options.maskCoefficients() > 0) {
            format = format.maskCoefficients(options.maskCoefficients());
        }
        format = withElementType(format, tensor.type(), options.quantization(), source);
        format = format.inputSize(options.inputSize().width(), options.inputSize().height());
        if (options.boxesInPixels()) {
            format = format.boxesInPixels();
        }
        return new TensorFormat(layout, anchors, classes, format, options.ownArea(), options.agnostic());
    }

    /** The same tensor in the other layout, or null when its shape does not fit that one. */
    static TensorFormat inOtherLayout(Tensor tensor, Options.TensorOptions options, String source)
            throws BadInputException {
        Layout other = options.layout().other();
        return isClassCount(values(tensor, other) - boxValues(options) - options.extraValues())
                ? of(tensor, options.withLayout(other), source)
                : null;
    }

    private static int boxValues(Options.TensorOptions options) {
        return OutputLayout.BOX_VALUES + (options.objectness() ? 1 : 0);
    }

    private static int anchors(Tensor tensor, Layout layout) {
        return layout == Layout.ROWS ? tensor.outer() : tensor.inner();
    }

    /** The values of each anchor, in this layout. */
    static int values(Tensor tensor, Layout layout) {
        return layout == Layout.ROWS ? tensor.inner() : tensor.outer();
    }

    private static boolean isClassCount(long classes) {
        return classes >= 1 && classes <= TfliteRunner.MAX_CLASSES;
    }

    private static String classCountFault(long classes, Options.TensorOptions options) {
        if (classes < 1) {
            StringBuilder parts = new StringBuilder(OutputLayout.BOX_VALUES + " box values");
            if (options.objectness()) {
                parts.append(", objectness");
            }
            if (options.keypoints() != null) {
                // Two or three values each: never one.
                parts.append(", ").append((long) options.keypoints().count() * options.keypoints().valuesEach())
                        .append(" keypoint values");
            }
            if (options.maskCoefficients() > 0) {
                parts.append(", ").append(Counted.of(options.maskCoefficients(), "mask coefficient"));
            }
            return "too few for the " + parts + " and a class score";
        }
        return "so " + classes + " classes, more than the " + TfliteRunner.MAX_CLASSES + " the library takes";
    }

    private static OutputFormat withElementType(OutputFormat format, Element type, Quantization quantization,
            String source) throws BadInputException {
        quantization.check(type, "tensors", source);
        return switch (type) {
            case FLOAT32 -> format;
            case UINT8 -> format.uint8(quantization.scale(), quantization.zeroPoint());
            case INT8 -> format.int8(quantization.scale(), quantization.zeroPoint());
        };
    }
}
