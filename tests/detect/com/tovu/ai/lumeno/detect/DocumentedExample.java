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

/**
 * A documented Java example: the program, the shell commands and the output of one section
 * of a page, taken exactly as the page shows them; the program compiled and run by the
 * commands in a directory of its own, with REPO standing for a clone whose build/release
 * holds this build's jar and library.
 */
final class DocumentedExample {
    private DocumentedExample() {}

    /**
     * Runs the example of the section headed {@code heading} of {@code page} (a path in the
     * repository) in {@code directory}, and checks that it prints the section's text block.
     */
    static void assertRunsAsShown(String page, String heading, Path directory) throws Exception {
        Properties build = new Properties();
        try (Reader properties = Files.newBufferedReader(Path.of("documented-examples.properties"))) {
            build.load(properties);
        }
        Path file = Path.of(build.getProperty("repository")).resolve(page);
        String section = section(Files.readString(file), heading, page);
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

    private static String section(String text, String heading, String page) {
        int start = text.indexOf("\n" + heading + "\n");
        assertTrue(start >= 0, page + " has no section '" + heading + "'");
        int end = text.indexOf("\n## ", start + 1);
        return text.substring(start, end < 0 ? text.length() : end);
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
