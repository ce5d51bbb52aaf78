package com.tovu.ai.lumeno.bench;

import com.tovu.ai.lumeno.od.FrameGeometry;
import com.tovu.ai.lumeno.od.InputPreparation;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.util.List;
import java.util.Locale;
import java.util.Random;

/**
 * The network's input through InputPreparation against plain Java as apps write it
 * (JavaInput) and a floor, a copy of the finished tensor: a 1920 x 1080 YUV_420_888 frame
 * (NV21, as cameras deliver it) into a 640 x 640 float32 NCHW letterbox, and a 1280 x 720
 * RGBA bitmap into a 320 x 320 uint8 NHWC one. Plain Java must come within a few levels of
 * the library's values, checked before timing, or the benchmark stops. Prints Markdown tables
 * and the ratios of thread CPU medians.
 */
final class PreparationBenchmark {
    private final JvmBenchmark benchmark;

    PreparationBenchmark(JvmBenchmark benchmark) {
        this.benchmark = benchmark;
    }

    private static ByteBuffer frame(int bytes) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(bytes);
        Random random = new Random(1);
        for (int i = 0; i < bytes; i++) {
            buffer.put((byte) ((i / 7 + i / 3000) % 200 + random.nextInt(40)));
        }
        return buffer.clear();
    }

    void run(double scale) {
        int rounds = JvmBenchmark.rounds(100, scale);
        int javaRounds = JvmBenchmark.rounds(15, scale);
        System.out.printf(Locale.ROOT, "%n#### Input preparation; median per call over %d rounds (plain Java %d)%n%n",
                rounds, javaRounds);
        System.out.println("| input | contender | wall ms | thread CPU ms | Java bytes/call |");
        System.out.println("|---|---|---:|---:|---:|");
        StringBuilder ratios = new StringBuilder();
        ratios.append(camera(rounds, javaRounds));
        ratios.append(bitmap(rounds, javaRounds));
        System.out.printf("%n#### Thread CPU time of input preparation over InputPreparation's%n%n");
        System.out.println("| input | plain Java | floor |");
        System.out.println("|---|---:|---:|");
        System.out.print(ratios);
    }

    private String camera(int rounds, int javaRounds) {
        String name = "1920 x 1080 YUV_420_888 into 640 x 640 float32 NCHW";
        FrameGeometry geometry = FrameGeometry.letterbox(1920, 1080, 640, 640);
        InputPreparation preparation = InputPreparation.builder(geometry).build();
        ByteBuffer y = frame(1920 * 1080);
        ByteBuffer chroma = frame(1920 * 540);
        ByteBuffer u = chroma.slice(1, chroma.capacity() - 1);
        ByteBuffer v = chroma.slice(0, chroma.capacity() - 1);
        ByteBuffer tensor = preparation.newTensor();
        ByteBuffer javaTensor = preparation.newTensor();
        ByteBuffer copy = preparation.newTensor();
        FloatBuffer javaView = javaTensor.asFloatBuffer();
        JavaInput java = javaInput(geometry);
        float[] floats = new float[3 * 640 * 640];
        List<JvmBenchmark.Contender> contenders = List.of(
                new FormatBenchmark.Timed("InputPreparation.fromYuv", false, () -> {
                    preparation.fromYuv(y, 1920, u, v, 1920, 2, tensor);
                    return tensor.get(0);
                }),
                new FormatBenchmark.Timed("plain Java: pixel loop, own bilinear", true, () -> {
                    java.fromYuv(y, 1920, u, v, 1920, 2);
                    java.letterboxFloats(floats);
                    javaView.clear();
                    javaView.put(floats);
                    return javaTensor.get(0);
                }),
                new FormatBenchmark.Timed("floor: a copy of the finished tensor", false, () -> {
                    copy.clear().put(tensor.clear());
                    return copy.get(0);
                }));
        check(name, contenders, tensor, javaTensor, true);
        return timed(name, contenders, rounds, javaRounds);
    }

    private String bitmap(int rounds, int javaRounds) {
        String name = "1280 x 720 RGBA into 320 x 320 uint8 NHWC";
        FrameGeometry geometry = FrameGeometry.letterbox(1280, 720, 320, 320);
        InputPreparation preparation = InputPreparation.builder(geometry)
                .inputType(InputPreparation.InputType.UINT8).layout(InputPreparation.Layout.NHWC).build();
        ByteBuffer rgba = frame(1280 * 720 * 4);
        ByteBuffer tensor = preparation.newTensor();
        ByteBuffer javaTensor = preparation.newTensor();
        ByteBuffer copy = preparation.newTensor();
        JavaInput java = javaInput(geometry);
        List<JvmBenchmark.Contender> contenders = List.of(
                new FormatBenchmark.Timed("InputPreparation.fromRgba", false, () -> {
                    preparation.fromRgba(rgba, 1280 * 4, tensor);
                    return tensor.get(0);
                }),
                new FormatBenchmark.Timed("plain Java: pixel loop, own bilinear", true, () -> {
                    java.fromRgba(rgba, 1280 * 4);
                    java.letterboxBytes(javaTensor);
                    return javaTensor.get(0);
                }),
                new FormatBenchmark.Timed("floor: a copy of the finished tensor", false, () -> {
                    copy.clear().put(tensor.clear());
                    return copy.get(0);
                }));
        check(name, contenders, tensor, javaTensor, false);
        return timed(name, contenders, rounds, javaRounds);
    }

    private static JavaInput javaInput(FrameGeometry g) {
        return new JavaInput(g.frameWidth(), g.frameHeight(), g.inputWidth(), g.inputHeight(), g.resizedWidth(),
                g.resizedHeight(), g.padLeft(), g.padTop());
    }

    private String timed(String name, List<JvmBenchmark.Contender> contenders, int rounds, int javaRounds) {
        List<JvmBenchmark.Figures> figures = benchmark.time(contenders, rounds / 3, rounds, javaRounds / 3,
                javaRounds);
        for (JvmBenchmark.Figures f : figures) {
            f.printRow(name);
        }
        double library = figures.get(0).cpuMillis();
        return String.format(Locale.ROOT, "| %s | %.1f | %.2f |%n", name, figures.get(1).cpuMillis() / library,
                figures.get(2).cpuMillis() / library);
    }

    /** Plain Java's values within a few levels of the library's, or the benchmark stops. */
    private static void check(String name, List<JvmBenchmark.Contender> contenders, ByteBuffer library,
            ByteBuffer java, boolean floats) {
        contenders.get(0).call();
        contenders.get(1).call();
        ByteBuffer a = library.duplicate().order(ByteOrder.nativeOrder());
        ByteBuffer b = java.duplicate().order(ByteOrder.nativeOrder());
        int values = floats ? a.capacity() / Float.BYTES : a.capacity();
        double worst = 0;
        for (int i = 0; i < values; i++) {
            double difference = floats ? 255 * Math.abs(a.getFloat(4 * i) - b.getFloat(4 * i))
                    : Math.abs((a.get(i) & 0xff) - (b.get(i) & 0xff));
            worst = Math.max(worst, difference);
        }
        if (worst > 4) {
            System.err.printf(Locale.ROOT, "%s: plain Java is %.1f levels off the library%n", name, worst);
            System.exit(1);
        }
    }
}
