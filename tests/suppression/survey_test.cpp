// The survey that decides whether the grid may index a set: it must see every
// coordinate of every record, whatever its sign and wherever it stands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "candidate_index.h"
#include "lumeno/suppression.h"

namespace {

std::vector<bbox> unit_boxes(int count) {
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<float>(i);
        records.push_back(bbox{x, x, x + 1, x + 1, 0.5f, 0});
    }
    return records;
}

float* field_of(bbox& record, int field) {
    float* fields[] = {&record.x1, &record.y1, &record.x2, &record.y2};
    return fields[field];
}

// Records are read in pairs, so both sizes are tried: an odd one leaves the
// last record to be read on its own.
TEST(Survey, SeesTheLargestMagnitudeOfEveryCoordinate) {
    for (const int count : {6, 7}) {
        for (const int position : {0, 1, count - 1}) {
            for (int field = 0; field < 4; ++field) {
                for (const float value : {-700.5f, 700.5f, -3.0e12f, 3.0e12f,
                                          -std::numeric_limits<float>::infinity(),
                                          std::numeric_limits<float>::quiet_NaN()}) {
                    std::vector<bbox> records = unit_boxes(count);
                    *field_of(records[static_cast<std::size_t>(position)], field) = value;
                    const lumeno::Survey layout = lumeno::survey(records);
                    SCOPED_TRACE(testing::Message() << count << " records, value " << value << " at record "
                                                    << position << ", field " << field);
                    EXPECT_EQ(layout.indexable, std::fabs(value) <= lumeno::kLargestIndexed);
                    if (!std::isnan(value)) {
                        EXPECT_EQ(layout.largest_magnitude, std::fabs(value));
                    }
                }
            }
        }
    }
}

}  // namespace
