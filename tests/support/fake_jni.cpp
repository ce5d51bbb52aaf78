/*
 * Builds a JNI function table in memory and routes calls made through it to a FakeJvm object.
 * Slots start out as traps that abort, and the modelled ones are then overwritten with Dispatch
 * functions, which recover the FakeJvm from a reserved slot and forward to its members. Such a
 * member logs the call through enter, turns its references into Objects through resolve, and then
 * acts, records a problem or raises a pending exception. Objects and references live in deques
 * that only grow, so raw pointers to them stay valid as long as the FakeJvm, even after a
 * reference is deleted.
 */
#include "fake_jni.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fake_jni {

namespace {

// Instantiated once per slot, so the slot number is part of the function itself. It reads no
// arguments, because it is reached through whatever function type the slot has.
template <std::size_t Slot>
void unmodelled_function() {
    std::fprintf(stderr,
                 "fake JNIEnv: the code under test called function table slot %zu, "
                 "which the fake does not model\n",
                 Slot);
    // Returning is not an option: the caller expects a result of a type this function does not
    // know.
    std::abort();
}

// Counts the reserved entries too, as they take up a pointer each.
constexpr std::size_t kSlots = sizeof(JNINativeInterface_) / sizeof(void*);
using Trap = void (*)();
// Fails to compile if the table's size is not a whole number of pointers or if function and data
// pointers differ in size; the byte copy in fill_with_traps relies on both.
static_assert(sizeof(JNINativeInterface_) == kSlots * sizeof(Trap), "the table is a row of pointers");

// The index sequence expands into one trap per slot, in table order, so trap N lands in slot N.
template <std::size_t... Slots>
void fill_with_traps(JNINativeInterface_& table, std::index_sequence<Slots...>) {
    const Trap traps[] = {&unmodelled_function<Slots>...};
    // Copied as raw bytes because the members have many different function pointer types that a
    // Trap cannot be assigned to.
    std::memcpy(static_cast<void*>(&table), traps, sizeof traps);
}

// The only Java method the library calls: Buffer.isReadOnly().
const char kIsReadOnly = 0;
// The ID is just the address of a static byte. It is compared for identity and never dereferenced.
jmethodID is_read_only_id() { return reinterpret_cast<jmethodID>(const_cast<char*>(&kIsReadOnly)); }

// Text beyond 255 characters is cut off, so long log entries and problems may be incomplete. The
// caller keeps ownership of the argument list and must end it.
String formatted(const char* format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    return String(text);
}

}  // namespace

// The table's entries: each finds its FakeJvm through the first reserved slot.
struct Dispatch {
    // Valid only for an env whose table went through install, which stores the FakeJvm in
    // reserved0.
    static FakeJvm& jvm(JNIEnv* env) { return *static_cast<FakeJvm*>(env->functions->reserved0); }

