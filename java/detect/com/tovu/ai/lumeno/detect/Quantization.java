package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.util.Locale;

/**
 * The scale and zero point of a file's uint8 or int8 values, as the options named
 * {@code scaleOption} and {@code zeroPointOption} give them: both or neither (then
 * {@code scale} and {@code zeroPoint} are null). Whether they fit the file is known once it
 * is read.
 */
record Quantization(String scaleOption, Float scale, String zeroPointOption, Integer zeroPoint) {
    static Quantization of(String scaleOption, Float scale, String zeroPointOption, Integer zeroPoint)
            throws BadInputException {
        if ((scale == null) != (zeroPoint == null)) {
            throw new BadInputException(scale == null
                    ? zeroPointOption + " needs " + scaleOption + " too"
                    : scaleOption + " needs " + zeroPointOption + " too");
        }
        return new Quantization(scaleOption, scale, zeroPointOption, zeroPoint);
    }

    boolean isGiven() {
        return scale != null;
    }

    /**
     * Refuses a quantization that does not fit values of {@code type}: one given for float32,
     * none for uint8 or int8, or a zero point out of the type's range. {@code what} names the
     * kind of file in the plural, {@code source} the file.
     */
    void check(Element type, String what, String source) throws BadInputException {
        if (type == Element.FLOAT32) {
            if (isGiven()) {
                throw new BadInputException(scaleOption + " and " + zeroPointOption + " are for uint8 and int8 " + what
                        + "; " + source + " holds float32 values");
            }
            return;
        }
        String typeName = type.name().toLowerCase(Locale.ROOT);
        if (!isGiven()) {
            throw new BadInputException(source + " holds " + typeName + " values; give their " + scaleOption + " and "
                    + zeroPointOption);
        }
        if (zeroPoint < type.lowest || zeroPoint > type.highest) {
            throw new BadInputException(String.format(Locale.ROOT, "%s must be %d to %d for %s values, not %d",
                    zeroPointOption, type.lowest, type.highest, typeName, zeroPoint));
        }
    }
}
