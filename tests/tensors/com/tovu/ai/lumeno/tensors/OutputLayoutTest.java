package com.tovu.ai.lumeno.tensors;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class OutputLayoutTest {
    @Test
    void rowsAreTheCellsOfEveryStrideAndEachRowEndsWithItsClassScores() {
        assertEquals(OutputLayout.ROWS, OutputLayout.levelStart(OutputLayout.LEVELS));
        assertEquals(OutputLayout.VALUES_PER_ROW, OutputLayout.FIRST_CLASS_SCORE + OutputLayout.CLASSES);
    }

    @ParameterizedTest(name = "stride level {0}, anchor {1}, cell ({2}, {3}) is row {4}")
    @CsvSource({
        "0, 0, 0, 0, 0",
        "0, 0, 0, 1, 1",
        "0, 0, 1, 0, 80",
        "0, 1, 0, 0, 6400",
        "0, 2, 79, 79, 19199",
        "1, 0, 0, 0, 19200",
        "1, 1, 0, 0, 20800",
        "1, 2, 39, 39, 23999",
        "2, 0, 0, 0, 24000",
        "2, 0, 1, 0, 24020",
        "2, 2, 19, 19, 25199",
    })
    void rowsRunAnchorMajorThenRowMajorCellsWithinEachStride(int level, int anchor, int cellY, int cellX, int row) {
        assertEquals(row, OutputLayout.rowIndex(level, anchor, cellY, cellX));
    }
}
