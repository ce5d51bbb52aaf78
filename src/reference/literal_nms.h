// Suppression written as the plain composition of the column primitives:
// the oracle every faster form is held to.
#pragma once

#include <vector>

#include "lumeno/suppression.h"

std::vector<bbox> literal_nms(const std::vector<bbox>& records, const float& threshold);
