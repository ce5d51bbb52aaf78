package com.tovu.ai.lumeno.detect;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * What javax.imageio does not act on: the EXIF orientation of a JPEG or PNG,
 * and a JPEG's component count and Adobe colour transform. Damaged metadata
 * reads as absent.
 */
record PhotoMetadata(int orientation, int jpegComponents, int adobeTransform) {
    static final int UPRIGHT = 1;
    static final int NO_ADOBE_MARKER = -1;
    /** Adobe's transform code for YCCK: YCbCr-coded inverted CMY, then black. */
    static final int ADOBE_YCCK = 2;
    private static final int ORIENTATION_TAG = 0x0112;
    private static final byte[] PNG_SIGNATURE = {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    private static final byte[] EXIF_HEADER = {'E', 'x', 'i', 'f', 0, 0};
    private static final byte[] ADOBE_HEADER = {'A', 'd', 'o', 'b', 'e'};

    static PhotoMetadata of(byte[] file) {
        try {
            if (startsWith(file, 0, PNG_SIGNATURE)) {
                return ofPng(ByteBuffer.wrap(file));
            }
            if (file.length > 2 && (file[0] & 0xff) == 0xff && (file[1] & 0xff) == 0xd8) {
                return ofJpeg(ByteBuffer.wrap(file));
            }
        } catch (IndexOutOfBoundsException e) {
            // a truncated segment or chunk: whatever was read so far is dropped
        }
        return new PhotoMetadata(UPRIGHT, 0, NO_ADOBE_MARKER);
    }

    private static PhotoMetadata ofJpeg(ByteBuffer file) {
        int orientation = UPRIGHT;
        int components = 0;
        int adobeTransform = NO_ADOBE_MARKER;
        int at = 2;
        while (at + 4 <= file.limit()) {
            if ((file.get(at) & 0xff) != 0xff) {
                break;
            }
            int marker = file.get(at + 1) & 0xff;
            if (marker == 0xff) {
                at++; // fill byte
                continue;
            }
            if (marker == 0xda || marker == 0xd9) {
                break; // image data follows: no more metadata
            }
            int length = file.getShort(at + 2) & 0xffff;
            int payload = at + 4;
            byte[] bytes = file.array();
            if (marker == 0xe1 && startsWith(bytes, payload, EXIF_HEADER)) {
                orientation = tiffOrientation(file, payload + EXIF_HEADER.length, at + 2 + length);
            } else if (marker == 0xee && startsWith(bytes, payload, ADOBE_HEADER)) {
                adobeTransform = file.get(payload + 11) & 0xff;
            } else if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
                components = file.get(payload + 5) & 0xff;
            }
            at += 2 + length;
        }
        return new PhotoMetadata(orientation, components, adobeTransform);
    }

    private static PhotoMetadata ofPng(ByteBuffer file) {
        int at = PNG_SIGNATURE.length;
        while (at + 8 <= file.limit()) {
            int length = file.getInt(at);
            String type = new String(file.array(), at + 4, 4, StandardCharsets.ISO_8859_1);
            if (type.equals("eXIf")) {
                return new PhotoMetadata(tiffOrientation(file, at + 8, at + 8 + length), 0, NO_ADOBE_MARKER);
            }
            if (length < 0 || type.equals("IEND")) {
                break;
            }
            at += 12 + length;
        }
        return new PhotoMetadata(UPRIGHT, 0, NO_ADOBE_MARKER);
    }

    /** The orientation tag of the first image directory of TIFF data in [start, end). */
    private static int tiffOrientation(ByteBuffer file, int start, int end) {
        ByteBuffer tiff = file.duplicate();
        tiff.position(start).limit(Math.min(end, file.limit()));
        tiff = tiff.slice();
        if (tiff.limit() < 8) {
            return UPRIGHT;
        }
        tiff.order(tiff.get(0) == 'M' ? ByteOrder.BIG_ENDIAN : ByteOrder.LITTLE_ENDIAN);
        int directory = tiff.getInt(4);
        int entries = tiff.getShort(directory) & 0xffff;
        for (int i = 0; i < entries; i++) {
            int entry = directory + 2 + 12 * i;
            if ((tiff.getShort(entry) & 0xffff) == ORIENTATION_TAG) {
                int value = tiff.getShort(entry + 8) & 0xffff;
                return value >= 1 && value <= 8 ? value : UPRIGHT;
            }
        }
        return UPRIGHT;
    }

    private static boolean startsWith(byte[] bytes, int at, byte[] prefix) {
        return at >= 0 && at + prefix.length <= bytes.length
                && Arrays.equals(bytes, at, at + prefix.length, prefix, 0, prefix.length);
    }
}
