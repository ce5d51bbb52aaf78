// An in-memory JVM behind a real JNIEnv function table, for what a real JVM
// cannot show: the exact call sequence, live local references, release
// modes, injected failures and calls made while an exception is pending.
// Only the functions the library uses are modelled; calling any other slot
// aborts the test process, naming the slot. Its storage comes from malloc so
// that the allocation counter sees only the code under test.
#pragma once

#include <jni.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "uncounted_allocator.h"

namespace fake_jni {

using String = std::basic_string<char, std::char_traits<char>, UncountedAllocator<char>>;
template <typename T>
using Vector = std::vector<T, UncountedAllocator<T>>;

struct Object {
    enum class Kind { kFloatArray, kObjectArray, kClass, kThrowable, kInstance, kByteBuffer };
    Kind kind;
    // Names the object in the call log.
    String label;
    Vector<float> floats;
    Vector<Object*> elements;
    // The class name of a class, a throwable or a byte buffer.
    String class_name;
    String message;
    // A byte buffer's memory starts `offset` bytes into `bytes`, so that its
    // address can be given any alignment.
    Vector<unsigned char> bytes;
    std::size_t offset = 0;
    // Bytes after the buffer's capacity, there to show writes past its end.
    std::size_t guard = 0;
    bool direct = false;
    bool read_only = false;
    // A JVM that cannot tell a direct buffer's capacity reports -1.
    bool capacity_unknown = false;
};

struct ByteBufferShape {
    std::size_t capacity;
    bool direct = true;
    bool read_only = false;
    // Bytes between an aligned allocation and the buffer's first byte.
    std::size_t offset = 0;
    // Bytes after the capacity that belong to no buffer.
    std::size_t guard = 0;
    bool capacity_unknown = false;
};

// Row `index` of batch 0 of a tensor built by FakeJvm::make_tensor.
inline Object* tensor_row(Object* tensor, int index) {
    return tensor->elements[0]->elements[static_cast<std::size_t>(index)];
}

class FakeJvm {
public:
    FakeJvm();
    FakeJvm(const FakeJvm&) = delete;
    FakeJvm& operator=(const FakeJvm&) = delete;
    ~FakeJvm();

    JNIEnv* env() { return &env_; }

    Object* make_float_array(std::string_view label, const std::vector<float>& values);
    Object* make_instance(std::string_view label);
    // A java.nio.ByteBuffer, every byte 0, labelled "buffer".
    Object* make_byte_buffer(const ByteBufferShape& shape);
    // float[1][rows][values_per_row], every value `fill`; labelled "tensor",
    // "batch" and "row <i>".
    Object* make_tensor(int rows, int values_per_row, float fill);

    // A local reference, as the JVM passes arguments to a native method.
    jobject local_ref(Object* object);
    // A reference outside the local frame, as for a receiver the callee must not touch.
    jobject global_ref(Object* object);
    // The object a reference returned by the library stands for.
    Object* object_of(jobject reference) const;

    // Failures, as a JVM reports them: null back and an exception pending.
    void fail_find_class(std::string_view name) { failing_class_ = String(name); }
    void fail_new_object_array() { fail_new_object_array_ = true; }
    // Counts calls from 0.
    void fail_new_float_array(int call) { failing_new_float_array_ = call; }
    // Null back, with an OutOfMemoryError pending only if `raise`.
    void fail_get_float_array_elements(int call, bool raise) {
        failing_get_elements_ = call;
        raise_on_failed_get_elements_ = raise;
    }
    void fail_get_method_id() { fail_get_method_id_ = true; }
    // The Java method called through CallBooleanMethod throws this.
    void throw_from_java_method(std::string_view class_name) { java_method_throws_ = String(class_name); }

    // Every modelled call, as "Function(argument, ...)".
    std::vector<std::string> calls() const;
    // Misuse seen: a call made with an exception pending, a null, deleted or
    // wrong reference, an unknown values pointer, an index out of range.
    std::vector<std::string> problems() const;

    const Object* pending_exception() const { return pending_; }
    int live_local_refs() const { return live_local_refs_; }
    int peak_local_refs() const { return peak_local_refs_; }
    int outstanding_elements() const;

private:
    struct Reference {
        Object* object;
        bool local;
        bool live;
    };
    struct Elements {
        Object* array;
        jfloat* values;
        bool released;
    };
    friend struct Dispatch;

    Object* add_object(Object::Kind kind, std::string_view label);
    jobject add_reference(Object* object, bool local);
    void enter(bool allowed_with_pending, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void problem(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void raise(const char* class_name, std::string_view message);
    const char* label_of(jobject reference) const;
    Object* resolve(jobject reference, const char* function);
    Object* resolve(jobject reference, Object::Kind kind, const char* function);
    Elements* elements_at(jfloat* values);

    jobject get_object_array_element(jobjectArray array, jsize index);
    jsize get_array_length(jarray array);
    jfloat* get_float_array_elements(jfloatArray array, jboolean* is_copy);
    void release_float_array_elements(jfloatArray array, jfloat* values, jint mode);
    void delete_local_ref(jobject reference);
    jclass find_class(const char* name);
    jobjectArray new_object_array(jsize length, jclass element_class, jobject initial);
    jfloatArray new_float_array(jsize length);
    void set_float_array_region(jfloatArray array, jsize start, jsize length, const jfloat* values);
    void set_object_array_element(jobjectArray array, jsize index, jobject value);
    jboolean exception_check();
    void exception_clear();
    jint throw_new(jclass type, const char* message);
    void* get_direct_buffer_address(jobject buffer);
    jlong get_direct_buffer_capacity(jobject buffer);
    jclass get_object_class(jobject object);
    jmethodID get_method_id(jclass type, const char* name, const char* signature);
    jboolean call_boolean_method(jobject object, jmethodID method);

    JNINativeInterface_ table_;
    JNIEnv env_;
    std::deque<Object, UncountedAllocator<Object>> objects_;
    std::deque<Reference, UncountedAllocator<Reference>> references_;
    Vector<Elements> elements_;
    Vector<String> calls_;
    Vector<String> problems_;
    Object* pending_ = nullptr;
    int live_local_refs_ = 0;
    int peak_local_refs_ = 0;
    int new_float_arrays_ = 0;
    int new_object_arrays_ = 0;
    int get_elements_calls_ = 0;
    String failing_class_;
    bool fail_new_object_array_ = false;
    int failing_new_float_array_ = -1;
    int failing_get_elements_ = -1;
    bool raise_on_failed_get_elements_ = false;
    bool fail_get_method_id_ = false;
    String java_method_throws_;
};

}  // namespace fake_jni
