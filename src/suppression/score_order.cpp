// Score order. NaN scores go first so that suppression takes them last, and
// the comparison stays a strict weak order with NaN present.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "suppression.h"

namespace {

bool scores_before(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && !std::isnan(b);
    }
    return a < b;
}

}  // namespace

std::vector<int> argsort_byscore(const std::vector<bbox>& records) {
    std::vector<int> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&records](int i, int j) {
        return scores_before(records[static_cast<std::size_t>(i)].score,
                             records[static_cast<std::size_t>(j)].score);
    });
    return order;
}
