#include "shell/datafile_shape.h"

#include "platform/places.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Far above the game's own datafile; a claim beyond this is damage.
constexpr long MAX_BYTES = 64L << 20;
constexpr int MAX_NESTING = 16;
// The smallest object: type and the two sizes of its chunk.
constexpr uint32_t OBJECT_HEADER = 12;
constexpr uint32_t DAT_END_TYPE = 0xffffffffu;
// Old-format fonts hold the 95 characters from ' ' to '~'.
constexpr uint32_t OLD_FONT_GLYPHS = 95;

using Bytes = std::vector<unsigned char>;

// Big-endian fields from a span; any read past the end marks it bad.
struct Reader {
    const unsigned char* at;
    const unsigned char* end;
    bool ok = true;

    uint32_t left() const { return uint32_t(end - at); }
    bool take(uint32_t n) {
        if (!ok || left() < n) return ok = false;
        at += n;
        return true;
    }
    uint32_t field(int bytes) {
        if (!take(uint32_t(bytes))) return 0;
        uint32_t v = 0;
        for (int i = bytes; i > 0; --i) v = (v << 8) | at[-i];
        return v;
    }
    uint32_t u32() { return field(4); }
    int32_t s32() { return int32_t(u32()); }
    uint32_t u16() { return field(2); }
    int s16() { return int16_t(uint16_t(u16())); }
    uint32_t u8() { return field(1); }
    // Little-endian, as sprite lines and patches hold them.
    uint32_t le(int bytes) {
        if (!take(uint32_t(bytes))) return 0;
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t(at[i - bytes]) << (8 * i);
        return v;
    }
    // `n` more bytes are there, counted in 64 bits so no product wraps.
    bool has(uint64_t n) const { return ok && n <= left(); }
};

Reader reader_of(const Bytes& b) { return Reader{b.data(), b.data() + b.size()}; }

// The library's LZSS, as its packed files and packed objects hold it: a ring
// of 4096 bytes, zero below 4078 and written on from there; the bits of each
// flag byte, low first, say whether a byte (1) or a pair (0) follows; a pair
// is a 12-bit ring position and a 4-bit length less 3. The library leaves
// the ring's top 18 bytes unset, so a pair that reads one before it is
// written unpacks to whatever that memory held, different in the loader from
// here: such a stream is damage.
constexpr int RING = 4096;
constexpr int RING_START = RING - 18;
constexpr int SHORTEST_PAIR = 3;

// Unpacks from `at` until `want` bytes are out or the stream ends; false on
// a read of an unset ring byte.
bool unpack(const unsigned char*& at, const unsigned char* end, uint64_t want, Bytes& out) {
    unsigned char ring[RING] = {};
    bool set[RING];
    for (int i = 0; i < RING; ++i) set[i] = i < RING_START;
    int r = RING_START;
    const auto put = [&](unsigned char c) {
        out.push_back(c);
        ring[r] = c;
        set[r] = true;
        r = (r + 1) & (RING - 1);
    };
    unsigned flags = 0;
    while (out.size() < want) {
        if (long(out.size()) > MAX_BYTES) return false;
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (at == end) break;
            flags = *at++ | 0xff00u;
        }
        if (flags & 1) {
            if (at == end) break;
            put(*at++);
            continue;
        }
        if (end - at < 2) break;
        const int from = at[0] | ((at[1] & 0xf0) << 4);
        const int length = (at[1] & 0x0f) + SHORTEST_PAIR;
        at += 2;
        for (int k = 0; k < length && out.size() < want; ++k) {
            const int i = (from + k) & (RING - 1);
            if (!set[i]) return false;
            put(ring[i]);
        }
    }
    return true;
}

} // namespace

