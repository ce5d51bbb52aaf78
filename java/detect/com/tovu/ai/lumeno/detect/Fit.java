package com.tovu.ai.lumeno.detect;

import java.util.Locale;

/** How a photo was fitted into the network's square input. */
enum Fit {
    /** Scaled to fit whole, centred, the rest padded: what detectors of this kind are fed. */
    LETTERBOX,
    /** Scaled on each axis to fill the square. */
    STRETCH;

    String option() {
        return name().toLowerCase(Locale.ROOT);
    }

    static Fit of(String value) throws BadInputException {
        for (Fit fit : values()) {
            if (fit.option().equals(value)) {
                return fit;
            }
        }
        throw new BadInputException("--fit must be letterbox or stretch, not '" + value + "'");
    }
}
