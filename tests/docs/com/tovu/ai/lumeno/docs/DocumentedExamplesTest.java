package com.tovu.ai.lumeno.docs;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.Reader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Optional;
import java.util.Properties;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.api.io.TempDir;

/**
 * Every Java example of the README, the pages in docs/ and the binding's Javadoc compiles
 * against the binding jar; a program whose section shows the commands that run it and what
 * it prints is run by those commands and prints exactly that.
 */
class DocumentedExamplesTest {
    @TempDir
    Path directory;

    private static Properties build() throws IOException {
        Properties build = new Properties();
        try (Reader properties = Files.newBufferedReader(Path.of("documented-examples.properties"))) {
            build.load(properties);
        }
        return build;
    }

    private static Path repository() throws IOException {
        return Path.of(build().getProperty("repository"));
    }

    private ExampleCompiler compiler() throws IOException {
        return new ExampleCompiler(Path.of(build().getProperty("binding_jar")));
    }

    @TestFactory
    Stream<DynamicTest> everyExampleCompiles() throws IOException {
        ExampleCompiler compiler = compiler();
        return DocumentedExample.all(repository()).stream().map(example -> DynamicTest.dynamicTest(
                example.where() + " compiles", () -> {
                    Path work = directory.resolve(example.where().replaceAll("[^\\w.]", "_"));
                    assertEquals("", compiler.errors(example, work));
                }));
    }

    @TestFactory
    Stream<DynamicTest> everyProgramShownRunningRunsAsShown() throws IOException {
        return DocumentedExample.all(repository()).stream()
                .filter(example -> example.programClass().isPresent() && example.blockAfter("sh").isPresent())
                .map(example -> DynamicTest.dynamicTest(example.where() + " runs as shown", () -> {
                    Path work = directory.resolve(example.where().replaceAll("[^\\w.]", "_"));
                    assertRunsAsShown(example, Files.createDirectories(work));
                }));
    }

    /**
     * The extraction itself: every page and source that shows Java gives examples, so that a
     * change of fences or comments cannot leave them unchecked.
     */
    @Test
    void everyPageAndSourceShowingJavaGivesItsExamples() throws IOException {
        Path repository = repository();
        List<String> sources = DocumentedExample.all(repository).stream().map(DocumentedExample::source).toList();
        try (Stream<Path> files = Stream.concat(Stream.concat(Stream.of(repository.resolve("README.md")),
                Files.list(repository.resolve("docs"))), Files.walk(repository.resolve("java/binding")))) {
            for (Path file : files.filter(p -> p.toString().matches(".*\\.(md|java)")).toList()) {
                String text = Files.readString(file);
                if (text.contains("\n```java\n") || text.contains("<pre>")) {
                    String source = repository.relativize(file).toString();
                    assertTrue(sources.contains(source), source + " shows Java, but gave no example");
                }
            }
        }
    }

    /**
     * Every relative link of the README and the pages leads to a file, a heading of a page,
     * or a class and member of the generated Javadoc (this build's tree standing for the
     * release tree's).
     */
    @TestFactory
    Stream<DynamicTest> everyLinkOfThePagesLeadsSomewhere() throws IOException {
        Path repository = repository();
        Path javadoc = Path.of(build().getProperty("javadoc"));
        List<PageLink> links = PageLink.all(repository);
        assertTrue(links.stream().anyMatch(link -> link.target().contains("javadoc/")), "no link into the Javadoc");
        return links.stream().map(link -> DynamicTest.dynamicTest(link.where() + " " + link.target(),
                () -> assertEquals("", link.problem(repository, javadoc))));
    }

    /** A broken snippet is reported at its own line of its page, its given names declared. */
    @Test
    void aBrokenSnippetIsReportedAtItsPageLine() throws IOException {
        Path page = Files.createDirectories(directory.resolve("repo")).resolve("page.md");
        Files.writeString(page, "# A page\n\n<!-- given: TfliteRunner runner -->\n```java\n"
                + "import java.util.List;\nOutputFormat format = OutputFormat.rows(25200, 80);\n"
                + "int count = runner.postprocessInto(format, null, 0.25f, 0.45f, null);\n```\n");
        List<DocumentedExample> examples = DocumentedExample.fromPage(directory.resolve("repo"), "page.md");
        assertEquals(1, examples.size());
        String errors = compiler().errors(examples.get(0), directory.resolve("work"));
        assertTrue(errors.startsWith("page.md:7: "), errors);
        assertEquals(2, errors.split("page.md:", -1).length, errors);
    }

    /**
     * Runs a program as its section shows it: saved under its class's name in a directory of
     * its own, then the section's commands, in a home whose lumeno/ clone holds this build's
     * jar and library in build/release; what they print must be the section's text block.
     */
    private static void assertRunsAsShown(DocumentedExample example, Path directory) throws Exception {
        Properties build = build();
        Path home = Files.createDirectories(directory.resolve("home"));
        Path clone = home.resolve("lumeno");
        link(clone.resolve("build/release/jars/lumeno-binding.jar"), Path.of(build.getProperty("binding_jar")));
        Path library = Path.of(build.getProperty("library"));
        link(clone.resolve("build/release/src").resolve(library.getFileName()), library);
        Path work = Files.createDirectories(directory.resolve("elsewhere"));
        Files.writeString(work.resolve(example.programClass().orElseThrow() + ".java"), example.code());
        Path commands = Files.writeString(directory.resolve("commands.sh"), example.blockAfter("sh").orElseThrow());

        Path output = directory.resolve("output.txt");
        ProcessBuilder shell = new ProcessBuilder("sh", "-e", commands.toString())
                .directory(work.toFile())
                .redirectErrorStream(true)
                .redirectOutput(output.toFile());
        shell.environment().put("HOME", home.toString());
        shell.environment().remove("REPO");
        Process running = shell.start();
        assertTrue(running.waitFor(5, TimeUnit.MINUTES), "the commands did not finish");
        assertEquals(0, running.exitValue(), Files.readString(output));
        Optional<String> shown = example.blockAfter("text");
        assertTrue(shown.isPresent(), example.where() + ": no ```text block shows what it prints");
        assertEquals(shown.get(), Files.readString(output));
    }

    private static void link(Path link, Path target) throws IOException {
        Files.createDirectories(link.getParent());
        Files.createSymbolicLink(link, target.toAbsolutePath());
    }
}
