package com.tovu.ai.lumeno.bench;

import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.PrototypeFormat;
import com.tovu.ai.lumeno.tensors.EncodedPrototypes;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.PoseSegShape;

/** The OutputFormat and PrototypeFormat that describe a generated pose or segmentation scene's tensors. */
public final class SceneFormats {
    private SceneFormats() {}

    /** The format of {@code shape}'s anchors as {@code encoding} writes them. */
    public static OutputFormat outputFormat(PoseSegShape shape, EncodedTensor encoding) {
        OutputFormat format = encoding.columns() ? OutputFormat.columns(shape.anchors(), shape.classes())
                : OutputFormat.rows(shape.anchors(), shape.classes());
        format = format.inputSize(shape.inputSize(), shape.inputSize());
        if (!encoding.objectness()) {
            format = format.withoutObjectness();
        }
        if (encoding.pixels()) {
            format = format.boxesInPixels();
        }
        if (encoding.element() == Element.UINT8) {
            format = format.uint8(encoding.scale(), encoding.zeroPoint());
        } else if (encoding.element() == Element.INT8) {
            format = format.int8(encoding.scale(), encoding.zeroPoint());
        }
        if (shape.extras().keypoints() > 0) {
            format = format.keypoints(shape.extras().keypoints(), shape.extras().keypointValues());
        }
        return shape.prototypes() > 0 ? format.maskCoefficients(shape.prototypes()) : format;
    }

    /** The format of {@code shape}'s prototypes as {@code encoding} writes them. */
    public static PrototypeFormat prototypeFormat(PoseSegShape shape, EncodedPrototypes encoding) {
        int size = shape.prototypeSize();
        PrototypeFormat format = encoding.channelsLast() ? PrototypeFormat.channelsLast(shape.prototypes(), size, size)
                : PrototypeFormat.channelsFirst(shape.prototypes(), size, size);
        if (encoding.element() == Element.UINT8) {
            return format.uint8(encoding.scale(), encoding.zeroPoint());
        }
        return encoding.element() == Element.INT8 ? format.int8(encoding.scale(), encoding.zeroPoint()) : format;
    }
}
