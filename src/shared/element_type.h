// How a tensor's elements are stored, for the network's output and input alike.
#pragma once

namespace lumeno {

enum class ElementType { kFloat32, kUint8, kInt8 };

}  // namespace lumeno
