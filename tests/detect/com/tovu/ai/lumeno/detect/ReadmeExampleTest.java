package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.Reader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Properties;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The README's desktop Java example, its program and its shell commands taken
 * exactly as the README shows them, compiled and run in a directory of their
 * own, with REPO standing for a clone whose build/release holds this build's
 * jar and library.
 */
class ReadmeExampleTest {
    private static final String SECTION = "## Using the library from desktop Java";

    @TempDir
    Path directory;

    @Test
    void theExampleCompilesRunsAndPrintsWhatTheReadmeSays() throws Exception {
        Properties build = new Properties();
        try (Reader properties = Files.newBufferedReader(Path.of("readme.properties"))) {
            build.load(properties);
        }
        String section = section(Files.readString(Path.of(build.getProperty("readme"))));
        String program = block(section, "java");
        Matcher className = Pattern.compile("public class (\\w+)").matcher(program);
        assertTrue(className.find(), "no public class in the example");

        Path repo = directory.resolve("clone");
        link(repo.resolve("build/release/jars/lumeno-binding.jar"), Path.of(build.getProperty("binding_jar")));
        Path library = Path.of(build.getProperty("library"));
        link(repo.resolve("build/release/src").resolve(library.getFileName()), library);
        Path work = Files.createDirectories(directory.resolve("elsewhere"));
        Files.writeString(work.resolve(className.group(1) + ".java"), program);
        Path commands = Files.writeString(directory.resolve("commands.sh"), block(section, "sh"));

        ProcessBuilder shell = new ProcessBuilder("sh", "-e", commands.toString())
                .directory(work.toFile())
                .redirectErrorStream(true)
                .redirectOutput(directory.resolve("output.txt").toFile());
        shell.environment().put("REPO", repo.toString());
        Process running = shell.start();
        assertTrue(running.waitFor(5, TimeUnit.MINUTES), "the commands did not finish");
        String output = Files.readString(directory.resolve("output.txt"));
        assertEquals(0, running.exitValue(), output);
        assertEquals(block(section, "text"), output);
    }

    private static String section(String readme) {
        int start = readme.indexOf("\n" + SECTION + "\n");
        assertTrue(start >= 0, "README.md has no section '" + SECTION + "'");
        int end = readme.indexOf("\n## ", start + 1);
        return readme.substring(start, end < 0 ? readme.length() : end);
    }

    /** The first fenced block of this language in the section, without its fences. */
    private static String block(String section, String language) {
        Matcher block = Pattern.compile("\n```" + language + "\n(.*?)```\n", Pattern.DOTALL).matcher(section);
        assertTrue(block.find(), "no ```" + language + " block in the section");
        return block.group(1);
    }

    private static void link(Path link, Path target) throws IOException {
        Files.createDirectories(link.getParent());
        Files.createSymbolicLink(link, target.toAbsolutePath());
    }
}
