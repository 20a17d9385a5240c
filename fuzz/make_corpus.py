#!/usr/bin/env python3
"""Writes the fuzz targets' small seed files into fuzz/corpus/ (committed; the
real zerurada.dat is added as a seed at run time by fuzz/run.sh).

patches/: a patch set of one small instrument, and spoilt ones.
replay/: replays of a few frames, one cut and one of another version.
datafile/: a whole datafile of the 39 objects in their smallest form, and
cut or odd containers around it. scores/: score files short, whole, long,
and with values at their limits.

whole_small_packed.dat and whole_small_objects_packed.dat are whole_small.dat
put through the library's dat tool with -c2 (the whole file packed) and -c1
(each object packed); packed_palette_long.dat is the second with its packed
palette changed so that it unpacks in fewer bytes than it holds (the loader
then reads the next object from the wrong place); packed_sprite_unset_ring.dat
has a packed sprite whose pair reads ring bytes the library never sets;
sprite_deep_line_unended.dat, a find of the fuzzer, has a 24-bit sprite whose
line never ends (the library's loader wrote on past the sprite). They are
kept as they are."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def be32(v):
    return struct.pack('>i', v)


def be16(v):
    return struct.pack('>h', v)


def obj(type_id, contents, props=b''):
    return props + type_id + be32(len(contents)) + be32(len(contents)) + contents


def sample():
    return obj(b'SAMP', be16(8) + be16(11025) + be32(2) + b'\x80\x90')


def midi():
    return obj(b'MIDI', be16(96) + be32(4) + b'\x00\xff\x2f\x00' + be32(0) * 31)


def font():
    glyphs = b''.join(be16(8) + be16(8) + bytes([0x18] * 8) for _ in range(32, 127))
    return obj(b'FONT', be16(0) + be16(1) + b'\x01' + be32(32) + be32(126) + glyphs)


def palette():
    return obj(b'PAL ', bytes(sum(([i % 64, (i * 3) % 64, (i * 7) % 64, 0] for i in range(256)), [])))


def bitmap():
    return obj(b'BMP ', be16(8) + be16(2) + be16(2) + bytes([1, 2, 3, 4]))


def rle(colour):
    # Two lines of 2 x 2: a solid pixel and a skip, then a skip and a pixel.
    data = bytes([1, colour, 0xff, 0, 0xff, 1, colour, 0])
    return obj(b'RLE ', be16(8) + be16(2) + be16(2) + be32(len(data)) + data)


def data(text):
    return obj(b'DATA', text)


def mono_then_colour_font():
    def glyphs(first, last, size):
        return b''.join(be16(8) + be16(8) + bytes([0x18] * size) for _ in range(first, last + 1))
    ranges = (b'\x01' + be32(32) + be32(79) + glyphs(32, 79, 8) +
              b'\x08' + be32(80) + be32(126) + glyphs(80, 126, 64))
    return obj(b'FONT', be16(0) + be16(2) + ranges)


def whole_datafile(the_font=None):
    layout = ([sample(), midi(), sample(), data(b'3'), the_font or font(), palette(), sample(), bitmap(), sample(),
               midi()] + [rle(10 + i) for i in range(26)] + [data(b'36'), rle(37), midi()])
    assert len(layout) == 39
    return b'slh.ALL.' + be32(len(layout)) + b''.join(layout)


def nested():
    inner = be32(2) + sample() + obj(b'DATA', b'x', props=b'prop' + b'NAME' + be32(5) + b'INNER')
    return b'slh.ALL.' + be32(2) + obj(b'FILE', inner) + palette()


def score(records):
    return b''.join(struct.pack('<ii4s', s, l, i) for s, l, i in records)


def name_prop(name):
    return b'prop' + b'NAME' + be32(len(name)) + name


def instrument(sample_bytes=16, loop=(4, 12), mode=4 | 2):
    """A Gravis instrument of one 8-bit sample, as the synth reads it."""
    header = b'GF1PATCH110\0ID#000002\0' + bytes(65) + struct.pack('<H', 127) + bytes(109)
    header += bytes([1]) + bytes(40)
    layer = b'tone\0\0\0\0' + struct.pack('<IIIH', sample_bytes, loop[0], loop[1], 22050)
    layer += struct.pack('<iii', 0, 2**31 - 1, 261632) + bytes(2) + bytes([7])
    layer += bytes([63] * 6) + bytes([240] * 6) + bytes(6) + bytes([mode])
    layer += struct.pack('<HH', 60, 1024) + bytes(36)
    return header + layer + bytes(range(sample_bytes))


def patch_set(index=b'1 tone\n129 begin_multipatch\n36 tone\nend_multipatch\n', pat=None):
    objects = [obj(b'DATA', index, name_prop(b'default_cfg')),
               obj(b'PAT ', pat if pat is not None else instrument(), name_prop(b'tone'))]
    return b'slh.ALL.' + be32(len(objects)) + b''.join(objects)


def varint(v):
    out = b''
    while v >= 0x80:
        out += bytes([(v & 0x7f) | 0x80])
        v >>= 7
    return out + bytes([v])


def replay(frames, commands=b'', holds=None, mode=0, level=1, width=12, flags=1, version=1,
           initials=b'\0\0\0\0', score=0):
    """A replay file as docs/replay-format.md lays it out; by default all
    frames hold nothing."""
    import zlib
    if holds is None:
        holds = varint(((2 * frames - 1) << 5) | 0)
    header = b'ZRPL' + struct.pack('<HBBBB', version, mode, level, width, flags) + initials
    header += b''.join(struct.pack('<I', (0x9e3779b9 * (i + 1)) & 0xffffffff) for i in range(31))
    header += struct.pack('<iiIQQII', score, level, frames, 0, 0, len(commands), len(holds))
    body = header + commands + holds
    return body + struct.pack('<I', zlib.crc32(body) & 0xffffffff)


def main():
    whole = whole_datafile()
    patches = patch_set()
    # Esc in frame 1; a pause of 300 frames at frame 2, F9 at 40, Esc at 90
    # with left held from frame 10 to 30 and drop from 50.
    given_up = replay(1, varint(1) + bytes([1]))
    busy = replay(90, varint(2) + bytes([2]) + varint(300) + varint(38) + bytes([3]) + varint(50) +
                  bytes([1]),
                  varint((18 - 1) << 5) + varint((40 - 1) << 5 | 1) + varint((40 - 1) << 5) +
                  varint((82 - 1) << 5 | 16), mode=2, level=4, width=7, flags=3,
                  initials=b'AB\0\0', score=7)
    files = {
        'replay/given_up.zrp': given_up,
        'replay/busy.zrp': busy,
        'replay/cut.zrp': busy[:len(busy) // 2],
        'replay/version_2.zrp': busy[:4] + b'\2' + busy[5:],
        'replay/columns_long_pause.zrp': replay(3, varint(1) + bytes([2]) + varint(100000),
                                                mode=1, width=6, level=10),
        'datafile/whole_small.dat': whole,
        'datafile/cut_in_font.dat': whole[:len(whole) // 3],
        'datafile/header_only.dat': b'slh.ALL.' + be32(39),
        'datafile/end_type.dat': b'slh.ALL.' + be32(1) + be32(-1) + be32(0) + be32(0),
        'datafile/nested.dat': nested(),
        # Colour glyphs after mono ones: the library mixes them up.
        'datafile/font_mono_then_colour.dat': whole_datafile(mono_then_colour_font()),
        # A glyph range whose format flag the library's font loader fails on.
        'datafile/font_flag_30.dat': whole[:whole.index(b'FONT') + 16] + b'\x1e' + whole[whole.index(b'FONT') + 17:],
        'datafile/packed_magic.dat': b'slh!' + bytes(range(64)),
        'patches/small.dat': patches,
        'patches/cut.dat': patches[:len(patches) - 9],
        'patches/loop_past_end.dat': patch_set(pat=instrument(loop=(4, 40))),
        'patches/drums_before_table.dat': patch_set(index=b'-5 begin_multipatch\n36 tone\n'),
        'scores/built_in.bin': score([(s, 5 - r, b'X.Y\0') for _ in range(3)
                                      for r, s in enumerate([500, 250, 200, 150, 100])]),
        'scores/short.bin': score([(1000, 3, b'ABC\0')]) + b'\x07',
        'scores/limits.bin': score([(2**31 - 1, -2**31, b'\xff\x01~\x7f'), (-2**31, 2**31 - 1, b'ABCD')] * 7 +
                                   [(0, 0, b'\0\0\0\0')]),
        'scores/long.bin': score([(9999999, 10, b'ZZZ\0')] * 15) + b'trailing bytes',
    }
    for name, content in files.items():
        with open(os.path.join(HERE, 'corpus', name), 'wb') as f:
            f.write(content)


if __name__ == '__main__':
    main()
