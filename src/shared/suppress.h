// Greedy suppression under either overlap rule: the fast form behind the
// exported nms, and the forms the bridge's entry points choose from.
#pragma once

#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include "lumeno/suppression.h"

namespace lumeno {

// What a kept record's overlap with a lower-scoring one is divided by.
//  kOwnArea: the lower-scoring record's own area, extents counted inclusively
//            (right - left + 1): the library's own rule, that of nms.
//  kIou:     the union of the two, extents as plain differences
//            (right - left): intersection over union.
// The list of rules: a new rule is an entry here (kLastOverlapRule moved to
// it) and in OverlapRule.java, whose ordinals are these values, its kernel (a
// RuleKernel in overlap_kernel.h) and its reference (literal_overlap in
// literal_overlap.cpp). The dispatch, the kernels' instantiations and the
// detector's set-up follow the list.
enum class OverlapRule { kIou, kOwnArea };
constexpr OverlapRule kLastOverlapRule = OverlapRule::kOwnArea;

// f(std::integral_constant<OverlapRule, rule>{}): a rule known at run time
// handed on as a compile-time one.
template <typename F, int index = 0>
decltype(auto) with_overlap_rule(OverlapRule rule, const F& f) {
    constexpr auto candidate = static_cast<OverlapRule>(index);
    if constexpr (candidate == kLastOverlapRule) {
        return f(std::integral_constant<OverlapRule, candidate>{});
    } else {
        if (rule == candidate) {
            return f(std::integral_constant<OverlapRule, candidate>{});
        }
        return with_overlap_rule<F, index + 1>(rule, f);
    }
}

// Which records may suppress one another: those of the same class only, or all.
enum class Grouping { kByClass, kClassAgnostic };

// The kept records, highest score first, in the score order of
// argsort_byscore: a record is removed when its overlap with a record kept
// before it is strictly greater than the threshold. Of two equal scores the
// later position is taken first.
std::vector<bbox> suppress(const std::vector<bbox>& records, float threshold, OverlapRule rule);

// No cap on the records kept.
constexpr std::size_t kKeepAll = std::numeric_limits<std::size_t>::max();

// The positions of the records suppress keeps, in its order; with a cap, the
// first `cap` of them, suppression stopping once they are kept.
std::vector<int> kept_positions(const std::vector<bbox>& records, float threshold, OverlapRule rule,
                                std::size_t cap = kKeepAll);

// Suppression as the reference pipelines run it, on the coordinates as they
// stand: by class, the records of each label (0 to classes - 1) among
// themselves; class-agnostic, all at once. Of two equal scores (+0 and -0
// alike) the earlier position is taken first. The kept positions, highest
// score first, equal scores earlier position first, NaN scores last. With a
// cap, the first `cap` of them: each group stops once it has kept that many.
std::vector<int> kept_in_groups(const std::vector<bbox>& records, int classes, float threshold, OverlapRule rule,
                                Grouping grouping, std::size_t cap = kKeepAll);

// Every position, in the order kept_in_groups gives what it keeps.
std::vector<int> in_result_order(const std::vector<bbox>& records);

}  // namespace lumeno