    static jobject JNICALL GetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
        return jvm(env).get_object_array_element(array, index);
    }
    static jsize JNICALL GetArrayLength(JNIEnv* env, jarray array) {
        return jvm(env).get_array_length(array);
    }
    static jfloat* JNICALL GetFloatArrayElements(JNIEnv* env, jfloatArray array, jboolean* is_copy) {
        return jvm(env).get_float_array_elements(array, is_copy);
    }
    static void JNICALL ReleaseFloatArrayElements(JNIEnv* env, jfloatArray array, jfloat* values,
                                                  jint mode) {
        jvm(env).release_float_array_elements(array, values, mode);
    }
    static void JNICALL DeleteLocalRef(JNIEnv* env, jobject reference) {
        jvm(env).delete_local_ref(reference);
    }
    static jclass JNICALL FindClass(JNIEnv* env, const char* name) { return jvm(env).find_class(name); }
    static jobjectArray JNICALL NewObjectArray(JNIEnv* env, jsize length, jclass element_class,
                                               jobject initial) {
        return jvm(env).new_object_array(length, element_class, initial);
    }
    static jfloatArray JNICALL NewFloatArray(JNIEnv* env, jsize length) {
        return jvm(env).new_float_array(length);
    }
    static void JNICALL SetFloatArrayRegion(JNIEnv* env, jfloatArray array, jsize start, jsize length,
                                            const jfloat* values) {
        jvm(env).set_float_array_region(array, start, length, values);
    }
    static void JNICALL SetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index,
                                              jobject value) {
        jvm(env).set_object_array_element(array, index, value);
    }
    static jboolean JNICALL ExceptionCheck(JNIEnv* env) { return jvm(env).exception_check(); }
    static void JNICALL ExceptionClear(JNIEnv* env) { jvm(env).exception_clear(); }
    static jint JNICALL ThrowNew(JNIEnv* env, jclass type, const char* message) {
        return jvm(env).throw_new(type, message);
    }

    static void* JNICALL GetDirectBufferAddress(JNIEnv* env, jobject buffer) {
        return jvm(env).get_direct_buffer_address(buffer);
    }
    static jlong JNICALL GetDirectBufferCapacity(JNIEnv* env, jobject buffer) {
        return jvm(env).get_direct_buffer_capacity(buffer);
    }
    static jclass JNICALL GetObjectClass(JNIEnv* env, jobject object) { return jvm(env).get_object_class(object); }
    static jmethodID JNICALL GetMethodID(JNIEnv* env, jclass type, const char* name, const char* signature) {
        return jvm(env).get_method_id(type, name, signature);
    }
    // The C++ wrapper CallBooleanMethod collects its variadic arguments and calls this V form, so
    // this is the slot to fill. The arguments are dropped because isReadOnly takes none.
    static jboolean JNICALL CallBooleanMethodV(JNIEnv* env, jobject object, jmethodID method, va_list) {
        return jvm(env).call_boolean_method(object, method);
    }

    // The traps must go in first: they cover the whole table, reserved slots included, and would
    // otherwise wipe out reserved0 and the modelled entries. A newly modelled function needs a
    // line here, or its slot keeps aborting.
    static void install(JNINativeInterface_& table, FakeJvm* jvm) {
        fill_with_traps(table, std::make_index_sequence<kSlots>());
        table.reserved0 = jvm;
        table.GetObjectArrayElement = &GetObjectArrayElement;
        table.GetArrayLength = &GetArrayLength;
        table.GetFloatArrayElements = &GetFloatArrayElements;
        table.ReleaseFloatArrayElements = &ReleaseFloatArrayElements;
        table.DeleteLocalRef = &DeleteLocalRef;
        table.FindClass = &FindClass;
        table.NewObjectArray = &NewObjectArray;
        table.NewFloatArray = &NewFloatArray;
        table.SetFloatArrayRegion = &SetFloatArrayRegion;
        table.SetObjectArrayElement = &SetObjectArrayElement;
        table.ExceptionCheck = &ExceptionCheck;
        table.ExceptionClear = &ExceptionClear;
        table.ThrowNew = &ThrowNew;
        table.GetDirectBufferAddress = &GetDirectBufferAddress;
        table.GetDirectBufferCapacity = &GetDirectBufferCapacity;
        table.GetObjectClass = &GetObjectClass;
        table.GetMethodID = &GetMethodID;
        table.CallBooleanMethodV = &CallBooleanMethodV;
    }
};

// The table stores this object's address and env_ points at its own table_, so a FakeJvm has to
// stay where it was constructed.
FakeJvm::FakeJvm() {
    Dispatch::install(table_, this);
    env_.functions = &table_;
}

// Frees the copies that the code under test never released. Released ones were freed at that
// moment and must be skipped to avoid a double free.
FakeJvm::~FakeJvm() {
    for (const Elements& elements : elements_) {
        if (!elements.released) {
            std::free(elements.values);
        }
    }
}

// Growing a deque at its end leaves existing elements in place, which is why the returned pointer
// can be stored in arrays, references and pending_. Creating an object makes no reference to it.
Object* FakeJvm::add_object(Object::Kind kind, std::string_view label) {
    Object& object = objects_.emplace_back();
    object.kind = kind;
    object.label = String(label);
    return &object;
}

