// InputPreparation's per-frame methods through the fake JNIEnv: the calls
// they make, what a failing JVM call leaves, and no native allocation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "fake_jni.h"
#include "lumeno/input_preparation.h"
#include "preparation.h"

namespace {

using fake_jni::ByteBufferShape;
using fake_jni::FakeJvm;
using fake_jni::Object;

// A buffer may begin some bytes into its storage, so its memory starts at the offset, as the
// address given to native code does.
unsigned char* memory_of(Object* buffer) { return buffer->bytes.data() + buffer->offset; }

// A 4 x 2 RGBA frame letterboxed into a 4 x 4 uint8 input, its plan written
// where the binding's plan buffer would hold it.
struct Frame {
    FakeJvm jvm;
    Object* plan;
    Object* rgba;
    Object* tensor;

    Frame() {
        const lumeno::Fitting fitting{4, 2, lumeno::frame_walk(0, 0, 0, 4, 2), 4, 2, 4, 4, 4, 2, 0, 1};
        const lumeno::InputTensor input{lumeno::ElementType::kUint8, lumeno::TensorLayout::kNhwc,
                                        lumeno::ChannelOrder::kRgb, 114, 1.0f / 255, 0};
        // The plan has to be complete before the native call, which takes it from this buffer;
        // plan_bytes gives the capacity for write_plan to fill.
        plan = jvm.make_byte_buffer({lumeno::plan_bytes(4, 2)});
        plan->label = "plan";
        lumeno::write_plan(fitting, input, memory_of(plan));
        rgba = jvm.make_byte_buffer({4 * 4 * 2});
        rgba->label = "rgba";
        // Each byte differs, so a tensor value tells where it came from: pixel 0 is 10, 11, 12, 13
        // and pixel 1 begins at 14.
        for (std::size_t i = 0; i < 32; ++i) {
            memory_of(rgba)[i] = static_cast<unsigned char>(10 + i);
        }
        tensor = jvm.make_byte_buffer({4 * 4 * 3});
        tensor->label = "tensor";
    }

    void prepare() {
        // 16 is the length of a frame row in bytes, 4 pixels of 4.
        Java_com_tovu_ai_lumeno_od_InputPreparation_fromRgba(jvm.env(), nullptr, jvm.local_ref(plan),
                                                             jvm.local_ref(rgba), 16, jvm.local_ref(tensor));
    }

    // Widened to int, the 48 values of 4 x 4 x 3 print as numbers when a comparison fails.
    std::vector<int> tensor_bytes() const {
        return std::vector<int>(memory_of(tensor), memory_of(tensor) + 48);
    }
};

TEST(InputPreparationJni, MakesOnlyTheBufferChecksAsJniCalls) {
    Frame frame;
    frame.prepare();
    const std::vector<std::string> expected{
        "GetDirectBufferAddress(plan)", "GetDirectBufferCapacity(plan)", "GetDirectBufferAddress(rgba)",
        "GetDirectBufferCapacity(rgba)", "GetDirectBufferAddress(tensor)", "GetDirectBufferCapacity(tensor)",
        "GetObjectClass(tensor)", "GetMethodID(class java/nio/DirectByteBuffer, \"isReadOnly\", \"()Z\")",
        "CallBooleanMethod(tensor, isReadOnly)", "ExceptionCheck()",
        "DeleteLocalRef(class java/nio/DirectByteBuffer)"};
    EXPECT_EQ(frame.jvm.calls(), expected);
    EXPECT_TRUE(frame.jvm.problems().empty());
    // Row 1 of the input is the frame's first row: R, G, B of each pixel.
    EXPECT_EQ(frame.tensor_bytes()[12], 10);
    // Pixel 1's red is source byte 4, value 14; the alpha byte before it, 13, is dropped. Tensor
    // row 0 lies above the frame and holds the padding value 114.
    EXPECT_EQ(frame.tensor_bytes()[15], 14);
    EXPECT_EQ(frame.tensor_bytes()[0], 114);
}

TEST(InputPreparationJni, AFailingReadOnlyQueryLeavesItsExceptionAndTheTensorUnwritten) {
    Frame frame;
    // The exception comes out of isReadOnly, which runs before the first tensor write; had the
    // fill begun, byte 0 would be 114 and not 0.
    frame.jvm.throw_from_java_method("java/lang/IllegalStateException");
    frame.prepare();
    ASSERT_NE(frame.jvm.pending_exception(), nullptr);
    EXPECT_EQ(frame.jvm.pending_exception()->class_name, "java/lang/IllegalStateException");
    EXPECT_EQ(frame.tensor_bytes(), std::vector<int>(48, 0));
    EXPECT_TRUE(frame.jvm.problems().empty());
}

TEST(InputPreparationJni, AllocatesNoNativeMemoryAFrame) {
    Frame frame;
    // Building the frame and its plan may allocate, so it is done before the measurement starts.
    const allocation_counter::Cost cost = allocation_counter::cost_of([&] { frame.prepare(); });
    EXPECT_EQ(cost.allocations, 0u);
}

}  // namespace
