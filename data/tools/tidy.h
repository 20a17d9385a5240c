// The dat tool copies a palette's padding bytes (the fourth byte of every
// entry) out of memory it never cleared, so two builds of the same sources
// differ there. `tidy` walks an uncompressed datafile and zeroes them.
#pragma once

int tidy_datafile(const char* path);
