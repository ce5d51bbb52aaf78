package com.tovu.ai.lumeno.detect;

import com.drew.imaging.jpeg.JpegMetadataReader;
import com.drew.imaging.png.PngChunk;
import com.drew.imaging.png.PngChunkReader;
import com.drew.imaging.png.PngChunkType;
import com.drew.lang.ByteArrayReader;
import com.drew.lang.StreamReader;
import com.drew.metadata.Metadata;
import com.drew.metadata.exif.ExifDirectoryBase;
import com.drew.metadata.exif.ExifIFD0Directory;
import com.drew.metadata.exif.ExifReader;
import java.io.ByteArrayInputStream;
import java.util.List;
import java.util.Set;

/**
 * The EXIF orientation of a JPEG, or of a PNG's eXIf chunk, read with
 * metadata-extractor: 1 (upright) to 8. Damaged or absent metadata reads as upright.
 */
final class PhotoOrientation {
    static final int UPRIGHT = 1;
    private static final int LAST = 8;

    private PhotoOrientation() {}

    /** {@code format} is javax.imageio's name of the file's format, "png" or "jpeg". */
    static int of(byte[] file, String format) {
        try {
            Metadata metadata = format.equals("png")
                    ? pngExif(file)
                    : JpegMetadataReader.readMetadata(new ByteArrayInputStream(file), List.of(new ExifReader()));
            ExifIFD0Directory exif = metadata.getFirstDirectoryOfType(ExifIFD0Directory.class);
            if (exif != null && exif.containsTag(ExifDirectoryBase.TAG_ORIENTATION)) {
                int orientation = exif.getInt(ExifDirectoryBase.TAG_ORIENTATION);
                return orientation >= UPRIGHT && orientation <= LAST ? orientation : UPRIGHT;
            }
        } catch (Exception e) {
            // metadata-extractor reports damage with checked and unchecked exceptions alike
        }
        return UPRIGHT;
    }

    // The library reads a PNG's chunks, but not yet the EXIF of eXIf: its data is plain TIFF.
    private static Metadata pngExif(byte[] file) throws Exception {
        Metadata metadata = new Metadata();
        Iterable<PngChunk> chunks = new PngChunkReader()
                .extract(new StreamReader(new ByteArrayInputStream(file)), Set.of(new PngChunkType("eXIf")));
        for (PngChunk chunk : chunks) {
            new ExifReader().extract(new ByteArrayReader(chunk.getBytes()), metadata);
        }
        return metadata;
    }
}
