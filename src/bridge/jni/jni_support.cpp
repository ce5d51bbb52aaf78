#include "jni_support.h"

#include "message.h"

namespace lumeno {

void refuse(JNIEnv* env, const char* class_name, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const Message text = vmessage(format, arguments);
    va_end(arguments);
    throw_java(env, class_name, text.c_str());
}

}  // namespace lumeno