// Copies through iterators because the two vectors have different allocator types.
Object* FakeJvm::make_float_array(std::string_view label, const std::vector<float>& values) {
    Object* array = add_object(Object::Kind::kFloatArray, label);
    array->floats.assign(values.begin(), values.end());
    return array;
}

Object* FakeJvm::make_instance(std::string_view label) { return add_object(Object::Kind::kInstance, label); }

// Lays out the storage as offset bytes, then the capacity, then the guard bytes. Only the middle
// part is the buffer as the code under test sees it.
Object* FakeJvm::make_byte_buffer(const ByteBufferShape& shape) {
    Object* buffer = add_object(Object::Kind::kByteBuffer, "buffer");
    // Reserved storage gives even an empty direct buffer an address, as a JVM does.
    buffer->bytes.reserve(shape.offset + shape.capacity + shape.guard + 1);
    buffer->bytes.assign(shape.offset + shape.capacity + shape.guard, 0);
    buffer->offset = shape.offset;
    buffer->guard = shape.guard;
    buffer->direct = shape.direct;
    buffer->read_only = shape.read_only;
    buffer->capacity_unknown = shape.capacity_unknown;
    // Follows the JVM's own naming: a read-only direct buffer becomes java/nio/DirectByteBufferR.
    const char* const type = shape.direct ? "java/nio/DirectByteBuffer" : "java/nio/HeapByteBuffer";
    buffer->class_name = String(type) + (shape.read_only ? "R" : "");
    return buffer;
}

// The outer array holds exactly one batch. No references are created, so building a tensor leaves
// the local reference counts alone. values_per_row must not be negative, as the cast would make it
// a huge count.
Object* FakeJvm::make_tensor(int rows, int values_per_row, float fill) {
    Object* batch = add_object(Object::Kind::kObjectArray, "batch");
    for (int index = 0; index < rows; ++index) {
        char label[32];
        std::snprintf(label, sizeof label, "row %d", index);
        Object* row = add_object(Object::Kind::kFloatArray, label);
        row->floats.assign(static_cast<std::size_t>(values_per_row), fill);
        batch->elements.push_back(row);
    }
    Object* tensor = add_object(Object::Kind::kObjectArray, "tensor");
    tensor->elements.push_back(batch);
    return tensor;
}

// The handle is the address of a new table entry, so two references to one object differ and can
// be deleted separately. Entries are never erased, which lets later calls recognise a deleted one.
jobject FakeJvm::add_reference(Object* object, bool local) {
    references_.push_back(Reference{object, local, true});
    if (local) {
        // The live count goes up before the comparison: with 3 live and a peak of 3, both become
        // 4.
        peak_local_refs_ = std::max(peak_local_refs_, ++live_local_refs_);
    }
    return reinterpret_cast<jobject>(&references_.back());
}

// References made by a test count towards the live and peak totals just like those returned by JNI
// calls.
jobject FakeJvm::local_ref(Object* object) { return add_reference(object, true); }
// Not counted as local, and passing it to DeleteLocalRef is recorded as a problem.
jobject FakeJvm::global_ref(Object* object) { return add_reference(object, false); }

// Unlike resolve, this ignores whether the reference is still live and records nothing, so a test
// can inspect results without changing the log.
Object* FakeJvm::object_of(jobject reference) const {
    return reference == nullptr ? nullptr : reinterpret_cast<const Reference*>(reference)->object;
}

// Each entry is converted to an ordinary std::string, since the log's strings use a different
// allocator.
std::vector<std::string> FakeJvm::calls() const {
    return std::vector<std::string>(calls_.begin(), calls_.end());
}

std::vector<std::string> FakeJvm::problems() const {
    return std::vector<std::string>(problems_.begin(), problems_.end());
}

// Counts fetches, not arrays: fetching one array twice and releasing one copy leaves 1. A
// JNI_COMMIT release does not lower the count.
int FakeJvm::outstanding_elements() const {
    return static_cast<int>(std::count_if(elements_.begin(), elements_.end(),
                                          [](const Elements& elements) { return !elements.released; }));
}

