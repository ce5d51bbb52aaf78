package com.tovu.ai.lumeno.detect;

import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The README's desktop Java example, and its shell commands, run exactly as the README shows them. */
class ReadmeExampleTest {
    @TempDir
    Path directory;

    @Test
    void theExampleCompilesRunsAndPrintsWhatTheReadmeSays() throws Exception {
        DocumentedExample.assertRunsAsShown("README.md", "## Using the library from desktop Java", directory);
    }
}
