#!/usr/bin/env python3
"""Packs the rating tables' source into the engine's rating tables file.

Source: "name = values" lines (blank lines and lines starting with '#' ignored), one of each:
  weights           one value for every rating, or 39 values in rating order
  level_0 .. level_3  the factors of a level: one value for every rating, or 39 values
  steps             the amounts of the 15 progress steps, the same for every rating
  tier_a, tier_b    the amounts of the 5 steps of each tier scale
File (little-endian): one leading byte (0), 39 weights, 4 x 39 level factors, 15 x 39 progress
steps (step by step, each in rating order), 5 tier A and 5 tier B steps, all 32-bit floats:
3,161 bytes.

    tools/pack_rating_tables.py data/ratings/tables.txt data/ratings/tables.bin
"""
import struct
import sys

RATINGS, LEVELS, STEPS, TIERS = 39, 4, 15, 5


def per_rating(name, values):
    if len(values) == 1:
        return values * RATINGS
    if len(values) != RATINGS:
        raise SystemExit(f"{name}: 1 or {RATINGS} values expected, {len(values)} given")
    return values


def counted(name, values, n):
    if len(values) != n:
        raise SystemExit(f"{name}: {n} values expected, {len(values)} given")
    return values


def pack(source):
    rows = {}
    for number, line in enumerate(source.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, sep, values = line.partition("=")
        if not sep:
            raise SystemExit(f"line {number}: not a 'name = values' line")
        try:
            rows[name.strip()] = [float(v) for v in values.split()]
        except ValueError:
            raise SystemExit(f"line {number}: values must be numbers")
    names = ["weights"] + [f"level_{l}" for l in range(LEVELS)] + ["steps", "tier_a", "tier_b"]
    missing = [n for n in names if n not in rows]
    if missing:
        raise SystemExit("missing: " + ", ".join(missing))
    floats = per_rating("weights", rows["weights"])
    for l in range(LEVELS):
        floats += per_rating(f"level_{l}", rows[f"level_{l}"])
    for amount in counted("steps", rows["steps"], STEPS):
        floats += [amount] * RATINGS
    floats += counted("tier_a", rows["tier_a"], TIERS) + counted("tier_b", rows["tier_b"], TIERS)
    return b"\0" + struct.pack(f"<{len(floats)}f", *floats)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit("usage: pack_rating_tables.py SOURCE OUTPUT")
    with open(sys.argv[1], encoding="utf-8") as f:
        data = pack(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(data)
