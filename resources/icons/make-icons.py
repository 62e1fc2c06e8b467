#!/usr/bin/env python3
"""Writes the application icon, a red mobile phone with two notes, as PNG files from
the pixel art below (16 colours at most). Run it after changing the art; the PNG files
it writes are kept beside it and are what the build uses."""
import struct
import sys
import zlib
from pathlib import Path

PALETTE = {
    ".": None,                 # transparent
    "k": (0, 0, 0),            # outline
    "R": (224, 0, 0),          # phone body
    "p": (255, 128, 128),      # lit edge of the body
    "r": (128, 0, 0),          # shaded edge of the body
    "s": (0, 255, 255),        # display
    "S": (0, 128, 128),        # text on the display
    "g": (192, 192, 192),      # key
    "d": (128, 128, 128),      # key shadow, antenna shade
    "n": (0, 0, 128),          # notes
    "b": (0, 0, 255),          # light on the notes
}

ICON_32 = """
................................
................kk..............
................kd..............
................kd......nnnnnnn.
................kd......nnnnnnn.
................kd......n.....n.
................kd......n.....n.
.....kkkkkkkkkkkkkk.....n.....n.
....kpRRRRRRRRRRRRrk....n.....n.
....kpRkkkkkkkkkkRrk....n...nnn.
....kpRksssssssskRrk....n..nbnn.
....kpRksssssssskRrk..nnn..nnnn.
....kpRksSSSSSsskRrk.nbnn...nn..
....kpRksssssssskRrk.nnnn.......
....kpRksSSSSssskRrk..nn........
....kpRksssssssskRrk............
....kpRksssssssskRrk............
....kpRkkkkkkkkkkRrk............
....kpRRRRRRRRRRRRrk............
....kpRggRRggRRggRrk............
....kpRddRRddRRddRrk............
....kpRRRRRRRRRRRRrk............
....kpRggRRggRRggRrk............
....kpRddRRddRRddRrk............
....kpRRRRRRRRRRRRrk............
....kpRggRRggRRggRrk............
....kpRddRRddRRddRrk............
....kpRRRRRRRRRRRRrk............
....kpRggRRggRRggRrk............
....kpRddRRddRRddRrk............
....krrrrrrrrrrrrrrk............
.....kkkkkkkkkkkkkk.............
"""

ICON_16 = """
................
........k.......
........k...nnnn
........k...n..n
..kkkkkkk...n..n
.kpRRRRRrk..n..n
.kpsssssrk..n.nn
.kpsSSSsrk.nn.nn
.kpsssssrk.nn...
.kpRRRRRrk......
.kpgRgRgrk......
.kpRRRRRrk......
.kpgRgRgrk......
.kpRRRRRrk......
.kpgRgRgrk......
..kkkkkkk.......
"""


def rows(art):
    lines = [line for line in art.strip("\n").split("\n")]
    return lines


def png(art, size):
    lines = rows(art)
    if len(lines) != size or any(len(line) != size for line in lines):
        sys.exit(f"icon art must be {size} x {size}: " +
                 ", ".join(str(len(line)) for line in lines))
    raw = bytearray()
    for line in lines:
        raw.append(0)  # no filter
        for ch in line:
            colour = PALETTE[ch]
            raw.extend((0, 0, 0, 0) if colour is None else (*colour, 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    here = Path(__file__).resolve().parent
    (here / "kanora-32.png").write_bytes(png(ICON_32, 32))
    (here / "kanora-16.png").write_bytes(png(ICON_16, 16))


if __name__ == "__main__":
    main()
