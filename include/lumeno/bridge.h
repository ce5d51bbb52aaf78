// The Java-facing half of the library: decoding the network's output tensor
// and the native methods TfliteRunner.postprocess, postprocessBuffer,
// postprocessInto and postprocessFormatted. Exported names; see suppression.h on their style.
#pragma once

#include <jni.h>

#include <vector>

#include "lumeno/suppression.h"

// Appends one class-shifted record per accepted row of batch 0 of a
// float[1][25200][10] tensor, in row order, and scales the box values of
// accepted rows in place. Deletes the local references of the batch and of
// the tensor before it returns.
//
// A malformed tensor (null, no batch, fewer than 25200 rows, a null row, a
// row of fewer than 10 values, values that cannot be fetched) stops the walk
// with a Java exception pending; the records and row scaling done before it
// stay. std::bad_alloc from a growing output propagates after every JNI
// reference and values pointer is given back.
LUMENO_API void detector(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor, int input_size,
                         float threshold);

// Returns float[N][6] rows {left, top, right, bottom, score, class}, highest
// score first. Returns null with a Java exception pending when the tensor is
// malformed, a result array cannot be created or native memory runs out.
extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocess(
    JNIEnv* env, jobject receiver, jobjectArray tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept;

// postprocess for a tensor held in a direct ByteBuffer as 25200 x 10 float32
// values in the platform's byte order, row after row, from the buffer's first
// byte (position and limit do not count) at any alignment. Accepted rows are
// scaled in the buffer. A null, heap, read-only or too small buffer is
// refused with a Java exception before anything is read or written.
extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessBuffer(
    JNIEnv* env, jobject receiver, jobject tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept;

// postprocess for a direct ByteBuffer tensor of `anchors` rows of 5 + `classes`
// native-order float32 values (1 <= classes <= 2185), written as
// min(N, capacity / 24) rows of six floats into the direct, writable
// `detections` buffer from its first byte at any alignment. Returns N, the
// number of detections. Refusals (null or heap buffers, read-only ones, a
// tensor too small, a bad geometry) come with a Java exception before
// anything is read or written; native memory running out gives an
// OutOfMemoryError. Either way the result is then 0.
extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessInto(
    JNIEnv* env, jobject receiver, jobject tensor, jint anchors, jint classes, jint input_size,
    jfloat confidence_threshold, jfloat overlap_threshold, jobject detections) noexcept;

// postprocessInto for any tensor an OutputFormat describes: `anchors` anchors
// of 4 box values, an objectness value unless the options say there is none,
// and `classes` scores, anchor after anchor or (option COLUMNS) value after
// value; native-order float32, or uint8 or int8 read as
// (float) (q - zero_point) * scale; boxes in units of the input (x and width
// times input_width, y and height times input_height) or in pixels. The
// tensor, direct and possibly read-only, is only read. Arguments are checked
// again here, since reflection reaches this method with any values: every
// refusal comes with a Java exception before anything is read or written,
// and the result is then 0.
//
// After the class scores each anchor may hold `keypoint_count` keypoints of
// `keypoint_values` (2 or 3) values, then `mask_coefficients` values. When
// given, `anchor_indices` (int32), `keypoint_rows` (keypoint_count x
// keypoint_values float32) and `masks` (prototype_height x prototype_width
// bytes) receive each detection's anchor, keypoints and mask, for as many
// detections as every given buffer and `detections` hold. Masks need the
// prototype tensor, `prototype_count` (= mask_coefficients) prototypes of
// prototype_height x prototype_width values, channel-first unless option 1
// says channel-last, float32 or (options 4, 8) uint8 or int8 read with their
// own scale and zero point; it is only read.
extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessFormatted(
    JNIEnv* env, jobject receiver, jobject tensor, jint anchors, jint classes, jint options, jfloat scale,
    jint zero_point, jint input_width, jint input_height, jint keypoint_count, jint keypoint_values,
    jint mask_coefficients, jobject prototypes, jint prototype_count, jint prototype_height, jint prototype_width,
    jint prototype_options, jfloat prototype_scale, jint prototype_zero_point, jfloat confidence_threshold,
    jfloat overlap_threshold, jobject detections, jobject anchor_indices, jobject keypoint_rows,
    jobject masks) noexcept;