FileRead read_regular_file(const char* path, std::vector<unsigned char>& bytes, long limit) {
    bytes.clear();
    // Not blocking: a FIFO would wait for a writer forever, and a device
    // can be anything. Only a regular file is read.
    const int fd = platform_open_for_reading(path);
    if (fd < 0 && errno == EISDIR) return FILE_NOT_REGULAR; // where a folder cannot be opened
    if (fd < 0) return errno == ENOENT ? FILE_MISSING : FILE_UNREADABLE;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FILE_NOT_REGULAR;
    }
    // Told by its size, before a byte of it is read.
    if (st.st_size > off_t(limit)) {
        close(fd);
        return FILE_TOO_LARGE;
    }
    unsigned char block[16384];
    FileRead result = FILE_READ;
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = FILE_UNREADABLE;
            break;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), block, block + n);
        if (long(bytes.size()) > limit) {
            result = FILE_TOO_LARGE;
            break;
        }
    }
    const int error = errno; // for the caller's message, whatever close does
    close(fd);
    errno = error;
    return result;
}

namespace {

// Everything after the magic, unpacked when the file is packed.
bool contents_of(const Bytes& raw, Bytes& bytes) {
    if (raw.size() < 4) return false;
    Reader r = reader_of(raw);
    const uint32_t magic = r.u32();
    if (magic == uint32_t(F_NOPACK_MAGIC)) {
        bytes.assign(raw.begin() + 4, raw.end());
        return true;
    }
    if (magic != uint32_t(F_PACK_MAGIC)) return false;
    const unsigned char* at = r.at;
    return unpack(at, r.end, UINT64_MAX, bytes);
}

// A packed object's contents. The loader goes on reading the file where the
// unpacking stopped, so it must stop exactly at the object's end.
bool unpack_object(const unsigned char* at, uint32_t size, uint32_t unpacked, Bytes& out) {
    if (long(unpacked) > MAX_BYTES) return false;
    const unsigned char* end = at + size;
    return unpack(at, end, unpacked, out) && out.size() == unpacked && at == end;
}

struct Walk;
bool objects_whole(Reader& r, uint32_t count, int depth, Walk& walk);

// Bytes per pixel of a stored image, 0 for a depth the library cannot make.
uint32_t pixel_bytes(int bits) {
    switch (bits) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32:
    case -32: return 4;
    default: return 0;
    }
}

// A sprite deeper than 8 bits is read a line at a time, not as a block:
// little-endian counts (n >= 0: n pixels follow, n < 0: skip -n) until the
// line's end marker, each count, pixel and marker kept in a word of the
// depth's width in a block of the stated size. The library reads on to the
// marker past the chunk's end and writes on past the block's: every line
// must end inside the chunk and fit the sprite's width, and all of it the
// block.
bool deep_rle_whole(Reader& r, int bits, uint32_t w, uint32_t h, uint32_t size) {
    const bool hicolour = bits == 15 || bits == 16;
    const int word = hicolour ? 2 : 4;
    // The loader ends a 15-bit line at the 16-bit marker and then stores the
    // 15-bit one, which a drawer takes for the line's end wherever it is.
    const uint32_t marker = hicolour ? 0xf81fu : 0xff00ffu;
    const uint32_t stored_marker = bits == 15 ? 0x7c1fu : marker;
    const uint32_t pixel = hicolour ? 2 : bits == -32 ? 4 : 3; // in the file
    uint64_t words = 0;
    for (uint32_t line = 0; line < h; ++line) {
        uint64_t x = 0;
        for (;;) {
            const uint32_t c = r.le(word);
            if (!r.ok) return false;
            ++words;
            if (c == marker) break;
            if (c == stored_marker) return false;
            const int64_t count = hicolour ? int16_t(uint16_t(c)) : int32_t(c);
            const uint64_t pixels = uint64_t(count < 0 ? -count : count);
            x += pixels;
            if (x > w) return false;
            if (count > 0) {
                if (!r.has(pixels * pixel)) return false;
                r.take(uint32_t(pixels * pixel));
                words += pixels;
            }
        }
    }
    return words * uint64_t(word) <= size;
}

bool image_whole(Reader& r, bool rle) {
    const int bits = r.s16();
    const uint32_t bytes = pixel_bytes(bits);
    const uint32_t w = r.u16();
    const uint32_t h = r.u16();
    if (!r.ok || bytes == 0) return false;
    if (rle) {
        const int32_t size = r.s32();
        if (!r.ok || size < 0) return false;
        return bits == 8 ? r.has(uint32_t(size)) : deep_rle_whole(r, bits, w, h, uint32_t(size));
    }
    return r.has(uint64_t(w) * h * bytes);
}

