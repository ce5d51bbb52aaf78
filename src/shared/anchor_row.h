// Where an anchor's values lie in a row of an output with objectness, and
// the values of one result row.
#pragma once

namespace lumeno {

namespace anchor_row {
// Centre x, centre y, width, height; the objectness; then one score a class.
constexpr int kBoxValues = 4;
constexpr int kObjectness = 4;
constexpr int kFirstClassScore = 5;
}  // namespace anchor_row

// One result row: left, top, right, bottom, score, class.
constexpr int kValuesPerResult = 6;

}  // namespace lumeno
