// Last touches on what the library's tools write, so every build of the
// same sources gives the same bytes.
#pragma once

// The dat tool copies a palette's padding bytes (the fourth byte of every
// entry) out of memory it never cleared; this zeroes them.
int tidy_datafile(const char* path);

// pat2dat stamps the build's date into the patch index, and always packs the
// grand piano (program 1) whether a tune plays it or not. This blanks the
// date and drops the piano unless one of `tunes` selects program 1.
int tidy_patches(const char* path, int tune_count, char** tunes);