// A glyph range's format flag: 1 (and 255) is one bit a pixel in whole
// bytes a line, 0 and 8 a byte a pixel, 15 to 32 that colour depth. Bytes a
// pixel, MONO_GLYPHS, or 0 for a flag the library fails on.
constexpr uint32_t MONO_GLYPHS = 99;
uint32_t glyph_pixel_bytes(uint32_t flag) {
    if (flag == 1 || flag == 255) return MONO_GLYPHS;
    return flag == 0 ? 1 : pixel_bytes(int(flag));
}

bool font_whole(Reader& r) {
    const int size = r.s16();
    // The old fixed fonts: 95 glyphs 8 pixels wide and `size` high (the
    // library takes any height, not only 8 and 16).
    if (size > 0) return r.has(uint64_t(OLD_FONT_GLYPHS) * uint32_t(size));
    if (size == -1) {
        for (uint32_t i = 0; i < OLD_FONT_GLYPHS; ++i) {
            const uint32_t w = r.u16();
            const uint32_t h = r.u16();
            if (!r.has(uint64_t(w) * h)) return false;
            r.take(w * h);
        }
        return r.ok;
    }
    if (size != 0) return false;
    // A font of no ranges loads, but without its routines: the first text
    // drawn with it calls through a null pointer.
    const int ranges = r.s16();
    if (!r.ok || ranges <= 0) return false;
    bool mono_font = false;
    for (int i = 0; i < ranges; ++i) {
        const uint32_t bytes = glyph_pixel_bytes(r.u8());
        const int32_t begin = r.s32();
        const int32_t end = r.s32();
        if (!r.ok || bytes == 0 || end < begin) return false;
        // The first range makes the font mono or colour. Colour glyphs in a
        // mono font are taken for mono ones: the first text drawn with it, or
        // unloading it, frees and reads the wrong things.
        if (i == 0)
            mono_font = bytes == MONO_GLYPHS;
        else if (mono_font && bytes != MONO_GLYPHS)
            return false;
        // Every glyph has at least its two 16-bit sizes.
        const uint64_t glyphs = uint64_t(int64_t(end) - begin + 1);
        if (!r.has(glyphs * 4)) return false;
        for (uint64_t g = 0; g < glyphs; ++g) {
            const uint32_t w = r.u16();
            const uint32_t h = r.u16();
            // The library draws a mono glyph's lines until it has drawn w
            // pixels: a glyph of no width but some height reads on without end.
            if (bytes == MONO_GLYPHS && w == 0 && h != 0) return false;
            const uint64_t glyph =
                bytes == MONO_GLYPHS ? uint64_t((w + 7) / 8) * h : uint64_t(w) * h * bytes;
            if (!r.has(glyph)) return false;
            r.take(uint32_t(glyph));
        }
    }
    return r.ok;
}

bool sample_whole(Reader& r) {
    const int bits = r.s16();
    r.u16(); // frequency
    const uint32_t length = r.u32();
    const uint32_t channels = bits < 0 ? 2 : 1;
    const uint32_t bytes = (bits == 8 || bits == -8) ? 1 : 2;
    return r.has(uint64_t(length) * channels * bytes);
}

// Entries of red, green and blue (0 to 63, as the VGA took them) and a byte
// of padding. A component above 63 would spill into its neighbour when the
// palette is widened to 8 bits a component.
bool palette_whole(Reader r) {
    constexpr uint32_t ENTRY = 4, LARGEST_COMPONENT = 63;
    for (; r.left() >= ENTRY; r.take(ENTRY))
        for (uint32_t c = 0; c < 3; ++c)
            if (r.at[c] > LARGEST_COMPONENT) return false;
    return true;
}

bool midi_whole(Reader& r) {
    r.u16(); // divisions
    for (int track = 0; track < 32; ++track) {
        const int32_t length = r.s32();
        if (!r.ok || length < 0 || !r.take(uint32_t(length))) return false;
    }
    return true;
}

// What a walk looks for beyond the shape: the software synth reads a patch
// set with loaders of its own, which trust every field.
struct Walk {
    bool patch_set = false;
    bool named_index = false; // the object being walked has the index's name
    bool has_index = false;
    Bytes index; // the instrument list: the first object of that name
};

