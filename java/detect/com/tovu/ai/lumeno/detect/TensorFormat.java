package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.OutputLayout;
import java.util.Locale;

/**
 * A tensor read the way the options say: its anchors and classes, and the
 * library's {@link OutputFormat} for it. Every mismatch between the two is a
 * one-line message naming the tensor, found before any work.
 */
record TensorFormat(Layout layout, int anchors, int classes, OutputFormat outputFormat) {
    /** {@code source} names the tensor in messages: its file, or the built-in sample. */
    static TensorFormat of(Tensor tensor, Options.TensorOptions options, String source) throws BadInputException {
        Layout layout = options.layout();
        int boxValues = boxValues(options);
        int classes = values(tensor, layout) - boxValues;
        if (!isClassCount(classes)) {
            int otherClasses = values(tensor, layout.other()) - boxValues;
            String hint = isClassCount(otherClasses) ? "; did you mean --layout " + layout.other().option() + "?" : "";
            throw new BadInputException(String.format(Locale.ROOT, "%s: shape is %s; as %s that is %s of %s, %s%s",
                    source, tensor.shape(), layout.option(), Counted.of(anchors(tensor, layout), "anchor"),
                    Counted.of(values(tensor, layout), "value"), classCountFault(classes, options.objectness()), hint));
        }
        int anchors = anchors(tensor, layout);
        OutputFormat format = layout == Layout.ROWS
                ? OutputFormat.rows(anchors, classes)
                : OutputFormat.columns(anchors, classes);
        if (!options.objectness()) {
            format = format.withoutObjectness();
        }
        format = withElementType(format, tensor.type(), options, source);
        format = format.inputSize(options.inputSize().width(), options.inputSize().height());
        if (options.boxesInPixels()) {
            format = format.boxesInPixels();
        }
        // IoU, OutputFormat's default, unless asked otherwise.
        if (options.ownArea()) {
            format = format.ownAreaOverlap();
        }
        if (options.agnostic()) {
            format = format.classAgnostic();
        }
        return new TensorFormat(layout, anchors, classes, format);
    }

    /** The same tensor in the other layout, or null when its shape does not fit that one. */
    static TensorFormat inOtherLayout(Tensor tensor, Options.TensorOptions options, String source)
            throws BadInputException {
        Layout other = options.layout().other();
        return isClassCount(values(tensor, other) - boxValues(options))
                ? of(tensor, options.withLayout(other), source)
                : null;
    }

    private static int boxValues(Options.TensorOptions options) {
        return OutputLayout.BOX_VALUES + (options.objectness() ? 1 : 0);
    }

    private static int anchors(Tensor tensor, Layout layout) {
        return layout == Layout.ROWS ? tensor.outer() : tensor.inner();
    }

    private static int values(Tensor tensor, Layout layout) {
        return layout == Layout.ROWS ? tensor.inner() : tensor.outer();
    }

    private static boolean isClassCount(int classes) {
        return classes >= 1 && classes <= TfliteRunner.MAX_CLASSES;
    }

    private static String classCountFault(int classes, boolean objectness) {
        if (classes < 1) {
            return "too few for the " + OutputLayout.BOX_VALUES + " box values" + (objectness ? ", objectness" : "")
                    + " and a class score";
        }
        return "so " + classes + " classes, more than the " + TfliteRunner.MAX_CLASSES + " the library takes";
    }

    private static OutputFormat withElementType(OutputFormat format, Element type, Options.TensorOptions options,
            String source) throws BadInputException {
        if (type == Element.FLOAT32) {
            if (options.scale() != null) {
                throw new BadInputException("--scale and --zero-point are for uint8 and int8 tensors; " + source
                        + " holds float32 values");
            }
            return format;
        }
        String typeName = type.name().toLowerCase(Locale.ROOT);
        if (options.scale() == null) {
            throw new BadInputException(source + " holds " + typeName + " values; give their --scale and --zero-point");
        }
        int zeroPoint = options.zeroPoint();
        if (zeroPoint < type.lowest || zeroPoint > type.highest) {
            throw new BadInputException(String.format(Locale.ROOT, "--zero-point must be %d to %d for %s values, not %d",
                    type.lowest, type.highest, typeName, zeroPoint));
        }
        return type == Element.UINT8
                ? format.uint8(options.scale(), zeroPoint)
                : format.int8(options.scale(), zeroPoint);
    }
}
