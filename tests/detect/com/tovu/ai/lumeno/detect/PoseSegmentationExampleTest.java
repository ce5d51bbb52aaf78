package com.tovu.ai.lumeno.detect;

import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The segmentation example of docs/pose-and-segmentation.md, run exactly as the page shows it. */
class PoseSegmentationExampleTest {
    @TempDir
    Path directory;

    @Test
    void theExampleCompilesRunsAndPrintsWhatThePageSays() throws Exception {
        DocumentedExample.assertRunsAsShown("docs/pose-and-segmentation.md", "## A complete example", directory);
    }
}
