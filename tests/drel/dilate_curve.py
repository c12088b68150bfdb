#!/usr/bin/python3
"""The slow-motion factor, frame by frame, worked out independently of the
game code in double precision, as a C++ table for damage_test.cpp.

  dilate_curve.py OUT

Each row: goal, duration, ease, then the factor after each of the frames of
1/16 s measured time, until the ramp has ended and two frames more.
"""
import sys

DT = 0.0625
CASES = [(0.25, 1.0, 1), (0.25, 1.0, 0), (2.0, 0.5, 1), (1.0, 0.75, 0)]


def curve(to, duration, ease):
    factor, start, current, out = 1.0, 0.0, 0.0, []
    active = True
    while len(out) < duration / DT + 2:
        if active:
            current += DT
            if current < start + duration:
                u = (current - start) / duration
                if ease:
                    u = 1 - u
                u = u ** 4
                if ease:
                    u = 1 - u
                factor = 1.0 + (to - 1.0) * u
            else:
                factor = to if abs(to - 1) > 0.01 else 1.0
                active = False
        out.append(factor)
    return out


def main():
    rows = []
    for to, duration, ease in CASES:
        values = ", ".join(repr(v) for v in curve(to, duration, ease))
        rows.append(f"    {{{to!r}, {duration!r}, {ease}, {{{values}}}}},")
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("// Written by tests/drel/dilate_curve.py.\n" + "\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
