package com.tovu.ai.lumeno.docs;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Optional;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

/**
 * A Java example as a page or a Javadoc comment shows it: a fenced {@code java} block of a
 * Markdown page, or a {@code <pre>} block of a doc comment. A whole program (a public class)
 * compiles as it stands; a snippet compiles as the body of a method whose parameters are the
 * names it is given, from a comment just above it: {@code <!-- given: TfliteRunner runner,
 * ByteBuffer tensor -->}.
 */
record DocumentedExample(String source, int line, String code, String given, String section) {
    private static final Pattern GIVEN = Pattern.compile("<!-- given: (.*?) -->");
    private static final Pattern PUBLIC_CLASS = Pattern.compile("public class (\\w+)");

    /** Where the example stands, as an editor opens it. */
    String where() {
        return source + ":" + line;
    }

    /** The public class of a whole program. */
    Optional<String> programClass() {
        Matcher name = PUBLIC_CLASS.matcher(code);
        return name.find() ? Optional.of(name.group(1)) : Optional.empty();
    }

    /** The first fenced block of this language after the example in its section, if any. */
    Optional<String> blockAfter(String language) {
        int after = section.indexOf(code) + code.length();
        Matcher block = Pattern.compile("\n```" + language + "\n(.*?)```\n", Pattern.DOTALL).matcher(section);
        return block.find(after) ? Optional.of(block.group(1)) : Optional.empty();
    }

    /** Every example of the README, the pages in docs/ and the binding's sources. */
    static List<DocumentedExample> all(Path repository) throws IOException {
        List<DocumentedExample> examples = new ArrayList<>();
        examples.addAll(fromPage(repository, "README.md"));
        try (Stream<Path> pages = Files.list(repository.resolve("docs"))) {
            for (Path page : pages.filter(p -> p.toString().endsWith(".md")).sorted().toList()) {
                examples.addAll(fromPage(repository, repository.relativize(page).toString()));
            }
        }
        try (Stream<Path> sources = Files.walk(repository.resolve("java/binding"))) {
            for (Path file : sources.filter(p -> p.toString().endsWith(".java")).sorted().toList()) {
                examples.addAll(fromJavadoc(repository, repository.relativize(file).toString()));
            }
        }
        return examples;
    }

    /** The fenced java blocks of a Markdown page; each one's section runs from heading to heading. */
    static List<DocumentedExample> fromPage(Path repository, String page) throws IOException {
        List<String> lines = Files.readAllLines(repository.resolve(page));
        List<DocumentedExample> examples = new ArrayList<>();
        for (int i = 0; i < lines.size(); i++) {
            if (!lines.get(i).equals("```java")) {
                continue;
            }
            int end = closing(lines, i, line -> line.equals("```"), page);
            examples.add(new DocumentedExample(page, i + 2, joined(lines.subList(i + 1, end)),
                    givenAbove(lines, i), section(lines, i)));
            i = end;
        }
        return examples;
    }

    /** The {@code <pre>} blocks of a source's doc comments, with the comments' stars taken off. */
    static List<DocumentedExample> fromJavadoc(Path repository, String file) throws IOException {
        List<String> lines = Files.readAllLines(repository.resolve(file));
        List<DocumentedExample> examples = new ArrayList<>();
        for (int i = 0; i < lines.size(); i++) {
            String opening = uncommented(lines.get(i));
            if (!opening.startsWith("<pre>")) {
                continue;
            }
            boolean literal = opening.equals("<pre>{@code");
            int end = closing(lines, i, line -> uncommented(line).endsWith("</pre>"), file);
            List<String> code = new ArrayList<>();
            for (String line : lines.subList(i + 1, end)) {
                code.add(literal ? uncommented(line) : unescaped(uncommented(line)));
            }
            String last = uncommented(lines.get(end)).replaceFirst(literal ? "}</pre>$" : "</pre>$", "");
            if (!last.isBlank()) {
                code.add(last);
            }
            List<String> above = new ArrayList<>();
            for (String line : lines.subList(0, i)) {
                above.add(uncommented(line));
            }
            examples.add(new DocumentedExample(file, i + 2, joined(code), givenAbove(above, i), ""));
            i = end;
        }
        return examples;
    }

    private static int closing(List<String> lines, int opening, java.util.function.Predicate<String> closes,
            String source) {
        for (int i = opening + 1; i < lines.size(); i++) {
            if (closes.test(lines.get(i))) {
                return i;
            }
        }
        throw new IllegalStateException(source + ":" + (opening + 1) + ": an example that is never closed");
    }

    /**
     * The names that a comment just above (blank lines between allowed, the comment on one
     * line or several) gives the example.
     */
    private static String givenAbove(List<String> lines, int opening) {
        int end = opening - 1;
        while (end >= 0 && lines.get(end).isBlank()) {
            end--;
        }
        if (end < 0 || !lines.get(end).strip().endsWith("-->")) {
            return "";
        }
        int start = end;
        while (start > 0 && !lines.get(start).contains("<!--")) {
            start--;
        }
        String comment = String.join(" ", lines.subList(start, end + 1)).strip().replaceAll("\\s+", " ");
        Matcher given = GIVEN.matcher(comment);
        return given.matches() ? given.group(1) : "";
    }

    private static String section(List<String> lines, int at) {
        int start = at;
        while (start > 0 && !lines.get(start).startsWith("## ")) {
            start--;
        }
        int end = at;
        while (end < lines.size() && !(end > at && lines.get(end).startsWith("## "))) {
            end++;
        }
        return "\n" + joined(lines.subList(start, end));
    }

    private static String uncommented(String line) {
        return line.replaceFirst("^\\s*\\* ?", "").replaceFirst("^\\s*\\*$", "");
    }

    private static String unescaped(String line) {
        return line.replace("&lt;", "<").replace("&gt;", ">").replace("&#64;", "@").replace("&amp;", "&");
    }

    private static String joined(List<String> lines) {
        StringBuilder text = new StringBuilder();
        for (String line : lines) {
            text.append(line).append('\n');
        }
        return text.toString();
    }
}
