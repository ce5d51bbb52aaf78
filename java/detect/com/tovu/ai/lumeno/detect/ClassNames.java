package com.tovu.ai.lumeno.detect;

import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** What the classes are called: the names of --names, or "class N" without them. */
record ClassNames(List<String> names) {
    static final ClassNames NUMBERED = new ClassNames(List.of());

    /** One name a line, UTF-8, at least {@code classes} of them; blank lines only at the end. */
    static ClassNames read(Path file, int classes) throws BadInputException {
        String text;
        try {
            text = StandardCharsets.UTF_8.newDecoder().decode(ByteBuffer.wrap(InputFiles.read(file, "name lists")))
                    .toString();
        } catch (CharacterCodingException e) {
            throw new BadInputException("--names " + file + ": not UTF-8 text");
        }
        // Some editors start a file with a byte order mark; it is no part of the first name.
        List<String> names = new ArrayList<>(text.replaceFirst("^\uFEFF", "").lines().map(String::strip).toList());
        while (!names.isEmpty() && names.get(names.size() - 1).isEmpty()) {
            names.remove(names.size() - 1);
        }
        int blank = names.indexOf("");
        if (blank >= 0) {
            throw new BadInputException("--names " + file + ": line " + (blank + 1) + " is blank; give one name a line");
        }
        if (names.size() < classes) {
            throw new BadInputException("--names " + file + ": " + Counted.of(names.size(), "name") + " for "
                    + Counted.of(classes, "class", "classes") + "; give one name a line for each class");
        }
        return new ClassNames(List.copyOf(names));
    }

    boolean isNamed() {
        return !names.isEmpty();
    }

    String of(int classIndex) {
        return isNamed() ? names.get(classIndex) : "class " + classIndex;
    }
}
