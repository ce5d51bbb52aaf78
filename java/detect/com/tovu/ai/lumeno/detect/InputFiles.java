package com.tovu.ai.lumeno.detect;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;

/** Reading the tensor and the photo whole, with every fault as a one-line message. */
final class InputFiles {
    // A file this large is no detector output and no photo for a detector, and
    // is refused before it is read into memory.
    static final long LARGEST_FILE = 256L << 20;

    private InputFiles() {}

    /** {@code kind} names what detect reads, in the plural, for the size message. */
    static byte[] read(Path file, String kind) throws BadInputException {
        try {
            if (Files.isDirectory(file)) {
                throw new BadInputException(file + ": is a directory");
            }
            long size = Files.size(file);
            if (size > LARGEST_FILE) {
                throw new BadInputException(file + ": " + size + " bytes; detect reads " + kind + " of at most "
                        + LARGEST_FILE + " bytes");
            }
            return Files.readAllBytes(file);
        } catch (NoSuchFileException e) {
            throw new BadInputException(file + ": no such file");
        } catch (IOException e) {
            throw new BadInputException(file + ": cannot read: " + Reasons.of(e));
        }
    }
}
