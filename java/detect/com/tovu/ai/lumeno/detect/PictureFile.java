package com.tovu.ai.lumeno.detect;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Locale;
import javax.imageio.ImageIO;

/** Where the picture goes: checked before any work, written whole or not at all. */
final class PictureFile {
    private PictureFile() {}

    /**
     * Refuses a picture path that would replace an input, that cannot be
     * written, or whose name promises another format than PNG.
     */
    static void check(Path picture, Path tensorFile, Path image, Path names, Path masks) throws BadInputException {
        refuseInput(picture, tensorFile, "the tensor file");
        refuseInput(picture, image, "the --image file");
        refuseInput(picture, names, "the --names file");
        refuseInput(picture, masks, "the --masks file");
        if (Files.isDirectory(picture)) {
            throw new BadInputException("--png " + picture + ": is a directory");
        }
        if (Files.exists(picture) && !Files.isWritable(picture)) {
            throw new BadInputException("--png " + picture + ": permission denied");
        }
        Path directory = picture.toAbsolutePath().getParent();
        if (!Files.isDirectory(directory)) {
            throw new BadInputException("--png " + picture + ": no directory " + directory);
        }
        if (!Files.isWritable(directory)) {
            throw new BadInputException("--png " + picture + ": cannot create files in " + directory);
        }
        // A .jpg would hold PNG bytes under a name that promises JPEG.
        Path name = picture.getFileName();
        if (name == null || !name.toString().toLowerCase(Locale.ROOT).endsWith(".png")) {
            throw new BadInputException("--png " + picture + ": the picture is a PNG; give a name ending in .png");
        }
    }

    /** Writes through a temporary file beside the picture, so a failure leaves no half picture. */
    static void write(BufferedImage picture, Path file) throws IOException {
        Path absolute = file.toAbsolutePath();
        // Created like any new file (the umask decides its mode), unlike a temporary file.
        Path partial = absolute.resolveSibling(
                "." + absolute.getFileName() + "." + ProcessHandle.current().pid() + ".partial");
        try {
            try (OutputStream stream = Files.newOutputStream(partial)) {
                if (!ImageIO.write(picture, "png", stream)) {
                    throw new IOException("no PNG writer in this Java runtime");
                }
            }
            Files.move(partial, file, StandardCopyOption.REPLACE_EXISTING);
        } finally {
            Files.deleteIfExists(partial);
        }
    }

    private static void refuseInput(Path picture, Path input, String what) throws BadInputException {
        if (input != null && isSameFile(picture, input)) {
            throw new BadInputException("--png " + picture + " would write over " + what + "; choose another name");
        }
    }

    private static boolean isSameFile(Path a, Path b) {
        try {
            if (Files.exists(a) && Files.exists(b)) {
                return Files.isSameFile(a, b);
            }
        } catch (IOException e) {
            // compared by name below
        }
        return a.toAbsolutePath().normalize().equals(b.toAbsolutePath().normalize());
    }
}
