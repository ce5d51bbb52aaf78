// The native methods of InputPreparation: the network's input from an RGBA
// bitmap or a YUV 4:2:0 camera frame. Exported names; see suppression.h on
// their style. The contract is InputPreparation's Javadoc; each method checks
// its arguments again, since reflection reaches it with any values, and
// refuses with a Java exception before anything is read or written.
#pragma once

#include <jni.h>

// The bytes of a plan for an input resized to the given size, or -1 when
// they exceed a Java buffer.
extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_InputPreparation_planBytes(
    JNIEnv* env, jclass type, jint resized_width, jint resized_height) noexcept;

// Plans the preparation for `geometry`, FrameGeometry's record, into the
// direct `plan` buffer of planBytes: the resize weights and each byte's
// value in the tensor.
extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_od_InputPreparation_plan(
    JNIEnv* env, jclass type, jobject plan, jintArray geometry, jint element_type, jint layout, jint channels,
    jint pad_value, jfloat scale, jint zero_point) noexcept;

// Writes the tensor from RGBA_8888 pixels at `row_stride` bytes a row.
extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_od_InputPreparation_fromRgba(
    JNIEnv* env, jclass type, jobject plan, jobject rgba, jint row_stride, jobject tensor) noexcept;

// Writes the tensor from YUV_420_888 planes; U and V share their strides.
extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_od_InputPreparation_fromYuv(
    JNIEnv* env, jclass type, jobject plan, jobject y, jint y_row_stride, jobject u, jobject v, jint uv_row_stride,
    jint uv_pixel_stride, jobject tensor) noexcept;
