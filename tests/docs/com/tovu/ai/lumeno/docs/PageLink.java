package com.tovu.ai.lumeno.docs;

import java.io.IOException;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

/** A relative link of a Markdown page: where it stands and what it names. */
record PageLink(String page, int line, String target) {
    // A destination may hold balanced parentheses, as a Javadoc member's anchor does.
    private static final Pattern LINK = Pattern.compile("\\]\\(((?:[^()\\s]|\\([^()\\s]*\\))+)\\)");
    private static final String JAVADOC = "build/release/javadoc/";

    String where() {
        return page + ":" + line;
    }

    /** The links of the README and the pages in docs/, web addresses left out. */
    static List<PageLink> all(Path repository) throws IOException {
        List<String> pages = new ArrayList<>(List.of("README.md"));
        try (Stream<Path> files = Files.list(repository.resolve("docs"))) {
            files.filter(p -> p.toString().endsWith(".md")).sorted()
                    .forEach(p -> pages.add(repository.relativize(p).toString()));
        }
        List<PageLink> links = new ArrayList<>();
        for (String page : pages) {
            List<String> lines = Files.readAllLines(repository.resolve(page));
            for (int i = 0; i < lines.size(); i++) {
                Matcher link = LINK.matcher(lines.get(i));
                while (link.find()) {
                    if (!link.group(1).matches("[a-z]+:.*")) {
                        links.add(new PageLink(page, i + 1, link.group(1)));
                    }
                }
            }
        }
        return links;
    }

    /** What is wrong with the link, or an empty string. */
    String problem(Path repository, Path javadoc) throws IOException {
        int hash = target.indexOf('#');
        String path = hash < 0 ? target : target.substring(0, hash);
        String fragment = hash < 0 ? "" : URLDecoder.decode(target.substring(hash + 1), StandardCharsets.UTF_8);
        Path base = repository.resolve(page).getParent();
        Path file = path.isEmpty() ? repository.resolve(page) : base.resolve(path).normalize();
        String inRepository = repository.relativize(file).toString().replace('\\', '/');
        if (inRepository.startsWith(JAVADOC)) {
            file = javadoc.resolve(inRepository.substring(JAVADOC.length()));
        }
        if (!Files.exists(file)) {
            return "no file " + file;
        }
        if (fragment.isEmpty()) {
            return "";
        }
        String text = Files.readString(file);
        boolean found = file.toString().endsWith(".md")
                ? text.lines().filter(l -> l.startsWith("#")).anyMatch(l -> slug(l).equals(fragment))
                : text.contains("id=\"" + fragment + "\"");
        return found ? "" : "no #" + fragment + " in " + file;
    }

    /** A heading's anchor as the Markdown renderers make it. */
    private static String slug(String heading) {
        return heading.replaceFirst("^#+\\s*", "").toLowerCase(Locale.ROOT)
                .replaceAll("[^\\p{L}\\p{N} _-]", "").replace(' ', '-');
    }
}
