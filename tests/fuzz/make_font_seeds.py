#!/usr/bin/env python3
"""Writes small, valid TrueType fonts as seeds of font_resource_fuzz (tests/fuzz/corpus/font/).

A fuzzer that starts from font headers alone rarely gets as far as a glyph outline; these fonts
have a name table ("fuzzed"), a cmap, simple and composite glyphs with on- and off-curve points,
so that mutations reach face loading, shaping, outline conversion and drawing at once.

    tests/fuzz/make_font_seeds.py [seed-directory]

Each seed is one fuzz input: a byte of font hints, a byte choosing the text, then the font.
"""
import struct
import sys
from pathlib import Path


def checksum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def sfnt(tables):
    """An sfnt file of {tag: bytes}, tables sorted by tag, head's checksum adjustment set."""
    tags = sorted(tables)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    header = struct.pack(">IHHHH", 0x00010000, count, power * 16, power.bit_length() - 1, count * 16 - power * 16)
    offset = 12 + 16 * count
    directory = b""
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag.encode(), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + directory + body)
    if "head" in tables:
        at = offset + body.find(tables["head"])  # head is unique enough to find
        adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
        font[at + 8:at + 12] = struct.pack(">I", adjustment)
    return bytes(font)


def simple_glyph(contours):
    """A simple glyph of contours, each a list of (x, y, on_curve); absolute coordinates, stored
    as compactly as the format allows (short and repeated deltas)."""
    points = [p for c in contours for p in c]
    ends = []
    total = 0
    for c in contours:
        total += len(c)
        ends.append(total - 1)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    data = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    data += b"".join(struct.pack(">H", e) for e in ends)
    data += struct.pack(">H", 0)  # no instructions

    def encode(delta, short_bit, same_bit):
        if delta == 0:
            return same_bit, b""
        if -255 <= delta <= 255:
            return short_bit | (same_bit if delta > 0 else 0), bytes([abs(delta)])
        return 0, struct.pack(">h", delta)

    flags = []
    dx = b""
    dy = b""
    px = py = 0
    for x, y, on in points:
        fx, bx = encode(x - px, 0x02, 0x10)
        fy, by = encode(y - py, 0x04, 0x20)
        flags.append((1 if on else 0) | fx | fy)
        dx += bx
        dy += by
        px, py = x, y
    packed = b""
    i = 0
    while i < len(flags):
        run = 1
        while i + run < len(flags) and flags[i + run] == flags[i] and run < 256:
            run += 1
        if run > 2:
            packed += bytes([flags[i] | 0x08, run - 1])
        else:
            packed += bytes(flags[i:i + run])
        i += run
    return data + packed + dx + dy


def composite_glyph(parts, box):
    """A composite glyph of (glyph index, dx, dy) parts."""
    data = struct.pack(">hhhhh", -1, *box)
    for i, (index, dx, dy) in enumerate(parts):
        flags = 0x0001 | 0x0002  # 16-bit arguments that are offsets
        if i + 1 < len(parts):
            flags |= 0x0020  # more components
        data += struct.pack(">HHhh", flags, index, dx, dy)
    return data


def cmap_format4(mapping):
    """A format 4 cmap subtable mapping each code point (below 0xFFFF) to a glyph."""
    codes = sorted(mapping)
    segments = [(c, c, mapping[c]) for c in codes] + [(0xFFFF, 0xFFFF, 0)]
    n = len(segments)
    search = 1 << (n.bit_length() - 1)
    body = struct.pack(">HHHH", n * 2, search * 2, search.bit_length() - 1, n * 2 - search * 2)
    body += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    body += b"".join(struct.pack(">H", s[0]) for s in segments)
    body += b"".join(struct.pack(">H", (s[2] - s[0]) & 0xFFFF if s[0] != 0xFFFF else 1) for s in segments)
    body += b"\0\0" * n
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name_table(family, style="Regular"):
    records = []
    strings = b""
    for name_id, text in ((1, family), (2, style), (4, family + " " + style)):
        encoded = text.encode("utf-16-be")
        records.append(struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(encoded), len(strings)))
        strings += encoded
    return struct.pack(">HHH", 0, len(records), 6 + 12 * len(records)) + b"".join(records) + strings


