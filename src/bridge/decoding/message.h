// Text of a refusal, formatted without touching the heap, since it may be
// raised because native memory ran out.
#pragma once

#include <array>
#include <cstdarg>

namespace lumeno {

struct Message {
    std::array<char, 160> text{};
    const char* c_str() const { return text.data(); }
};

__attribute__((format(printf, 1, 0))) Message vmessage(const char* format, va_list arguments);
__attribute__((format(printf, 1, 2))) Message message(const char* format, ...);

// False with `problem` saying "<name> is <value>; <lowest> to <highest>
// expected" when the value lies outside.
bool in_range(const char* name, int value, int lowest, int highest, Message* problem);

}  // namespace lumeno
