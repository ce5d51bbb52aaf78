package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class ClassNamesTest {
    @TempDir
    Path directory;

    // In the texts, \n stands for a line break, \r for a carriage return and {bom} for a byte order mark.
    private static String text(String text) {
        return text.replace("\\n", "\n").replace("\\r", "\r").replace("{bom}", "\uFEFF");
    }

    // {f} is the file.
    @ParameterizedTest(name = "{0} for {1}")
    @CsvSource(delimiter = '|', value = {
        "person\\nbicycle\\n | 3 | --names {f}: 2 names for 3 classes; give one name a line for each class",
        "person | 2 | --names {f}: 1 name for 2 classes; give one name a line for each class",
        "'' | 1 | --names {f}: 0 names for 1 class; give one name a line for each class",
        "a\\n\\nb\\n | 2 | --names {f}: line 2 is blank; give one name a line",
        "a\\n  \\nb | 3 | --names {f}: line 2 is blank; give one name a line"})
    void aShortOrGappedFileIsRefusedWithItsNumbers(String text, int classes, String message) throws IOException {
        Path file = Files.writeString(directory.resolve("classes.txt"), text(text));
        BadInputException refused = assertThrows(BadInputException.class, () -> ClassNames.read(file, classes));
        assertEquals(message.replace("{f}", file.toString()), refused.getMessage());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "person\\nbicycle\\n",
        "{bom}person\\r\\n bicycle \\r\\n\\r\\n\\n",
        "person\\nbicycle\\ncar"})
    void namesAreReadOneALineTrimmed(String text) throws Exception {
        Path file = Files.writeString(directory.resolve("classes.txt"), text(text));
        ClassNames names = ClassNames.read(file, 2);
        assertEquals(List.of("person", "bicycle"), names.names().subList(0, 2));
        assertEquals("bicycle", names.of(1));
        assertEquals("class 1", ClassNames.NUMBERED.of(1));
    }

    @Test
    void aFileThatIsNotUtf8IsRefused() throws IOException {
        Path file = Files.write(directory.resolve("classes.txt"), "caf\u00e9".getBytes(StandardCharsets.ISO_8859_1));
        assertEquals("--names " + file + ": not UTF-8 text",
                assertThrows(BadInputException.class, () -> ClassNames.read(file, 1)).getMessage());
    }
}
