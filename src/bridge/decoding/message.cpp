#include "message.h"

#include <cstdio>

namespace lumeno {

Message vmessage(const char* format, va_list arguments) {
    Message result;
    std::vsnprintf(result.text.data(), result.text.size(), format, arguments);
    return result;
}

Message message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const Message result = vmessage(format, arguments);
    va_end(arguments);
    return result;
}

bool in_range(const char* name, int value, int lowest, int highest, Message* problem) {
    if (value < lowest || value > highest) {
        *problem = message("%s is %d; %d to %d expected", name, value, lowest, highest);
        return false;
    }
    return true;
}

}  // namespace lumeno
