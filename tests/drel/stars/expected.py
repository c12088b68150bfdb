#!/usr/bin/python3
"""The star field of stars.tsv worked out with the standard library:

  expected.py > expected.tsv

A header, then for each star: x, y, z of the star on the sphere of radius 5000, its
brightness and its size (brightness x 280 + 8).
"""
import math
import pathlib

here = pathlib.Path(__file__).parent
print("x\ty\tz\tbrightness\tsize")
for line in (here / "stars.tsv").read_text().splitlines()[1:]:
    azimuth, elevation, magnitude = map(float, line.split("\t"))
    r = 5000.0
    x = r * math.cos(azimuth) * math.cos(elevation)
    y = r * math.sin(azimuth) * math.cos(elevation)
    z = r * math.sin(elevation)
    b = min(1.0, 1.37 ** (8.54 - magnitude) * 0.05 * 2.5)
    print("\t".join(f"{v:.6f}" for v in (x, y, z, b, b * 280 + 8)))
