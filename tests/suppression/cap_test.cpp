// A cap stops suppression early, and the result is the uncapped result's
// first `cap` positions, on every path suppression can take: the plain pass
// for small sets and sets the grid cannot index, the index, the all-isolated
// shortcut and a NaN threshold; by class, where each class stops on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "candidates.h"
#include "suppress.h"

namespace {

using lumeno::Grouping;
using lumeno::OverlapRule;

// Serves both as the bound for the random labels and as the class count given to kept_in_groups,
// so the labels drawn are 0 to 4 and stay within that count.
constexpr int kClasses = 5;

struct Set {
    const char* name;
    std::function<std::vector<bbox>(Random&)> make;
    float threshold;
};

// Replaces the labels the generators gave, which may run past kClasses. The records are complete
// before the first label is drawn, so one seed fixes both.
std::vector<bbox> labelled(std::vector<bbox> records, Random& random) {
    for (bbox& record : records) {
        record.label = random.below(kClasses);
    }
    return records;
}

// Sizes matter here: 90 records are few enough for the plain pass, while the larger sets get past
// that limit.
const Set kSets[] = {
    {"small clustered", [](Random& r) { return labelled(clustered_candidates(r, 90, 8), r); }, 0.45f},
    {"clustered, indexed", [](Random& r) { return labelled(clustered_candidates(r, 2000, 40), r); }, 0.45f},
    {"scattered, indexed", [](Random& r) { return labelled(scattered_candidates(r, 3000), r); }, 0.3f},
    {"all isolated", [](Random& r) { return labelled(separate_candidates(r, 1000), r); }, 0.45f},
    {"degenerate, plain pass", [](Random& r) { return labelled(degenerate_candidates(r, 600), r); }, 0.45f},
    {"scattered, zero threshold", [](Random& r) { return labelled(scattered_candidates(r, 400), r); }, 0.0f},
    {"NaN threshold",
     [](Random& r) { return labelled(clustered_candidates(r, 400, 10), r); },
     std::numeric_limits<float>::quiet_NaN()},
};

// The min keeps resize from growing the list: with 5 positions and a cap of 6, it would otherwise
// append a false position 0.
std::vector<int> first(std::vector<int> positions, std::size_t cap) {
    positions.resize(std::min(positions.size(), cap));
    return positions;
}

// For 10 kept this gives 0, 1, 2, 5, 9, 10 and 11: nothing, early stops, one short, exact and one
// over. The check on 0 stops the unsigned subtraction from wrapping.
std::vector<std::size_t> caps_for(std::size_t kept) {
    return {0, 1, 2, kept / 2, kept > 0 ? kept - 1 : 0, kept, kept + 1};
}

TEST(Cap, KeptPositionsAreTheFirstOfTheUncapped) {
    for (const Set& set : kSets) {
        // Seeded afresh per set, so adding or reordering sets leaves the others' records
        // unchanged.
        Random random(7);
        const std::vector<bbox> records = set.make(random);
        for (const OverlapRule rule : {OverlapRule::kOwnArea, OverlapRule::kIou}) {
            const std::vector<int> all = lumeno::kept_positions(records, set.threshold, rule);
            // With at least 4 kept, the cap of kept - 1 is 3 or more, distinct from the fixed
            // small caps.
            ASSERT_GT(all.size(), 3u) << set.name;
            for (const std::size_t cap : caps_for(all.size())) {
                EXPECT_EQ(first(all, cap), lumeno::kept_positions(records, set.threshold, rule, cap))
                    << set.name << ", cap " << cap;
            }
        }
    }
}

TEST(Cap, KeptInGroupsAreTheFirstOfTheUncapped) {
    for (const Set& set : kSets) {
        Random random(11);
        const std::vector<bbox> records = set.make(random);
        for (const Grouping grouping : {Grouping::kByClass, Grouping::kClassAgnostic}) {
            const std::vector<int> all =
                lumeno::kept_in_groups(records, kClasses, set.threshold, OverlapRule::kIou, grouping);
            ASSERT_GT(all.size(), 3u) << set.name;
            for (const std::size_t cap : caps_for(all.size())) {
                // The cap counts positions over all classes together: by class, a cap of 2 must
                // give 2 in total, not 2 for each of the five.
                EXPECT_EQ(first(all, cap),
                          lumeno::kept_in_groups(records, kClasses, set.threshold, OverlapRule::kIou, grouping, cap))
                    << set.name << ", cap " << cap;
            }
        }
    }
}

}  // namespace