// Logs the call before anything can fail, so rejected calls show up too. A call made while an
// exception is pending is recorded as a problem but still carried out.
void FakeJvm::enter(bool allowed_with_pending, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    calls_.push_back(formatted(format, arguments));
    va_end(arguments);
    if (pending_ != nullptr && !allowed_with_pending) {
        problem("%s called with %s pending", calls_.back().c_str(), pending_->class_name.c_str());
    }
}

void FakeJvm::problem(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    problems_.push_back(formatted(format, arguments));
    va_end(arguments);
}

// Replaces any exception already pending. The throwable stays in objects_, so a pointer from
// pending_exception() outlives a later clear.
void FakeJvm::raise(const char* class_name, std::string_view message) {
    Object* exception = add_object(Object::Kind::kThrowable, class_name);
    exception->class_name = String(class_name);
    exception->message = String(message);
    pending_ = exception;
}

// Judges nothing and records nothing, so that a call with a bad reference can be logged before
// resolve reports it. The text belongs to the object and must not be freed.
const char* FakeJvm::label_of(jobject reference) const {
    if (reference == nullptr) {
        return "null";
    }
    const Reference* entry = reinterpret_cast<const Reference*>(reference);
    return entry->live ? entry->object->label.c_str() : "<deleted reference>";
}

// The reference must be null or have come from this FakeJvm, because it is read directly as a
// table entry. A null result means the problem has already been recorded.
Object* FakeJvm::resolve(jobject reference, const char* function) {
    if (reference == nullptr) {
        problem("%s got a null reference", function);
        return nullptr;
    }
    const Reference* entry = reinterpret_cast<const Reference*>(reference);
    if (!entry->live) {
        problem("%s got a deleted reference to %s", function, entry->object->label.c_str());
        return nullptr;
    }
    return entry->object;
}

Object* FakeJvm::resolve(jobject reference, Object::Kind kind, const char* function) {
    Object* object = resolve(reference, function);
    // A null object was reported by the other overload, so it is passed on without a second
    // report.
    if (object != nullptr && object->kind != kind) {
        problem("%s got %s, an object of the wrong kind", function, object->label.c_str());
        return nullptr;
    }
    return object;
}

// The order also matters for correctness: malloc may reuse a freed address, leaving older released
// records with the same pointer, and only the newest describes the current copy. The result is
// valid until the next fetch grows elements_.
FakeJvm::Elements* FakeJvm::elements_at(jfloat* values) {
    // The most recent first: rows are released right after they are fetched.
    const auto found = std::find_if(elements_.rbegin(), elements_.rend(),
                                    [values](const Elements& elements) { return elements.values == values; });
    return found == elements_.rend() ? nullptr : &*found;
}

// Each successful fetch creates a new local reference, so a loop that does not delete them raises
// the peak. A bad index raises an exception without being recorded as a problem.
jobject FakeJvm::get_object_array_element(jobjectArray array, jsize index) {
    enter(false, "GetObjectArrayElement(%s, %d)", label_of(array), index);
    Object* object = resolve(array, Object::Kind::kObjectArray, "GetObjectArrayElement");
    if (object == nullptr) {
        return nullptr;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= object->elements.size()) {
        char message[96];
        std::snprintf(message, sizeof message, "Index %d out of bounds for length %zu", index,
                      object->elements.size());
        raise("java/lang/ArrayIndexOutOfBoundsException", message);
        return nullptr;
    }
    Object* element = object->elements[static_cast<std::size_t>(index)];
    // A null element is a normal result here: null comes back with no exception pending.
    return element == nullptr ? nullptr : add_reference(element, true);
}

// Returns 0 for a bad reference or a non-array as well as for an empty array; only the problem
// list tells them apart.
jsize FakeJvm::get_array_length(jarray array) {
    enter(false, "GetArrayLength(%s)", label_of(array));
    const Object* object = resolve(array, "GetArrayLength");
    if (object == nullptr) {
        return 0;
    }
    switch (object->kind) {
        case Object::Kind::kFloatArray:
            return static_cast<jsize>(object->floats.size());
        case Object::Kind::kObjectArray:
            return static_cast<jsize>(object->elements.size());
        default:
            problem("GetArrayLength got %s, which is not an array", object->label.c_str());
            return 0;
    }
}

