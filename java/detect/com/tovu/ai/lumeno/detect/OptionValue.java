package com.tovu.ai.lumeno.detect;

import java.util.Locale;

/** An enum whose constants are the words an option takes, such as --fit letterbox. */
interface OptionValue {
    /** The enum constant's name, which {@link Enum} provides. */
    String name();

    /** The word on the command line. */
    default String option() {
        return name().toLowerCase(Locale.ROOT);
    }
}
