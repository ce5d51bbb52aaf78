package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.PrototypeFormat;
import java.nio.ByteBuffer;
import java.util.List;
import java.util.Locale;

/**
 * A segmentation network's prototypes, read and checked against the options before any
 * work: the library's {@link PrototypeFormat} for them and their values in a direct buffer.
 */
record Prototypes(PrototypeFormat format, PrototypeLayout layout, ByteBuffer direct) {
    static Prototypes read(Options.MaskOptions options, int coefficients) throws BadInputException {
        NpyReader.Array array = NpyReader.readPrototypes(options.file());
        String source = options.file().toString();
        List<Long> shape = array.shape();
        PrototypeLayout layout = layout(options.layout(), shape, coefficients, source, array.described());
        int height = (int) (long) shape.get(layout == PrototypeLayout.CHANNELS_FIRST ? 2 : 1);
        int width = (int) (long) shape.get(layout == PrototypeLayout.CHANNELS_FIRST ? 3 : 2);
        PrototypeFormat format = layout == PrototypeLayout.CHANNELS_FIRST
                ? PrototypeFormat.channelsFirst(coefficients, height, width)
                : PrototypeFormat.channelsLast(coefficients, height, width);
        Quantization quantization = options.quantization();
        quantization.check(array.type(), "prototypes", source);
        format = switch (array.type()) {
            case FLOAT32 -> format;
            case UINT8 -> format.uint8(quantization.scale(), quantization.zeroPoint());
            case INT8 -> format.int8(quantization.scale(), quantization.zeroPoint());
        };
        return new Prototypes(format, layout, Tensor.direct(array.type(), array.data()));
    }

    // The given layout when its prototype count is the coefficients'; else the one layout whose is.
    private static PrototypeLayout layout(PrototypeLayout given, List<Long> shape, int coefficients, String source,
            String described) throws BadInputException {
        long first = shape.get(1);
        long last = shape.get(3);
        String prefix = String.format(Locale.ROOT, "%s: shape is %s; --mask-coefficients is %d, but ", source,
                described, coefficients);
        if (given != null) {
            long count = given == PrototypeLayout.CHANNELS_FIRST ? first : last;
            if (count != coefficients) {
                throw new BadInputException(prefix + given.adjective() + " that is "
                        + Counted.of((int) count, "prototype"));
            }
            return given;
        }
        if (first == coefficients && last == coefficients) {
            throw new BadInputException(String.format(Locale.ROOT, "%s: shape is %s; channel-first and channel-last "
                    + "both hold %s; give --prototypes channels-first or channels-last", source, described,
                    Counted.of(coefficients, "prototype")));
        }
        if (first != coefficients && last != coefficients) {
            throw new BadInputException(prefix + "channel-first that is " + Counted.of((int) first, "prototype")
                    + " and channel-last " + last);
        }
        return first == coefficients ? PrototypeLayout.CHANNELS_FIRST : PrototypeLayout.CHANNELS_LAST;
    }
}