jfloat* FakeJvm::get_float_array_elements(jfloatArray array, jboolean* is_copy) {
    enter(false, "GetFloatArrayElements(%s, %s)", label_of(array), is_copy == nullptr ? "null" : "&is_copy");
    Object* object = resolve(array, Object::Kind::kFloatArray, "GetFloatArrayElements");
    if (object == nullptr) {
        return nullptr;
    }
    // The counter moves on for failed calls too, so a configured failure hits one call and later
    // ones succeed. It starts at 0, and the default of -1 never matches. Calls with a bad array
    // are not counted.
    if (get_elements_calls_++ == failing_get_elements_) {
        if (raise_on_failed_get_elements_) {
            raise("java/lang/OutOfMemoryError", "Java heap space");
        }
        return nullptr;
    }
    // A copy, as HotSpot gives: writes reach the array only on release.
    const std::size_t count = object->floats.size();
    // Asks for room for at least one float, since malloc may return null for size 0 and that would
    // look like a failure.
    auto* values = static_cast<jfloat*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(jfloat)));
    if (values == nullptr) {
        // Returning null would be indistinguishable from an injected failure.
        std::abort();
    }
    std::copy(object->floats.begin(), object->floats.end(), values);
    if (is_copy != nullptr) {
        *is_copy = JNI_TRUE;
    }
    // The record stays after release, marked as released, so that a second release of the same
    // pointer can be recognised.
    elements_.push_back(Elements{object, values, false});
    return values;
}

void FakeJvm::release_float_array_elements(jfloatArray array, jfloat* values, jint mode) {
    // Looked up before the call is logged, because the log entry names the array the pointer came
    // from instead of printing an address that varies between runs.
    Elements* elements = elements_at(values);
    char pointer[64] = "an unknown pointer";
    if (elements != nullptr) {
        std::snprintf(pointer, sizeof pointer, "values of %s", elements->array->label.c_str());
    }
    enter(true, "ReleaseFloatArrayElements(%s, %s, %d)", label_of(array), pointer, mode);
    Object* object = resolve(array, Object::Kind::kFloatArray, "ReleaseFloatArrayElements");
    if (object == nullptr) {
        return;
    }
    // Rejects an unknown pointer, a repeated release and a pointer fetched from another array.
    // Nothing is copied or freed in these cases.
    if (elements == nullptr || elements->released || elements->array != object) {
        problem("ReleaseFloatArrayElements got %s, not unreleased values of %s", pointer, object->label.c_str());
        return;
    }
    // Mode 0 copies back and frees, JNI_COMMIT only copies back, JNI_ABORT only frees. If a value
    // was changed from 0.5 to 0.7 in the copy, the array reads 0.7 after the first two and still
    // 0.5 after JNI_ABORT.
    if (mode == 0 || mode == JNI_COMMIT) {
        std::copy(values, values + object->floats.size(), object->floats.begin());
    }
    if (mode == 0 || mode == JNI_ABORT) {
        std::free(values);
        elements->released = true;
    }
}

void FakeJvm::delete_local_ref(jobject reference) {
    enter(true, "DeleteLocalRef(%s)", label_of(reference));
    if (reference == nullptr) {
        problem("DeleteLocalRef got a null reference");
        return;
    }
    Reference* entry = reinterpret_cast<Reference*>(reference);
    if (!entry->live || !entry->local) {
        problem("DeleteLocalRef got %s, which is not a live local reference", entry->object->label.c_str());
        return;
    }
    // Only marked, not removed, so that using the handle later is reported as a deleted reference.
    entry->live = false;
    --live_local_refs_;
}

