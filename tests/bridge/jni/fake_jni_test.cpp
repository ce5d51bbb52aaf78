// The fake JNIEnv must catch what the bridge tests rely on it to catch.
#include <gtest/gtest.h>

#include "fake_jni.h"

namespace {

using fake_jni::FakeJvm;

TEST(FakeJniDeathTest, AnUnmodelledFunctionAbortsNamingItsSlot) {
    FakeJvm jvm;
    // Slots 0 to 3 of the JNI function table are reserved, so GetVersion is slot 4. EXPECT_DEATH
    // runs the call in a child process, which keeps the abort from ending the test run, and
    // matches the text against what the child wrote to stderr.
    EXPECT_DEATH(jvm.env()->GetVersion(), "function table slot 4,");
}

TEST(FakeJni, ReportsMisuse) {
    FakeJvm jvm;
    JNIEnv* env = jvm.env();
    const jobject row = jvm.local_ref(jvm.make_float_array("row", {1, 2}));
    env->DeleteLocalRef(row);
    env->GetArrayLength(static_cast<jarray>(row));
    // Makes the lookup below fail, which leaves NoClassDefFoundError pending. NewFloatArray is
    // then the misuse, and ExceptionClear has to follow, or the calls after it would be reported
    // for the same exception.
    jvm.fail_find_class("[F");
    env->FindClass("[F");
    env->NewFloatArray(6);
    env->ExceptionClear();
    const jobject other = jvm.local_ref(jvm.make_float_array("other", {3}));
    jfloat* values = env->GetFloatArrayElements(static_cast<jfloatArray>(other), nullptr);
    env->ReleaseFloatArrayElements(static_cast<jfloatArray>(other), values, 0);
    env->ReleaseFloatArrayElements(static_cast<jfloatArray>(other), values, 0);
    env->DeleteLocalRef(nullptr);

    EXPECT_EQ(jvm.problems(),
              (std::vector<std::string>{
                  "GetArrayLength got a deleted reference to row",
                  "NewFloatArray(6) called with java/lang/NoClassDefFoundError pending",
                  "ReleaseFloatArrayElements got values of other, not unreleased values of other",
                  "DeleteLocalRef got a null reference"}));
}

TEST(FakeJni, ModelsByteBuffersAsAJvmDoes) {
    FakeJvm jvm;
    JNIEnv* env = jvm.env();
    // The shape is capacity, direct, read-only and offset: a direct, writable buffer of 40 bytes
    // that starts one byte into its storage, hence the + 1 below.
    const jobject direct = jvm.local_ref(jvm.make_byte_buffer({40, true, false, 1}));
    const jobject heap = jvm.local_ref(jvm.make_byte_buffer({40, false}));
    const jobject row = jvm.local_ref(jvm.make_float_array("row", {1, 2}));

    const auto* address = static_cast<const unsigned char*>(env->GetDirectBufferAddress(direct));
    EXPECT_EQ(address, jvm.object_of(direct)->bytes.data() + 1);
    EXPECT_EQ(env->GetDirectBufferCapacity(direct), 40);
    EXPECT_EQ(env->GetDirectBufferAddress(heap), nullptr);
    EXPECT_EQ(env->GetDirectBufferCapacity(heap), -1);
    env->GetDirectBufferCapacity(row);
    const jclass type = env->GetObjectClass(direct);
    EXPECT_EQ(jvm.object_of(type)->class_name, "java/nio/DirectByteBuffer");
    const jmethodID is_read_only = env->GetMethodID(type, "isReadOnly", "()Z");
    EXPECT_EQ(env->CallBooleanMethod(direct, is_read_only), JNI_FALSE);
    // The fake does not know this method, so the lookup returns null and leaves NoSuchMethodError
    // pending; the address call after it is the misuse that gets reported.
    EXPECT_EQ(env->GetMethodID(type, "isDirect", "()Z"), nullptr);
    env->GetDirectBufferAddress(direct);

    EXPECT_EQ(jvm.problems(),
              (std::vector<std::string>{"GetDirectBufferCapacity got row, an object of the wrong kind",
                                        "GetDirectBufferAddress(buffer) called with java/lang/NoSuchMethodError pending"}));
}

}  // namespace
