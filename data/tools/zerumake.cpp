// zerumake: turns the readable sources in data/ into the files the library's
// dat tool grabs (BMP images, a BIOS-style .fnt font, WAV samples, MIDI
// tunes). A build tool, not part of the game: it runs the library with no
// system driver, only for bitmaps and save_bitmap.
//
//   zerumake palette  PALETTE.txt OUT.bmp           16x16 swatch carrying the palette
//   zerumake image    PALETTE.txt LEGEND.txt SRC.txt OUT.bmp
//   zerumake font     SRC.txt OUT.fnt
//   zerumake sample   SRC.txt OUT.wav
//   zerumake tune     SRC.txt OUT.mid
//   zerumake data     TEXT OUT                      a small placeholder object
//   zerumake sheet    PALETTE.txt OUT.bmp SCALE IMAGE.bmp...
//   zerumake swatches PALETTE.txt OUT.bmp
//   zerumake scene    PALETTE.txt OUT.bmp SCALE LAYOUT.txt OBJECT_DIR   a mock-up of the pit
//   zerumake specimen PALETTE.txt FONT.fnt OUT.bmp      the font at 3x
//   zerumake tidy     FILE.dat                       clears what dat leaves unset
//   zerumake tidy-patches PATCHES.dat TUNE.mid...    undates the patch set, drops the unused piano
#include "tools/palette_src.h"
#include "tools/image_src.h"
#include "tools/font_src.h"
#include "tools/sample_src.h"
#include "tools/tune_src.h"
#include "tools/sheet.h"
#include "tools/tidy.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int usage() {
    std::fprintf(stderr, "usage: zerumake palette PAL.txt OUT.bmp\n"
                         "       zerumake image PAL.txt LEGEND.txt SRC.txt OUT.bmp\n"
                         "       zerumake font SRC.txt OUT.fnt\n"
                         "       zerumake sample SRC.txt OUT.wav\n"
                         "       zerumake tune SRC.txt OUT.mid\n"
                         "       zerumake data TEXT OUT\n"
                         "       zerumake sheet PAL.txt OUT.bmp SCALE IMAGE.bmp...\n"
                         "       zerumake swatches PAL.txt OUT.bmp\n"
                         "       zerumake scene PAL.txt OUT.bmp SCALE LAYOUT.txt DIR\n"
                         "       zerumake specimen PAL.txt FONT.fnt OUT.bmp\n"
                         "       zerumake tidy FILE.dat\n"
                         "       zerumake tidy-patches PATCHES.dat TUNE.mid...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const char* cmd = argv[1];
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "zerumake: cannot start the library\n");
        return 1;
    }
    set_color_conversion(COLORCONV_NONE);
    if (!std::strcmp(cmd, "palette") && argc == 4) return make_palette_file(argv[2], argv[3]);
    if (!std::strcmp(cmd, "image") && argc == 6)
        return make_image(argv[2], argv[3], argv[4], argv[5]);
    if (!std::strcmp(cmd, "font") && argc == 4) return make_font(argv[2], argv[3]);
    if (!std::strcmp(cmd, "sample") && argc == 4) return make_sample(argv[2], argv[3]);
    if (!std::strcmp(cmd, "tune") && argc == 4) return make_tune(argv[2], argv[3]);
    if (!std::strcmp(cmd, "data") && argc == 4) {
        FILE* f = std::fopen(argv[3], "wb");
        if (!f) return 1;
        std::fputs(argv[2], f);
        return std::fclose(f) == 0 ? 0 : 1;
    }
    if (!std::strcmp(cmd, "sheet") && argc >= 5)
        return make_sheet(argv[2], argv[3], argv[4], argc - 5, argv + 5);
    if (!std::strcmp(cmd, "scene") && argc == 7)
        return make_scene(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (!std::strcmp(cmd, "specimen") && argc == 5) return make_specimen(argv[2], argv[3], argv[4]);
    if (!std::strcmp(cmd, "swatches") && argc == 4) return make_swatches(argv[2], argv[3]);
    if (!std::strcmp(cmd, "tidy") && argc == 3) return tidy_datafile(argv[2]);
    if (!std::strcmp(cmd, "tidy-patches") && argc >= 3)
        return tidy_patches(argv[2], argc - 3, argv + 3);
    return usage();
}
