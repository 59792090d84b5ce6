#!/usr/bin/env python3
"""Independent reference for the particle hash: prints the goldens particle_test.cpp checks.

Each line is seed, a, b, c, d and the hash's top 24 bits (the float result times 2^24), worked
with Python's unbounded integers masked to 64 bits, not with the C++ code's wrap-around types.
"""

M = (1 << 64) - 1
G = 0x9E3779B97F4A7C15


def fmix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)


def rnd24(seed, a, b, c, d):
    h = fmix(((seed & 0xFFFFFFFF) + G) & M)
    h = fmix(((h ^ (a & M)) + G) & M)
    h = fmix(((h ^ (((b & 0xFFFFFFFF) << 16) & M)) + G) & M)
    h = fmix(((h ^ (((c & M) << 8) & M)) + G) & M)
    h = fmix(((h ^ (d & M)) + G) & M)
    return h >> 40


CASES = [
    (1, 0, 0, 0, 0),
    (1, 0, 0, 0, 1),
    (1, 2, 37, 5, 3),
    (0, 0, 0, 0, 0),
    (0xFFFFFFFF, -1, -1, -1, -1),
    (12345, 31, 959, 511, 4),
    (7, 40, 65535, 0, 2 * 600 + 99),
    (0x80000000, -7, 123456789, -300, 98),
]

if __name__ == "__main__":
    for seed, a, b, c, d in CASES:
        print("{%uu, %d, %d, %d, %d, %uu}," % (seed, a, b, c, d, rnd24(seed, a, b, c, d)))
