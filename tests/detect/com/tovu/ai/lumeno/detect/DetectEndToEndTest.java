package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.tensors.BuiltInSample;
import com.tovu.ai.lumeno.tensors.SceneObject;
import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The command and the library together, in this JVM. */
class DetectEndToEndTest {
    private static final int OBJECTS = BuiltInSample.OBJECTS.size();

    @TempDir
    Path directory;

    @Test
    void eachSampleObjectIsFoundOnceWithItsClass() throws BadInputException {
        List<Detection> detections = sample(640).detections();
        assertEquals(OBJECTS, detections.size(), detections::toString);
        for (SceneObject object : BuiltInSample.OBJECTS) {
            List<Detection> matches = detections.stream()
                    .filter(detection -> detection.classIndex() == object.classIndex())
                    .filter(detection -> overlap(detection, object) > 0.5f)
                    .toList();
            assertEquals(1, matches.size(), object + " matched by " + matches);
        }
    }

    @Test
    void theSampleSavedAsNpyGivesTheSameDetections() throws Exception {
        Path file = Files.write(directory.resolve("sample.npy"), NpyFiles.tensorFile(BuiltInSample.tensor()));
        assertEquals(sample(640).detections(), run(NpyReader.read(file), Options.parse()).detections());
    }

    @Test
    void theCommandPrintsTheTableAndTheCallTimeAndDrawsEveryClass() throws IOException {
        Path picture = directory.resolve("boxes.png");
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        assertEquals(0, Detect.run(new String[] {"--png", picture.toString()}, new PrintStream(out, true),
                new PrintStream(err, true)));
        assertEquals("detect: no tensor file given; running the built-in sample (25200 anchors, 5 classes)\n",
                err.toString());
        List<String> lines = out.toString().lines().toList();
        assertEquals(OBJECTS + 3, lines.size(), out::toString);
        assertEquals("class  score   left    top  right  bottom", lines.get(0));
        assertTrue(lines.get(OBJECTS + 1).matches(
                OBJECTS + " detections; native call \\d+\\.\\d{3} ms \\(median of 21 warm calls\\)"),
                lines.get(OBJECTS + 1));
        assertEquals("picture written to " + picture, lines.get(OBJECTS + 2));

        BufferedImage image = ImageIO.read(picture.toFile());
        assertEquals(640, image.getWidth());
        assertEquals(640, image.getHeight());
        assertEquals(Set.of(0, 1, 2, 3, 4), classColoursIn(image));
    }

    @Test
    void jsonOnATensorFileDrawnOntoAPhotoLetterboxedIntoAWideInput() throws IOException {
        Path tensor = Files.write(directory.resolve("sample.npy"), NpyFiles.tensorFile(BuiltInSample.tensor()));
        Path photo = directory.resolve("photo.jpg");
        ImageIO.write(new BufferedImage(160, 90, BufferedImage.TYPE_INT_RGB), "jpeg", photo.toFile());
        Path picture = directory.resolve("boxes.png");
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = Detect.run(
                new String[] {"--json", "--input-size", "320x240", "--image", photo.toString(), "--png", picture.toString(),
                    tensor.toString()},
                new PrintStream(out, true), new PrintStream(err, true));
        assertEquals(0, status, err::toString);
        String json = out.toString();
        assertTrue(json.startsWith("{\n  \"input_width\": 320,\n  \"input_height\": 240,"), json);
        assertEquals(OBJECTS, json.split("\\{\"class\": ", -1).length - 1, json);
        assertEquals("picture written to " + picture + "\n", err.toString());
        assertTrue(json.contains("\"photo\": {\"file\": " + DetectionJson.string(photo.toString())
                + ", \"width\": 160, \"height\": 90, \"fit\": \"letterbox\", \"rotation\": 0},"), json);
        assertEquals(OBJECTS, json.split("\"photo\": \\{\"left\": ", -1).length - 1, json);

        // 160 x 90 doubled to 320 x 180 in 320 x 240, centred: 30 rows of padding above and below.
        BufferedImage drawn = ImageIO.read(picture.toFile());
        assertEquals(320, drawn.getWidth());
        assertEquals(240, drawn.getHeight());
        assertEquals(Placement.PADDING.getRGB(), drawn.getRGB(2, 2));
        assertEquals(Placement.PADDING.getRGB(), drawn.getRGB(2, 28));
        assertEquals(Color.BLACK.getRGB(), drawn.getRGB(2, 32));
        assertEquals(Color.BLACK.getRGB(), drawn.getRGB(2, 207));
        assertEquals(Placement.PADDING.getRGB(), drawn.getRGB(2, 212));
    }

    private static NativePostprocess sample(int inputSize) throws BadInputException {
        return run(Tensor.of(BuiltInSample.tensor()), Options.parse("--input-size", Integer.toString(inputSize)));
    }

    static NativePostprocess run(Tensor tensor, Options options) throws BadInputException {
        TensorFormat format = TensorFormat.of(tensor, options.tensor(), "the tensor");
        return NativePostprocess.run(tensor, format, null, NativePostprocess.Settings.of(options, null));
    }

    // Labels are filled with the plain class colour, so each drawn class leaves exact pixels.
    private static Set<Integer> classColoursIn(BufferedImage image) {
        Set<Integer> classes = new HashSet<>();
        for (int y = 0; y < image.getHeight(); y++) {
            for (int x = 0; x < image.getWidth(); x++) {
                for (int k = 0; k < DetectionPicture.FIRST_CLASS_COLOURS.length; k++) {
                    if (image.getRGB(x, y) == DetectionPicture.classColour(k).getRGB()) {
                        classes.add(k);
                    }
                }
            }
        }
        return classes;
    }

    private static float overlap(Detection detection, SceneObject object) {
        float size = 640f;
        float left = Math.max(detection.left(), object.left() * size);
        float right = Math.min(detection.right(), object.right() * size);
        float top = Math.max(detection.top(), object.top() * size);
        float bottom = Math.min(detection.bottom(), object.bottom() * size);
        float intersection = Math.max(0, right - left) * Math.max(0, bottom - top);
        float detectionArea = (detection.right() - detection.left()) * (detection.bottom() - detection.top());
        float objectArea = object.width() * size * object.height() * size;
        return intersection / (detectionArea + objectArea - intersection);
    }
}
