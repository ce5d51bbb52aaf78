package com.tovu.ai.lumeno.docs;

import java.io.IOException;
import java.io.StringWriter;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.tools.Diagnostic;
import javax.tools.DiagnosticCollector;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Compiles examples against the binding jar, the way a reader would paste them: a program as
 * it stands, a snippet inside a method of a class that imports the binding's package and
 * java.nio. Errors come back at the example's own lines.
 */
final class ExampleCompiler {
    private static final String SNIPPET_IMPORTS = "import com.tovu.ai.lumeno.od.*;\nimport java.nio.*;\n";

    private final Path bindingJar;

    ExampleCompiler(Path bindingJar) {
        this.bindingJar = bindingJar;
    }

    /** The compiler's errors, each at the example's line, or an empty string when it compiles. */
    String errors(DocumentedExample example, Path directory) throws IOException {
        Files.createDirectories(directory);
        String className = example.programClass().orElse("Example");
        int firstLine;
        String source;
        if (example.programClass().isPresent()) {
            firstLine = 1;
            source = example.code();
        } else {
            // Imports of the snippet's own go to the top, the rest into the method.
            StringBuilder imports = new StringBuilder(SNIPPET_IMPORTS);
            StringBuilder body = new StringBuilder();
            int imported = 0;
            for (String line : example.code().split("\n", -1)) {
                if (line.startsWith("import ") && body.length() == 0) {
                    imports.append(line).append('\n');
                    imported++;
                } else {
                    body.append(line).append('\n');
                }
            }
            String head = imports + "class Example {\n    static void example(" + example.given()
                    + ") throws Exception {\n";
            firstLine = (int) head.chars().filter(c -> c == '\n').count() + 1 - imported;
            source = head + body + "    }\n}\n";
        }
        Path file = Files.writeString(directory.resolve(className + ".java"), source);

        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        DiagnosticCollector<JavaFileObject> diagnostics = new DiagnosticCollector<>();
        try (StandardJavaFileManager files = compiler.getStandardFileManager(diagnostics, Locale.ROOT, null)) {
            List<String> options = List.of("-classpath", bindingJar.toString(), "-d", directory.toString(),
                    "-proc:none", "-implicit:none");
            StringWriter output = new StringWriter();
            boolean compiled = compiler.getTask(output, files, diagnostics, options, null,
                    files.getJavaFileObjects(file)).call();
            List<String> errors = new ArrayList<>();
            for (Diagnostic<? extends JavaFileObject> diagnostic : diagnostics.getDiagnostics()) {
                if (diagnostic.getKind() == Diagnostic.Kind.ERROR) {
                    long line = example.line() + diagnostic.getLineNumber() - firstLine;
                    errors.add(example.source() + ":" + line + ": " + diagnostic.getMessage(Locale.ROOT));
                }
            }
            if (!compiled && errors.isEmpty()) {
                errors.add(example.where() + ": javac failed: " + output);
            }
            return String.join("\n", errors);
        }
    }
}