constexpr uint32_t DAT_PATCH_TYPE = uint32_t(DAT_ID('P', 'A', 'T', ' '));
constexpr uint32_t DAT_NAME_TYPE = uint32_t(DAT_ID('N', 'A', 'M', 'E'));
// The synth reads a name into a buffer of 1024 bytes, and the library's
// lookup of the instrument list into one of 512; each ends it with a zero.
constexpr int32_t SYNTH_NAME_BUFFER = 512;
// The synth asks for "default.cfg", and the library looks for it with the
// dot made an underscore, as object names are stored.
constexpr const char* PATCH_INDEX = "default_cfg";

// One instrument in the Gravis format, as the synth's loader reads it: the
// samples it keeps (at most 64) must lie in the object, with their loops
// inside them and a pitch to play them at; the loader allocates what a
// sample claims before it reads it, and the mixer plays a loop wherever it
// says it lies.
constexpr uint32_t PATCH_PING_PONG = 0x08; // a sample's mode bit

bool patch_whole(Reader r) {
    static const unsigned char tag[22] = {'G', 'F', '1', 'P', 'A', 'T', 'C', 'H', '1', '1', '0',
                                          0,   'I', 'D', '#', '0', '0', '0', '0', '0', '2', 0};
    if (!r.has(sizeof tag) || std::memcmp(r.at, tag, sizeof tag) != 0) return false;
    r.take(sizeof tag);
    r.take(65 + 2 + 109); // description, volume, reserved
    const uint32_t samples = std::min<uint32_t>(r.u8(), 64);
    r.take(40);
    for (uint32_t i = 0; r.ok && i < samples; ++i) {
        r.take(8); // layer name
        // Little-endian here, unlike the container.
        uint64_t length = r.le(4), loop_start = r.le(4), loop_end = r.le(4);
        const uint32_t frequency = r.le(2);
        r.le(4); // lowest note
        r.le(4); // highest note
        const int32_t base_note = int32_t(r.le(4));
        r.take(2 + 1 + 6 + 6 + 6); // finetune, pan, envelope, tremolo, vibrato
        const uint32_t mode = r.u8();
        r.take(2 + 2 + 36); // scale, reserved
        if (!r.ok || !r.has(length)) return false;
        r.take(uint32_t(length));
        if (mode & 1) { // 16-bit: the loader halves everything
            length /= 2;
            loop_start /= 2;
            loop_end /= 2;
        }
        if (length == 0 || loop_start > loop_end || loop_end > length) return false;
        if (frequency == 0 || base_note <= 0) return false;
        // A ping-pong loop: when the synth lets go of a sustained note on
        // its way back, the mixer plays on backwards past the sample's start.
        // The sets we build from a SoundFont never have one.
        if (mode & PATCH_PING_PONG) return false;
    }
    return r.ok;
}

// The instrument list as the synth parses it: words split at blanks and
// '=', '#' starting a comment. A drum block's first number places the
// drums in its table of 256 without a check.
bool patch_index_usable(const Bytes& text) {
    std::string line;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') {
            line += char(text[i]);
            continue;
        }
        std::vector<std::string> words;
        std::string word;
        for (size_t k = 0; k <= line.size(); ++k) {
            const char c = k < line.size() ? line[k] : ' ';
            if (c == ' ' || c == '\t' || c == '=') {
                if (!word.empty()) words.push_back(word);
                word.clear();
                if (words.size() == 16) break;
            } else if (c == '#' && word.empty()) {
                break;
            } else {
                word += c;
            }
        }
        line.clear();
        if (words.size() < 2 || strcasecmp(words[1].c_str(), "begin_multipatch") != 0) continue;
        char* end = nullptr;
        errno = 0;
        const long first = std::strtol(words[0].c_str(), &end, 10);
        if (errno != 0 || first < 1 || first > 129) return false;
    }
    return true;
}