def truetype_font(glyphs, mapping, units_per_em=1000, family="fuzzed", advance=600):
    """A TrueType font of the glyph records (bytes, empty for no outline) and a cmap mapping."""
    glyf = b""
    offsets = []
    for g in glyphs:
        offsets.append(len(glyf))
        glyf += g + b"\0" * (-len(g) % 4)
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">I", o) for o in offsets)
    n = len(glyphs)
    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, units_per_em, 0, 0,
                       0, -200, 1000, 800, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, advance, 0, 0, advance, 1, 0, 0, 0, 0, 0, 0,
                       0, n)
    maxp = struct.pack(">I14H", 0x00010000, n, 64, 4, 64, 4, 2, 0, 0, 0, 0, 0, 0, 4, 2)
    # The left side bearing is the glyph's xMin, as FreeType places the outline by it.
    hmtx = b"".join(struct.pack(">Hh", advance, struct.unpack(">h", g[2:4])[0] if g else 0) for g in glyphs)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 1, advance, 400, 5, 0, 100, 100, 0, 0, 100, 100, 0, 0, 50, 300, 0)
    os2 += b"\0" * 10 + b"\0" * 16 + b"NONE" + struct.pack(">HHHhhhHHII", 0x40, 0x20, 0x7E, 800, -200, 0, 1000, 200,
                                                             1, 0)
    return sfnt({"cmap": cmap_format4(mapping), "glyf": glyf, "head": head, "hhea": hhea, "hmtx": hmtx,
                 "loca": loca, "maxp": maxp, "name": name_table(family), "post": post, "OS/2": os2})


def default_font():
    square = simple_glyph([[(100, 0, True), (100, 700, True), (500, 700, True), (500, 0, True)]])
    # Quadratic contour with implied on-curve points between off-curve ones.
    round_glyph = simple_glyph([[(300, 0, True), (550, 0, False), (550, 350, False), (550, 700, True),
                                 (50, 700, False), (50, 0, False)],
                                [(250, 200, True), (350, 200, True), (300, 500, True)]])
    composite = composite_glyph([(2, 0, 0), (3, 50, 100)], (50, 0, 600, 800))
    glyphs = [b"", b"", square, round_glyph, composite]
    mapping = {0x20: 1}
    for i, c in enumerate(range(0x21, 0x7F)):
        mapping[c] = 2 + i % 3
    return truetype_font(glyphs, mapping)


def crossings_font():
    """A regression seed: one glyph of a 2,000-point random walk (seeded), whose outline crosses
    itself about 10^5 times; ten of them took 0.65 s to draw anti-aliased at 8 px while the sweep
    walked its whole active list at every crossing, some 13 s under the sanitizers."""
    import random
    rng = random.Random(7)
    points = []
    x, y = 500, 400
    for _ in range(2000):
        x = min(1000, max(0, x + rng.randint(-255, 255)))
        y = min(800, max(0, y + rng.randint(-255, 255)))
        points.append((x, y, rng.random() < 0.5))
    mapping = {c: 2 for c in range(0x21, 0x7F)}
    mapping[0x20] = 1
    return truetype_font([b"", b"", simple_glyph([points])], mapping)


def main():
    here = Path(__file__).resolve().parent
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else here / "corpus" / "font"
    out.mkdir(parents=True, exist_ok=True)
    font = default_font()
    for text in range(4):
        (out / ("glyf-text%d.bin" % text)).write_bytes(bytes([0x5, text]) + font)  # serif and monospace hints
    (out / "glyf-crossings.bin").write_bytes(bytes([0x5, 2]) + crossings_font())


if __name__ == "__main__":
    main()
