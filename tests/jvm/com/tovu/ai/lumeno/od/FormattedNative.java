package com.tovu.ai.lumeno.od;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.ByteBuffer;

/**
 * The native method behind postprocessInto with an OutputFormat, called as reflection can
 * call it: with the Java checks bypassed and any arguments.
 */
final class FormattedNative {
    private static final Method METHOD = method();

    private FormattedNative() {}

    private static Method method() {
        try {
            Method method = TfliteRunner.class.getDeclaredMethod("postprocessFormatted", ByteBuffer.class, int.class,
                    int.class, int.class, float.class, int.class, int.class, int.class, int.class, int.class, int.class,
                    ByteBuffer.class, int.class, int.class, int.class, int.class, float.class, int.class, float.class,
                    float.class, ByteBuffer.class, ByteBuffer.class, ByteBuffer.class, ByteBuffer.class);
            method.setAccessible(true);
            return method;
        } catch (NoSuchMethodException e) {
            throw new AssertionError(e);
        }
    }

    /** The tensor's side of the arguments. */
    record Tensor(ByteBuffer buffer, int anchors, int classes, int options, float scale, int zeroPoint,
            int inputWidth, int inputHeight, int keypoints, int keypointValues, int maskCoefficients) {
        /** One anchor of a box, an objectness and {@code classes} scores, float32, 640 x 640. */
        static Tensor plain(int classes) {
            return new Tensor(ByteBuffer.allocateDirect((5 + classes) * Float.BYTES), 1, classes, 0, 1f, 0, 640, 640,
                    0, 0, 0);
        }
    }

    /** The prototypes' side of the arguments. */
    record Prototypes(ByteBuffer buffer, int count, int height, int width, int options, float scale, int zeroPoint) {
        static final Prototypes NONE = new Prototypes(null, 0, 0, 0, 0, 1f, 0);
    }

    /** Where the call writes. */
    record Outputs(ByteBuffer detections, ByteBuffer anchors, ByteBuffer keypoints, ByteBuffer masks) {}

    /** Confidence threshold 0.25, overlap threshold 0.45. */
    static int call(Tensor tensor, Prototypes prototypes, Outputs outputs) throws Throwable {
        try {
            return (int) METHOD.invoke(new TfliteRunner(), tensor.buffer, tensor.anchors, tensor.classes,
                    tensor.options, tensor.scale, tensor.zeroPoint, tensor.inputWidth, tensor.inputHeight,
                    tensor.keypoints, tensor.keypointValues, tensor.maskCoefficients, prototypes.buffer,
                    prototypes.count, prototypes.height, prototypes.width, prototypes.options, prototypes.scale,
                    prototypes.zeroPoint, 0.25f, 0.45f, outputs.detections, outputs.anchors, outputs.keypoints,
                    outputs.masks);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }
}
