#!/usr/bin/env python3
"""Reads an 8-bit RGBA PNG (as karvane-render writes it) and prints what the tests compare.

  png_pixels.py FILE                      prints "WIDTHxHEIGHT"
  png_pixels.py FILE X,Y ...              then the pixel RRGGBBAA of each point
  png_pixels.py FILE --other X0,Y0,X1,Y1,RRGGBBAA
                                          then the number of pixels of the box [X0,X1) x [Y0,Y1)
                                          whose value is not RRGGBBAA
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG file: " + path)
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 6:
                sys.exit("not 8-bit RGBA")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                row[i] = (row[i] + predictor) & 255
        rows.append(row)
        previous = row
    return width, height, rows


def pixel(rows, x, y):
    return rows[y][x * 4:x * 4 + 4].hex().upper()


def main():
    width, height, rows = read_png(sys.argv[1])
    print("%dx%d" % (width, height))
    args = sys.argv[2:]
    while args:
        arg = args.pop(0)
        if arg == "--other":
            x0, y0, x1, y1, colour = args.pop(0).split(",")
            count = sum(1 for y in range(int(y0), int(y1)) for x in range(int(x0), int(x1))
                        if pixel(rows, x, y) != colour.upper())
            print(count)
        else:
            x, y = (int(v) for v in arg.split(","))
            print(pixel(rows, x, y))


main()
