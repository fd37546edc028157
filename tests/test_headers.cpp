// Compiles the shared precompiled test headers; it has no code of its own.