// Every successful lookup creates a new class object, so two lookups of one name give different
// Objects; compare class_name instead. The failure set by fail_find_class needs an exact match of
// the name as passed.
jclass FakeJvm::find_class(const char* name) {
    enter(false, "FindClass(\"%s\")", name);
    if (failing_class_ == name) {
        raise("java/lang/NoClassDefFoundError", name);
        return nullptr;
    }
    const String label = String("class ") + name;
    Object* type = add_object(Object::Kind::kClass, label.c_str());
    type->class_name = String(name);
    return static_cast<jclass>(add_reference(type, true));
}

jobjectArray FakeJvm::new_object_array(jsize length, jclass element_class, jobject initial) {
    enter(false, "NewObjectArray(%d, %s, %s)", length, label_of(element_class), label_of(initial));
    if (resolve(element_class, Object::Kind::kClass, "NewObjectArray") == nullptr || length < 0) {
        problem("NewObjectArray got a negative length or no class");
        return nullptr;
    }
    if (fail_new_object_array_) {
        raise("java/lang/OutOfMemoryError", "Java heap space");
        return nullptr;
    }
    char label[32];
    // Only arrays actually created are numbered, unlike in new_float_array.
    std::snprintf(label, sizeof label, "new array #%d", new_object_arrays_++);
    Object* array = add_object(Object::Kind::kObjectArray, label);
    array->elements.assign(static_cast<std::size_t>(length), object_of(initial));
    return static_cast<jobjectArray>(add_reference(array, true));
}

jfloatArray FakeJvm::new_float_array(jsize length) {
    enter(false, "NewFloatArray(%d)", length);
    // Failed calls use up a number too: if call 0 is made to fail, the next array is labelled #1.
    // The label therefore matches the index given to fail_new_float_array.
    const int call = new_float_arrays_++;
    if (call == failing_new_float_array_) {
        raise("java/lang/OutOfMemoryError", "Java heap space");
        return nullptr;
    }
    char label[32];
    std::snprintf(label, sizeof label, "new float[] #%d", call);
    Object* array = add_object(Object::Kind::kFloatArray, label);
    // A negative length becomes 0, because the cast would otherwise turn it into an enormous size.
    array->floats.assign(static_cast<std::size_t>(std::max(length, 0)), 0.0f);
    return static_cast<jfloatArray>(add_reference(array, true));
}

void FakeJvm::set_float_array_region(jfloatArray array, jsize start, jsize length, const jfloat* values) {
    enter(false, "SetFloatArrayRegion(%s, %d, %d)", label_of(array), start, length);
    Object* object = resolve(array, Object::Kind::kFloatArray, "SetFloatArrayRegion");
    if (object == nullptr) {
        return;
    }
    // The sign checks come first so that the casts keep their values. For an array of 6, start 2
    // with length 4 reaches 6 and fits, while start 3 with length 4 reaches 7 and is refused
    // before anything is written.
    if (start < 0 || length < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > object->floats.size()) {
        problem("SetFloatArrayRegion out of range of %s", object->label.c_str());
        raise("java/lang/ArrayIndexOutOfBoundsException", "region out of range");
        return;
    }
    std::copy(values, values + length, object->floats.begin() + start);
}

void FakeJvm::set_object_array_element(jobjectArray array, jsize index, jobject value) {
    enter(false, "SetObjectArrayElement(%s, %d, %s)", label_of(array), index, label_of(value));
    Object* object = resolve(array, Object::Kind::kObjectArray, "SetObjectArrayElement");
    // Null is a legal element, so it bypasses resolve, which would report it.
    Object* element = value == nullptr ? nullptr : resolve(value, "SetObjectArrayElement");
    if (object == nullptr) {
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= object->elements.size()) {
        problem("SetObjectArrayElement index %d out of range of %s", index, object->label.c_str());
        raise("java/lang/ArrayIndexOutOfBoundsException", "index out of range");
        return;
    }
    // Stores the object, not the reference, so the caller may delete its local reference
    // afterwards without affecting the array.
    object->elements[static_cast<std::size_t>(index)] = element;
}

