#!/usr/bin/env python3
"""Packs a text-table source into the engine's text-table file.

Source: one "key = text" pair per line, blank lines and lines starting with '#' ignored.
File: int32 count, then per pair int32 length + key bytes, int32 length + text bytes
(little-endian, UTF-8, no terminators).

    tools/pack_text_table.py data/text/engine.txt data/text/engine.bin
"""
import struct
import sys


def pack(source):
    pairs = []
    for number, line in enumerate(source.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        key, sep, text = line.partition("=")
        if not sep or not key.strip():
            raise SystemExit(f"line {number}: not a 'key = text' line")
        pairs.append((key.strip().encode(), text.strip().encode()))
    out = [struct.pack("<i", len(pairs))]
    for key, text in pairs:
        out += [struct.pack("<i", len(key)), key, struct.pack("<i", len(text)), text]
    return b"".join(out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        data = pack(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(data)
