package com.tovu.ai.lumeno.detect;

/** A fault in what the user gave: reported as one line, with exit status 2. */
final class BadInputException extends Exception {
    private static final long serialVersionUID = 1L;

    BadInputException(String message) {
        super(message);
    }
}
