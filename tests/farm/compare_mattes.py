#!/usr/bin/env python3
"""Compares the mattes (alpha) of two renders of the same frames, given as raw 16-bit grey planes
of WIDTH x HEIGHT each, one after the other: prints each frame's mean absolute difference (0..1)
and fails when one exceeds BOUND or the frame counts differ.

    compare_mattes.py A.gray16 B.gray16 WIDTH HEIGHT BOUND
"""
import sys

import numpy as np

a_path, b_path, width, height, bound = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
a = np.fromfile(a_path, dtype="<u2").astype(np.float64) / 65535.0
b = np.fromfile(b_path, dtype="<u2").astype(np.float64) / 65535.0
plane = width * height
if a.size != b.size or a.size % plane != 0 or a.size == 0:
    sys.exit(f"the renders differ in length: {a.size // plane} and {b.size // plane} frames")
differences = np.abs(a - b).reshape(-1, plane).mean(axis=1)
print("mean absolute difference per frame:", " ".join(f"{d:.2e}" for d in differences))
worst = int(differences.argmax())
if differences[worst] > bound:
    sys.exit(f"frame {worst} differs by {differences[worst]:.2e}, more than {bound:.0e}")
