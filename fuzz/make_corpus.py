#!/usr/bin/env python3
"""Writes the fuzz targets' small seed files into fuzz/corpus/ (committed; the
real zerurada.dat is added as a seed at run time by fuzz/run.sh).

patches/: a patch set of one small instrument, and spoilt ones.
datafile/: a whole datafile of the 39 objects in their smallest form, and
cut or odd containers around it. scores/: score files short, whole, long,
and with values at their limits.

whole_small_packed.dat and whole_small_objects_packed.dat are whole_small.dat
put through the library's dat tool with -c2 (the whole file packed) and -c1
(each object packed); packed_palette_long.dat is the second with its packed
palette changed so that it unpacks in fewer bytes than it holds (the loader
then reads the next object from the wrong place); packed_sprite_unset_ring.dat
has a packed sprite whose pair reads ring bytes the library never sets. They
are kept as they are."""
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


def main():
    whole = whole_datafile()
    patches = patch_set()
    files = {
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
