// The native methods of InputPreparation: the plan made once from the
// geometry and the tensor's settings, and the frames checked before the
// preparation reads them.
#include "lumeno/input_preparation.h"

#include <cstdint>

#include "direct_buffers.h"
#include "frame_geometry.h"
#include "jni_support.h"
#include "message.h"
#include "preparation.h"

namespace lumeno {

namespace {

// Java's buffers hold at most 2^31 - 1 bytes.
constexpr long long kMaxBufferBytes = 0x7fffffff;

bool within(JNIEnv* env, const char* name, int value, int lowest, int highest) {
    Message problem;
    if (!in_range(name, value, lowest, highest, &problem)) {
        refuse(env, kIllegalArgument, "%s", problem.c_str());
        return false;
    }
    return true;
}

std::optional<InputTensor> input_tensor(JNIEnv* env, jint element, jint layout, jint channels, jint pad,
                                        jfloat scale, jint zero_point) {
    if (!within(env, "input type", element, 0, 2) || !within(env, "layout", layout, 0, 1) ||
        !within(env, "channels", channels, 0, 1) || !within(env, "pad value", pad, 0, 255)) {
        return std::nullopt;
    }
    const auto type = static_cast<ElementType>(element);
    if (type != ElementType::kFloat32) {
        if (!(scale > 0.0f && scale <= 3.4e38f)) {
            refuse(env, kIllegalArgument, "input scale is %g; a finite value above 0 expected",
                   static_cast<double>(scale));
            return std::nullopt;
        }
        const bool is_signed = type == ElementType::kInt8;
        if (!within(env, "input zero point", zero_point, is_signed ? -128 : 0, is_signed ? 127 : 255)) {
            return std::nullopt;
        }
    }
    return InputTensor{type, static_cast<TensorLayout>(layout), static_cast<ChannelOrder>(channels), pad, scale,
                       zero_point};
}

Fitting fitting_of(const FrameGeometry& g) {
    return Fitting{g.frame_width,     g.frame_height,  frame_walk(g.rotation_degrees, g.crop_left, g.crop_top,
                                                                 g.crop_width, g.crop_height),
                   g.upright_width(), g.upright_height(), g.input_width, g.input_height, g.resized_width,
                   g.resized_height,  g.pad_left,        g.pad_top};
}

// A frame buffer of at least `needed` bytes, or empty with a Java exception pending.
std::optional<DirectBytes> frame_bytes(JNIEnv* env, jobject buffer, const char* name, long long needed,
                                       const Fitting& f, long long row_stride) {
    const std::optional<DirectBytes> bytes = direct_bytes(env, buffer, name);
    if (bytes && bytes->capacity < needed) {
        refuse(env, kIllegalArgument, "%s buffer has %lld bytes; %d x %d pixels at row stride %lld need %lld", name,
               static_cast<long long>(bytes->capacity), f.frame_width, f.frame_height, row_stride, needed);
        return std::nullopt;
    }
    return bytes;
}

bool row_stride_accepted(JNIEnv* env, const char* name, jint stride, long long least) {
    if (stride < least) {
        refuse(env, kIllegalArgument, "%s is %d; at least %lld expected", name, stride, least);
        return false;
    }
    return true;
}

// The tensor buffer, direct, writable and large enough, or null with a Java exception pending.
unsigned char* tensor_checked(JNIEnv* env, jobject tensor, const PlanHeader& header) {
    const std::optional<DirectBytes> bytes = direct_bytes(env, tensor, "tensor");
    if (!bytes || !writable(env, tensor, "tensor")) {
        return nullptr;
    }
    const std::size_t needed = tensor_bytes(header);
    if (static_cast<unsigned long long>(bytes->capacity) < needed) {
        refuse(env, kIllegalArgument, "tensor buffer has %lld bytes; %d x %d x 3 values need %zu",
               static_cast<long long>(bytes->capacity), header.fitting.input_width, header.fitting.input_height,
               needed);
        return nullptr;
    }
    return bytes->first;
}

const unsigned char* plan_bytes_of(JNIEnv* env, jobject plan) {
    const std::optional<DirectBytes> bytes = direct_bytes(env, plan, "plan");
    return bytes ? bytes->first : nullptr;
}

// The native methods' work; the methods themselves forward to it.

jint plan_bytes_or_refusal(jint resized_width, jint resized_height) {
    if (resized_width < 1 || resized_height < 1) {
        return -1;
    }
    const std::size_t bytes = plan_bytes(resized_width, resized_height);
    return bytes > static_cast<std::size_t>(kMaxBufferBytes) ? -1 : static_cast<jint>(bytes);
}

void plan_into(JNIEnv* env, jobject plan, jintArray geometry, jint element_type, jint layout, jint channels,
               jint pad_value, jfloat scale, jint zero_point) {
    if (geometry == nullptr || env->GetArrayLength(geometry) != kFrameGeometryWords) {
        refuse(env, kIllegalArgument, "geometry has %d words; %d expected",
               geometry == nullptr ? 0 : static_cast<int>(env->GetArrayLength(geometry)), kFrameGeometryWords);
        return;
    }
    std::int32_t words[kFrameGeometryWords];
    env->GetIntArrayRegion(geometry, 0, kFrameGeometryWords, reinterpret_cast<jint*>(words));
    Message problem;
    const std::optional<FrameGeometry> g = frame_geometry(words, &problem);
    if (!g) {
        refuse(env, kIllegalArgument, "%s", problem.c_str());
        return;
    }
    const std::optional<InputTensor> tensor =
        input_tensor(env, element_type, layout, channels, pad_value, scale, zero_point);
    const std::optional<DirectBytes> bytes = tensor ? direct_bytes(env, plan, "plan") : std::nullopt;
    if (!bytes) {
        return;
    }
    const std::size_t needed = plan_bytes(g->resized_width, g->resized_height);
    if (static_cast<unsigned long long>(bytes->capacity) < needed) {
        refuse(env, kIllegalArgument, "plan buffer has %lld bytes; %zu expected",
               static_cast<long long>(bytes->capacity), needed);
        return;
    }
    write_plan(fitting_of(*g), *tensor, bytes->first);
}

void prepare_rgba(JNIEnv* env, jobject plan, jobject rgba, jint row_stride, jobject tensor) {
    const unsigned char* plan_first = plan_bytes_of(env, plan);
    if (plan_first == nullptr) {
        return;
    }
    const Plan p = plan_at(plan_first);
    const Fitting& f = p.header->fitting;
    const long long width_bytes = 4LL * f.frame_width;
    if (!row_stride_accepted(env, "row stride", row_stride, width_bytes)) {
        return;
    }
    const std::optional<DirectBytes> pixels =
        frame_bytes(env, rgba, "rgba", (f.frame_height - 1LL) * row_stride + width_bytes, f, row_stride);
    unsigned char* const first = pixels ? tensor_checked(env, tensor, *p.header) : nullptr;
    if (first != nullptr) {
        prepare(p, RgbaFrame{pixels->first, row_stride}, first);
    }
}

void prepare_yuv(JNIEnv* env, jobject plan, jobject y, jint y_row_stride, jobject u, jobject v, jint uv_row_stride,
                 jint uv_pixel_stride, jobject tensor) {
    const unsigned char* plan_first = plan_bytes_of(env, plan);
    if (plan_first == nullptr) {
        return;
    }
    const Plan p = plan_at(plan_first);
    const Fitting& f = p.header->fitting;
    const long long chroma_width = (f.frame_width + 1LL) / 2;
    const long long chroma_height = (f.frame_height + 1LL) / 2;
    if (!row_stride_accepted(env, "y row stride", y_row_stride, f.frame_width) ||
        !within(env, "uv pixel stride", uv_pixel_stride, 1, 2)) {
        return;
    }
    const long long chroma_row = (chroma_width - 1) * uv_pixel_stride + 1;
    if (!row_stride_accepted(env, "uv row stride", uv_row_stride, chroma_row)) {
        return;
    }
    const long long chroma_bytes = (chroma_height - 1) * uv_row_stride + chroma_row;
    const std::optional<DirectBytes> luma =
        frame_bytes(env, y, "y", (f.frame_height - 1LL) * y_row_stride + f.frame_width, f, y_row_stride);
    const std::optional<DirectBytes> blue = luma ? frame_bytes(env, u, "u", chroma_bytes, f, uv_row_stride)
                                                 : std::nullopt;
    const std::optional<DirectBytes> red = blue ? frame_bytes(env, v, "v", chroma_bytes, f, uv_row_stride)
                                                : std::nullopt;
    unsigned char* const first = red ? tensor_checked(env, tensor, *p.header) : nullptr;
    if (first != nullptr) {
        prepare(p, YuvFrame{luma->first, y_row_stride, blue->first, red->first, uv_row_stride, uv_pixel_stride},
                first);
    }
}

}  // namespace

}  // namespace lumeno

extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_InputPreparation_planBytes(
    JNIEnv*, jclass, jint resized_width, jint resized_height) noexcept {
    return lumeno::plan_bytes_or_refusal(resized_width, resized_height);
}

extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_od_InputPreparation_plan(
    JNIEnv* env, jclass, jobject plan, jintArray geometry, jint element_type, jint layout, jint channels,
    jint pad_value, jfloat scale, jint zero_point) noexcept {
    lumeno::plan_into(env, plan, geometry, element_type, layout, channels, pad_value, scale, zero_point);
}

extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_od_InputPreparation_fromRgba(
    JNIEnv* env, jclass, jobject plan, jobject rgba, jint row_stride, jobject tensor) noexcept {
    lumeno::prepare_rgba(env, plan, rgba, row_stride, tensor);
}

extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_od_InputPreparation_fromYuv(
    JNIEnv* env, jclass, jobject plan, jobject y, jint y_row_stride, jobject u, jobject v, jint uv_row_stride,
    jint uv_pixel_stride, jobject tensor) noexcept {
    lumeno::prepare_yuv(env, plan, y, y_row_stride, u, v, uv_row_stride, uv_pixel_stride, tensor);
}