// The contents of one object, as its type's loader reads them.
bool contents_whole(uint32_t type, Reader r, int depth, Walk& walk) {
    if (walk.patch_set && depth == 0) {
        if (type == DAT_PATCH_TYPE) return patch_whole(r);
        if (walk.named_index && !walk.has_index) {
            walk.has_index = true;
            walk.index.assign(r.at, r.end);
        }
    }
    switch (type) {
    case DAT_FILE: {
        const uint32_t count = r.u32();
        return r.ok && objects_whole(r, count, depth + 1, walk);
    }
    case DAT_FONT: return font_whole(r);
    case DAT_SAMPLE: return sample_whole(r);
    case DAT_MIDI: return midi_whole(r);
    case DAT_PALETTE: return palette_whole(r);
    case DAT_BITMAP:
    case DAT_C_SPRITE:
    case DAT_XC_SPRITE: return image_whole(r, false);
    case DAT_RLE_SPRITE: return image_whole(r, true);
    default: return true; // kept as raw bytes of the chunk's size
    }
}

bool objects_whole(Reader& r, uint32_t count, int depth, Walk& walk) {
    if (depth > MAX_NESTING || !r.has(uint64_t(count) * OBJECT_HEADER)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = r.u32();
        walk.named_index = false;
        while (r.ok && type == DAT_PROPERTY) {
            const uint32_t property = r.u32();
            const int32_t size = r.s32();
            if (size < 0 || !r.has(uint32_t(size))) return false;
            if (walk.patch_set && property == DAT_NAME_TYPE) {
                if (size >= SYNTH_NAME_BUFFER) return false;
                const std::string name(reinterpret_cast<const char*>(r.at), size_t(size));
                if (depth == 0 && strcasecmp(name.c_str(), PATCH_INDEX) == 0)
                    walk.named_index = true;
            }
            r.take(uint32_t(size));
            type = r.u32();
        }
        if (!r.ok || type == DAT_END_TYPE) return false;
        // The chunk: its size in the file, then its size unpacked, negative
        // when it is packed.
        const int32_t stored = r.s32();
        const int32_t unpacked = r.s32();
        if (!r.ok || stored < 0 || !r.has(uint32_t(stored))) return false;
        const unsigned char* data = r.at;
        r.take(uint32_t(stored));
        if (unpacked >= 0) {
            if (unpacked != stored) return false;
            if (!contents_whole(type, Reader{data, data + stored}, depth, walk)) return false;
        } else {
            Bytes contents;
            if (!unpack_object(data, uint32_t(stored), uint32_t(-int64_t(unpacked)), contents))
                return false;
            if (!contents_whole(type, reader_of(contents), depth, walk)) return false;
        }
    }
    return r.ok;
}

bool walk_file(const Bytes& bytes, Walk& walk) {
    Reader r = reader_of(bytes);
    if (r.u32() != uint32_t(DAT_MAGIC)) return false;
    const uint32_t count = r.u32();
    if (!r.ok || !objects_whole(r, count, 0, walk)) return false;
    // The synth and the library's lookup read objects to the end of the
    // file, whatever the count says: after the last one there must be none.
    return !walk.patch_set || r.left() == 0;
}

} // namespace

bool datafile_is_whole(const char* path) {
    Bytes raw, bytes;
    Walk walk;
    return read_regular_file(path, raw, MAX_BYTES) == FILE_READ && contents_of(raw, bytes) &&
           walk_file(bytes, walk);
}

const char* patch_set_problem(const char* path) {
    static std::string problem;
    Bytes raw;
    switch (read_regular_file(path, raw, MAX_BYTES)) {
    case FILE_READ: break;
    case FILE_MISSING: return (problem = std::string(path) + " is missing").c_str();
    case FILE_NOT_REGULAR: return (problem = std::string(path) + " is not a regular file").c_str();
    case FILE_TOO_LARGE: return (problem = std::string(path) + " is too large").c_str();
    case FILE_UNREADABLE:
        return (problem = std::string(path) + " cannot be read: " + std::strerror(errno)).c_str();
    }
    Bytes bytes;
    Walk walk;
    walk.patch_set = true;
    if (!contents_of(raw, bytes) || !walk_file(bytes, walk))
        return (problem = std::string(path) + " is damaged").c_str();
    if (!walk.has_index) return (problem = std::string(path) + " has no instrument list").c_str();
    if (!patch_index_usable(walk.index))
        return (problem = std::string(path) + " has a damaged instrument list").c_str();
    return nullptr;
}
