package com.tovu.ai.lumeno.detect;

import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The example of docs/input-preparation.md, run exactly as the page shows it. */
class InputPreparationExampleTest {
    @TempDir
    Path directory;

    @Test
    void theExampleCompilesRunsAndPrintsWhatThePageSays() throws Exception {
        DocumentedExample.assertRunsAsShown("docs/input-preparation.md", "## A complete example", directory);
    }
}
