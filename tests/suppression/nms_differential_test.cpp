// Holds the fast suppression to the literal composition of the primitives,
// bit for bit, over generated candidate sets and thresholds.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "bits.h"
#include "candidates.h"
#include "literal_nms.h"
#include "suppression.h"

namespace {

const float kThresholds[] = {-0.5f, -0.0f, 0.0f,  1e-6f, 0.1f, 0.3f, 0.45f,
                             0.5f,  0.7f,  0.99f, 1.0f,  1.5f, std::numeric_limits<float>::quiet_NaN()};

struct Family {
    const char* name;
    std::function<std::vector<bbox>(Random&, int)> generate;
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

class AgainstLiteral : public ::testing::TestWithParam<Family> {};

TEST_P(AgainstLiteral, GivesTheSameBits) {
    Random random(2024);
    for (int round = 0; round < 40; ++round) {
        const int count = random.below(120);
        const std::vector<bbox> records = GetParam().generate(random, count);
        for (const float threshold : kThresholds) {
            const std::vector<bbox> expected = literal_nms(records, threshold);
            const std::vector<bbox> actual = nms(records, threshold);
            ASSERT_TRUE(same_bits(actual, expected))
                << "round " << round << ", " << count << " records, threshold " << threshold
                << "\nexpected " << ::testing::PrintToString(expected) << "\nactual "
                << ::testing::PrintToString(actual);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, AgainstLiteral,
    ::testing::Values(
        Family{"scattered", scattered_candidates},
        Family{"clustered", [](Random& r, int n) { return clustered_candidates(r, n, 1 + r.below(6)); }},
        Family{"degenerate", degenerate_candidates}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AgainstLiteral, LargeClusteredAndScatteredSets) {
    Random random(99);
    for (const int count : {1000, 3000}) {
        const std::vector<bbox> clustered = clustered_candidates(random, count, 20);
        const std::vector<bbox> scattered = scattered_candidates(random, count);
        for (const float threshold : {0.0f, 0.45f}) {
            EXPECT_TRUE(same_bits(nms(clustered, threshold), literal_nms(clustered, threshold)));
            EXPECT_TRUE(same_bits(nms(scattered, threshold), literal_nms(scattered, threshold)));
        }
    }
}

}  // namespace
