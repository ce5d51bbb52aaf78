package com.tovu.ai.lumeno.detect;

import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The example of docs/detector.md, run exactly as the page shows it. */
class DetectorExampleTest {
    @TempDir
    Path directory;

    @Test
    void theExampleCompilesRunsAndPrintsWhatThePageSays() throws Exception {
        DocumentedExample.assertRunsAsShown("docs/detector.md", "## A complete example", directory);
    }
}