// Looks without clearing: the exception stays pending until ExceptionClear or until another one
// replaces it.
jboolean FakeJvm::exception_check() {
    enter(true, "ExceptionCheck()");
    return pending_ == nullptr ? JNI_FALSE : JNI_TRUE;
}

void FakeJvm::exception_clear() {
    enter(true, "ExceptionClear()");
    pending_ = nullptr;
}

// Throwing while another exception is pending is recorded by enter, and the new exception then
// takes its place. Returns 0 on success and -1 if the class reference is unusable, in which case
// nothing is raised.
jint FakeJvm::throw_new(jclass type, const char* message) {
    enter(false, "ThrowNew(%s, \"%s\")", label_of(type), message);
    const Object* object = resolve(type, Object::Kind::kClass, "ThrowNew");
    if (object == nullptr) {
        return -1;
    }
    raise(object->class_name.c_str(), message);
    return 0;
}

void* FakeJvm::get_direct_buffer_address(jobject buffer) {
    enter(false, "GetDirectBufferAddress(%s)", label_of(buffer));
    Object* object = resolve(buffer, Object::Kind::kByteBuffer, "GetDirectBufferAddress");
    // A heap buffer gives null without a recorded problem, since asking is a legitimate way to
    // find out whether a buffer is direct.
    return object == nullptr || !object->direct ? nullptr : object->bytes.data() + object->offset;
}

jlong FakeJvm::get_direct_buffer_capacity(jobject buffer) {
    enter(false, "GetDirectBufferCapacity(%s)", label_of(buffer));
    const Object* object = resolve(buffer, Object::Kind::kByteBuffer, "GetDirectBufferCapacity");
    if (object == nullptr || !object->direct || object->capacity_unknown) {
        return -1;
    }
    // Works back from the storage size: with offset 4, capacity 16 and guard 8 there are 28 bytes,
    // and 28 - 4 - 8 gives 16.
    return static_cast<jlong>(object->bytes.size() - object->offset - object->guard);
}

// Creates a new class object and a new local reference on each successful call; the caller has one
// more reference to delete.
jclass FakeJvm::get_object_class(jobject object) {
    enter(false, "GetObjectClass(%s)", label_of(object));
    const Object* instance = resolve(object, "GetObjectClass");
    if (instance == nullptr) {
        return nullptr;
    }
    const String label = String("class ") + instance->class_name;
    Object* type = add_object(Object::Kind::kClass, label.c_str());
    type->class_name = instance->class_name;
    return static_cast<jclass>(add_reference(type, true));
}

jmethodID FakeJvm::get_method_id(jclass type, const char* name, const char* signature) {
    enter(false, "GetMethodID(%s, \"%s\", \"%s\")", label_of(type), name, signature);
    const Object* object = resolve(type, Object::Kind::kClass, "GetMethodID");
    // The class itself is not checked for having the method: any class object will do as long as
    // the name and signature match.
    const bool known = String(name) == "isReadOnly" && String(signature) == "()Z";
    if (object == nullptr || !known || fail_get_method_id_) {
        raise("java/lang/NoSuchMethodError", name);
        return nullptr;
    }
    return is_read_only_id();
}

jboolean FakeJvm::call_boolean_method(jobject object, jmethodID method) {
    enter(false, "CallBooleanMethod(%s, %s)", label_of(object),
          method == is_read_only_id() ? "isReadOnly" : "an unknown method");
    const Object* buffer = resolve(object, Object::Kind::kByteBuffer, "CallBooleanMethod");
    if (buffer == nullptr || method != is_read_only_id()) {
        problem("CallBooleanMethod got no byte buffer or an unknown method");
        return JNI_FALSE;
    }
    // A thrown exception also comes back as JNI_FALSE, the same value as for a writable buffer, so
    // the caller has to check for an exception before using the result.
    if (!java_method_throws_.empty()) {
        raise(java_method_throws_.c_str(), "thrown by isReadOnly");
        return JNI_FALSE;
    }
    return buffer->read_only ? JNI_TRUE : JNI_FALSE;
}

}  // namespace fake_jni
