#!/usr/bin/env python3
"""Writes sphere_shell.node, the point set of `make demo`: 20,000 points on the unit
sphere pushed off it by Gaussian noise (sigma 0.01), then 6,000 points uniform inside
radius 0.95. Fixed seed, so the file is reproducible: python3 make_sphere_points.py"""
import math
import random

rng = random.Random(20261226)
points = []
while len(points) < 20000:
    x, y, z = (rng.gauss(0.0, 1.0) for _ in range(3))
    n = math.sqrt(x * x + y * y + z * z)
    if n < 1e-9:
        continue
    r = 1.0 + rng.gauss(0.0, 0.01)
    points.append((x / n * r, y / n * r, z / n * r))
while len(points) < 26000:
    x, y, z = (rng.uniform(-0.95, 0.95) for _ in range(3))
    if x * x + y * y + z * z <= 0.95 * 0.95:
        points.append((x, y, z))

with open("sphere_shell.node", "w") as out:
    out.write("# noisy unit sphere shell (20000 points) and its interior (6000 points)\n")
    out.write(f"{len(points)} 3 0 0\n")
    for i, (x, y, z) in enumerate(points, 1):
        out.write(f"{i} {x:.9f} {y:.9f} {z:.9f}\n")
