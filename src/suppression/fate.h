// What became of each record during suppression, by position.
#pragma once

namespace lumeno {

enum class Fate : unsigned char { kPending, kRemoved, kKept };

}  // namespace lumeno
