/*
 * Edits uncompressed Allegro datafiles in place. A file is read whole, and a walk over it checks
 * the structure and records each object as offsets into the bytes. One entry point then clears
 * bytes inside palette objects without changing any size; the other builds a new file from the
 * objects it keeps, after scanning the given MIDI tunes for use of program 0. Nothing is written
 * unless reading and walking succeeded.
 */
#include "tools/tidy.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller must have checked that four bytes are there. Datafiles and MIDI files both store
// numbers high byte first.
std::uint32_t be32(const Bytes& b, size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void put_be32(Bytes& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// Answers false when fewer than four bytes are left, so loops can use it as their end test.
bool is(const Bytes& b, size_t at, const char* id) {
    return at + 4 <= b.size() && std::memcmp(&b[at], id, 4) == 0;
}

bool read_file(const char* path, Bytes& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return false;
    }
    std::uint8_t buf[65536];
    size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool write_file(const char* path, const Bytes& data) {
    FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", path);
        return false;
    }
    return true;
}

// One object of an uncompressed datafile, as offsets into the file.
struct Object {
    size_t start, end; // the whole object, properties included
    size_t data, size; // its data
    std::string type, name;
};

// "slh." marks an uncompressed packfile; false after a message otherwise.
bool walk(const char* path, const Bytes& file, std::vector<Object>& out) {
    // The fixed header is 12 bytes: two 4-byte marks and the object count.
    if (file.size() < 12 || !is(file, 0, "slh.") || !is(file, 4, "ALL.")) {
        std::fprintf(stderr, "%s: not an uncompressed datafile\n", path);
        return false;
    }
    const std::uint32_t count = be32(file, 8);
    size_t at = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        Object o;
        o.start = at;
        // Properties come before their object: the mark, a 4-byte id, a 4-byte length and the
        // text. A NAME of 7 bytes therefore takes 19.
        while (is(file, at, "prop")) {
            if (at + 12 > file.size()) break;
            const std::uint32_t len = be32(file, at + 8);
            if (at + 12 + len > file.size()) break;
            if (is(file, at + 4, "NAME"))
                o.name.assign(file.begin() + long(at + 12), file.begin() + long(at + 12 + len));
            at += 12 + len;
        }
        if (at + 12 > file.size()) {
            std::fprintf(stderr, "%s: object %u runs past the end\n", path, i);
            return false;
        }
        o.type.assign(file.begin() + long(at), file.begin() + long(at + 4));
        o.size = be32(file, at + 4);
        o.data = at + 12;
        // An object stores its size twice, and the two agree only when its data is not compressed.
        if (o.data + o.size > file.size() || o.size != be32(file, at + 8)) {
            std::fprintf(stderr, "%s: object %u is damaged or compressed\n", path, i);
            return false;
        }
        at = o.data + o.size;
        o.end = at;
        out.push_back(o);
    }
    return true;
}

// Reads a MIDI variable-length number, 7 bits a byte with the top bit set on all but the last, and
// moves at past it. The bytes 81 48 give 1 * 128 + 72 = 200.
std::uint32_t midi_var(const Bytes& b, size_t& at) {
    std::uint32_t v = 0;
    while (at < b.size()) {
        const std::uint8_t c = b[at++];
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80)) break;
    }
    return v;
}

// True when the MIDI file selects `program` (0-based) on a melodic channel,
// or plays notes on one before any program change (which means program 0).
bool selects_program(const Bytes& midi, int program) {
    // Skips the header chunk: 8 bytes of id and length, then 6 of data.
    size_t at = 14;
    while (at + 8 <= midi.size() && is(midi, at, "MTrk")) {
        const size_t end = std::min(midi.size(), at + 8 + be32(midi, at + 4));
        size_t p = at + 8;
        std::uint8_t status = 0;
        // Kept per track, so a program change in one track does not count for notes in another.
        // Such notes count as program 0, which leans towards keeping the patch.
        bool chosen[16] = {};
        while (p < end) {
            midi_var(midi, p);
            if (p >= end) break;
            if (midi[p] == 0xff || midi[p] == 0xf0 || midi[p] == 0xf7) {
                // A meta event has a type byte before its length, a system exclusive event has
                // not.
                p += midi[p] == 0xff ? 2 : 1;
                const std::uint32_t len = midi_var(midi, p);
                p += len;
                continue;
            }
            // A data byte here means running status: the event reuses the previous status byte.
            if (midi[p] & 0x80) status = midi[p++];
            const int kind = status >> 4, channel = status & 15;
            // Program change and channel pressure carry one data byte; the other channel events
            // are skipped as two.
            if (kind == 0xC || kind == 0xD) {
                // Channel 9, counting from 0, is the percussion channel, where a program change
                // picks a drum kit instead of an instrument.
                if (kind == 0xC && channel != 9) {
                    if (p < end && midi[p] == program) return true;
                    chosen[channel] = true;
                }
                p += 1;
                continue;
            }
            if (kind == 0x9 && channel != 9 && !chosen[channel] && program == 0) return true;
            p += 2;
        }
        // The next track is found from the declared length, wherever the event loop stopped.
        at = end;
    }
    return false;
}

} // namespace

int tidy_datafile(const char* path) {
    Bytes file;
    std::vector<Object> objects;
    if (!read_file(path, file) || !walk(path, file, objects)) return 1;
    // Palette entries take four bytes, red, green, blue and a filler, so bytes 3, 7, 11 and so on
    // are the fillers.
    for (const Object& o : objects)
        if (o.type == "PAL ")
            for (size_t k = 3; k < o.size; k += 4) file[o.data + k] = 0;
    return write_file(path, file) ? 0 : 1;
}

int tidy_patches(const char* path, int tune_count, char** tunes) {
    Bytes file;
    std::vector<Object> objects;
    if (!read_file(path, file) || !walk(path, file, objects)) return 1;
    // With no tunes given this stays false, and the piano patch is dropped.
    bool piano = false;
    for (int i = 0; i < tune_count; ++i) {
        Bytes midi;
        if (!read_file(tunes[i], midi)) return 1;
        piano |= selects_program(midi, 0);
    }
    // The header is copied with the old object count, which is replaced once the kept objects are
    // known.
    Bytes out(file.begin(), file.begin() + 12);
    std::uint32_t kept = 0;
    for (const Object& o : objects) {
        if (o.type == "PAT " && o.name == "acpiano" && !piano) continue;
        // Copying from start, not data, carries the properties along, so the object keeps its
        // name.
        Bytes chunk(file.begin() + long(o.start), file.begin() + long(o.end));
        if (o.name == "default_cfg") {
            // "# Date: Wed Dec 23 08:44:13 2026" -> dashes of the same length.
            const std::string text(chunk.begin(), chunk.end());
            // Overwriting up to the line end keeps the length, so the sizes stored in the object
            // still hold.
            const auto date = text.find("# Date:");
            if (date != std::string::npos)
                for (size_t k = date + 7; k < chunk.size() && chunk[k] != '\n'; ++k) chunk[k] = '-';
        }
        out.insert(out.end(), chunk.begin(), chunk.end());
        ++kept;
    }
    put_be32(out, 8, kept);
    return write_file(path, out) ? 0 : 1;
}
