package com.tovu.ai.lumeno.peer;

import java.io.EOFException;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/** Whole files into direct native-order buffers and back, for the drivers. */
final class RawFiles {
    private RawFiles() {}

    static ByteBuffer read(Path file) throws IOException {
        try (FileChannel in = FileChannel.open(file)) {
            ByteBuffer buffer = ByteBuffer.allocateDirect(Math.toIntExact(in.size())).order(ByteOrder.nativeOrder());
            while (buffer.hasRemaining()) {
                if (in.read(buffer) < 0) {
                    throw new EOFException(file + " ended early");
                }
            }
            return buffer.flip();
        }
    }

    static void write(Path file, ByteBuffer contents) throws IOException {
        try (FileChannel out = FileChannel.open(file, StandardOpenOption.CREATE,
                StandardOpenOption.TRUNCATE_EXISTING, StandardOpenOption.WRITE)) {
            while (contents.hasRemaining()) {
                out.write(contents);
            }
        }
    }
}
