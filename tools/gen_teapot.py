#!/usr/bin/env python3
"""Generates data/teapot.DAE and its textures data/teapot.png and data/teapot_lid.png.

The model is the classic teapot of 32 bicubic Bezier patches over 306 control points (public-domain data, typed in
below with the handle at -x, the spout at +x and z up). Every patch is tessellated into a regular grid; positions,
normals (from the patch derivatives, with the degenerate poles of the lid and the bottom handled) and texture
coordinates are written per vertex, in the layout the engine's import reads: one shared vertex index per triangle
corner and all attribute sources in position order. The document is Y-up: the patch data is turned from z-up into
y-up here, scaled to about 75 units from handle to spout and centred on the body axis by the node's translate.

Run from the repository root: python3 tools/gen_teapot.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_common import bind_material, document, geometry, numbers, textured_effect, write_png_rgb  # noqa: E402

# 1-based control point numbers, 16 per patch, row by row (u along the rows' order, v within a row).
PATCHES = [
    # rim
    [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16],
    [4, 17, 18, 19, 8, 20, 21, 22, 12, 23, 24, 25, 16, 26, 27, 28],
    [19, 29, 30, 31, 22, 32, 33, 34, 25, 35, 36, 37, 28, 38, 39, 40],
    [31, 41, 42, 1, 34, 43, 44, 5, 37, 45, 46, 9, 40, 47, 48, 13],
    # upper body
    [13, 14, 15, 16, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60],
    [16, 26, 27, 28, 52, 61, 62, 63, 56, 64, 65, 66, 60, 67, 68, 69],
    [28, 38, 39, 40, 63, 70, 71, 72, 66, 73, 74, 75, 69, 76, 77, 78],
    [40, 47, 48, 13, 72, 79, 80, 49, 75, 81, 82, 53, 78, 83, 84, 57],
    # lower body
    [57, 58, 59, 60, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96],
    [60, 67, 68, 69, 88, 97, 98, 99, 92, 100, 101, 102, 96, 103, 104, 105],
    [69, 76, 77, 78, 99, 106, 107, 108, 102, 109, 110, 111, 105, 112, 113, 114],
    [78, 83, 84, 57, 108, 115, 116, 85, 111, 117, 118, 89, 114, 119, 120, 93],
    # handle
    [121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136],
    [124, 137, 138, 121, 128, 139, 140, 125, 132, 141, 142, 129, 136, 143, 144, 133],
    [133, 134, 135, 136, 145, 146, 147, 148, 149, 150, 151, 152, 69, 153, 154, 155],
    [136, 143, 144, 133, 148, 156, 157, 145, 152, 158, 159, 149, 155, 160, 161, 69],
    # spout
    [162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177],
    [165, 178, 179, 162, 169, 180, 181, 166, 173, 182, 183, 170, 177, 184, 185, 174],
    [174, 175, 176, 177, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197],
    [177, 184, 185, 174, 189, 198, 199, 186, 193, 200, 201, 190, 197, 202, 203, 194],
    # lid knob
    [204, 204, 204, 204, 207, 208, 209, 210, 211, 211, 211, 211, 212, 213, 214, 215],
    [204, 204, 204, 204, 210, 217, 218, 219, 211, 211, 211, 211, 215, 220, 221, 222],
    [204, 204, 204, 204, 219, 224, 225, 226, 211, 211, 211, 211, 222, 227, 228, 229],
    [204, 204, 204, 204, 226, 230, 231, 207, 211, 211, 211, 211, 229, 232, 233, 212],
    # lid
    [212, 213, 214, 215, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245],
    [215, 220, 221, 222, 237, 246, 247, 248, 241, 249, 250, 251, 245, 252, 253, 254],
    [222, 227, 228, 229, 248, 255, 256, 257, 251, 258, 259, 260, 254, 261, 262, 263],
    [229, 232, 233, 212, 257, 264, 265, 234, 260, 266, 267, 238, 263, 268, 269, 242],
    # bottom
    [270, 270, 270, 270, 279, 280, 281, 282, 275, 276, 277, 278, 271, 272, 273, 274],
    [270, 270, 270, 270, 282, 289, 290, 291, 278, 286, 287, 288, 274, 283, 284, 285],
    [270, 270, 270, 270, 291, 298, 299, 300, 288, 295, 296, 297, 285, 292, 293, 294],
    [270, 270, 270, 270, 300, 305, 306, 279, 297, 303, 304, 275, 294, 301, 302, 271],
]

# The 306 control points (x, y, z), z up, numbered from 1.
POINTS = [
    (1.4, 0.0, 2.4), (1.4, -0.784, 2.4), (0.784, -1.4, 2.4), (0.0, -1.4, 2.4),
    (1.3375, 0.0, 2.53125), (1.3375, -0.749, 2.53125), (0.749, -1.3375, 2.53125), (0.0, -1.3375, 2.53125),
    (1.4375, 0.0, 2.53125), (1.4375, -0.805, 2.53125), (0.805, -1.4375, 2.53125), (0.0, -1.4375, 2.53125),
    (1.5, 0.0, 2.4), (1.5, -0.84, 2.4), (0.84, -1.5, 2.4), (0.0, -1.5, 2.4),
    (-0.784, -1.4, 2.4), (-1.4, -0.784, 2.4), (-1.4, 0.0, 2.4),
    (-0.749, -1.3375, 2.53125), (-1.3375, -0.749, 2.53125), (-1.3375, 0.0, 2.53125),
    (-0.805, -1.4375, 2.53125), (-1.4375, -0.805, 2.53125), (-1.4375, 0.0, 2.53125),
    (-0.84, -1.5, 2.4), (-1.5, -0.84, 2.4), (-1.5, 0.0, 2.4),
    (-1.4, 0.784, 2.4), (-0.784, 1.4, 2.4), (0.0, 1.4, 2.4),
    (-1.3375, 0.749, 2.53125), (-0.749, 1.3375, 2.53125), (0.0, 1.3375, 2.53125),
    (-1.4375, 0.805, 2.53125), (-0.805, 1.4375, 2.53125), (0.0, 1.4375, 2.53125),
    (-1.5, 0.84, 2.4), (-0.84, 1.5, 2.4), (0.0, 1.5, 2.4),
    (0.784, 1.4, 2.4), (1.4, 0.784, 2.4),
    (0.749, 1.3375, 2.53125), (1.3375, 0.749, 2.53125),
    (0.805, 1.4375, 2.53125), (1.4375, 0.805, 2.53125),
    (0.84, 1.5, 2.4), (1.5, 0.84, 2.4),
    (1.75, 0.0, 1.875), (1.75, -0.98, 1.875), (0.98, -1.75, 1.875), (0.0, -1.75, 1.875),
    (2.0, 0.0, 1.35), (2.0, -1.12, 1.35), (1.12, -2.0, 1.35), (0.0, -2.0, 1.35),
    (2.0, 0.0, 0.9), (2.0, -1.12, 0.9), (1.12, -2.0, 0.9), (0.0, -2.0, 0.9),
    (-0.98, -1.75, 1.875), (-1.75, -0.98, 1.875), (-1.75, 0.0, 1.875),
    (-1.12, -2.0, 1.35), (-2.0, -1.12, 1.35), (-2.0, 0.0, 1.35),
    (-1.12, -2.0, 0.9), (-2.0, -1.12, 0.9), (-2.0, 0.0, 0.9),
    (-1.75, 0.98, 1.875), (-0.98, 1.75, 1.875), (0.0, 1.75, 1.875),
    (-2.0, 1.12, 1.35), (-1.12, 2.0, 1.35), (0.0, 2.0, 1.35),
    (-2.0, 1.12, 0.9), (-1.12, 2.0, 0.9), (0.0, 2.0, 0.9),
    (0.98, 1.75, 1.875), (1.75, 0.98, 1.875),
    (1.12, 2.0, 1.35), (2.0, 1.12, 1.35),
    (1.12, 2.0, 0.9), (2.0, 1.12, 0.9),
    (2.0, 0.0, 0.45), (2.0, -1.12, 0.45), (1.12, -2.0, 0.45), (0.0, -2.0, 0.45),
    (1.5, 0.0, 0.225), (1.5, -0.84, 0.225), (0.84, -1.5, 0.225), (0.0, -1.5, 0.225),
    (1.5, 0.0, 0.15), (1.5, -0.84, 0.15), (0.84, -1.5, 0.15), (0.0, -1.5, 0.15),
    (-1.12, -2.0, 0.45), (-2.0, -1.12, 0.45), (-2.0, 0.0, 0.45),
    (-0.84, -1.5, 0.225), (-1.5, -0.84, 0.225), (-1.5, 0.0, 0.225),
    (-0.84, -1.5, 0.15), (-1.5, -0.84, 0.15), (-1.5, 0.0, 0.15),
    (-2.0, 1.12, 0.45), (-1.12, 2.0, 0.45), (0.0, 2.0, 0.45),
    (-1.5, 0.84, 0.225), (-0.84, 1.5, 0.225), (0.0, 1.5, 0.225),
    (-1.5, 0.84, 0.15), (-0.84, 1.5, 0.15), (0.0, 1.5, 0.15),
    (1.12, 2.0, 0.45), (2.0, 1.12, 0.45),
    (0.84, 1.5, 0.225), (1.5, 0.84, 0.225),
    (0.84, 1.5, 0.15), (1.5, 0.84, 0.15),
    (-1.6, 0.0, 2.025), (-1.6, -0.3, 2.025), (-1.5, -0.3, 2.25), (-1.5, 0.0, 2.25),
    (-2.3, 0.0, 2.025), (-2.3, -0.3, 2.025), (-2.5, -0.3, 2.25), (-2.5, 0.0, 2.25),
    (-2.7, 0.0, 2.025), (-2.7, -0.3, 2.025), (-3.0, -0.3, 2.25), (-3.0, 0.0, 2.25),
    (-2.7, 0.0, 1.8), (-2.7, -0.3, 1.8), (-3.0, -0.3, 1.8), (-3.0, 0.0, 1.8),
    (-1.5, 0.3, 2.25), (-1.6, 0.3, 2.025),
    (-2.5, 0.3, 2.25), (-2.3, 0.3, 2.025),
    (-3.0, 0.3, 2.25), (-2.7, 0.3, 2.025),
    (-3.0, 0.3, 1.8), (-2.7, 0.3, 1.8),
    (-2.7, 0.0, 1.575), (-2.7, -0.3, 1.575), (-3.0, -0.3, 1.35), (-3.0, 0.0, 1.35),
    (-2.5, 0.0, 1.125), (-2.5, -0.3, 1.125), (-2.65, -0.3, 0.9375), (-2.65, 0.0, 0.9375),
    (-2.0, -0.3, 0.9), (-1.9, -0.3, 0.6), (-1.9, 0.0, 0.6),
    (-3.0, 0.3, 1.35), (-2.7, 0.3, 1.575),
    (-2.65, 0.3, 0.9375), (-2.5, 0.3, 1.125),
    (-1.9, 0.3, 0.6), (-2.0, 0.3, 0.9),
    (1.7, 0.0, 1.425), (1.7, -0.66, 1.425), (1.7, -0.66, 0.6), (1.7, 0.0, 0.6),
    (2.6, 0.0, 1.425), (2.6, -0.66, 1.425), (3.1, -0.66, 0.825), (3.1, 0.0, 0.825),
    (2.3, 0.0, 2.1), (2.3, -0.25, 2.1), (2.4, -0.25, 2.025), (2.4, 0.0, 2.025),
    (2.7, 0.0, 2.4), (2.7, -0.25, 2.4), (3.3, -0.25, 2.4), (3.3, 0.0, 2.4),
    (1.7, 0.66, 0.6), (1.7, 0.66, 1.425),
    (3.1, 0.66, 0.825), (2.6, 0.66, 1.425),
    (2.4, 0.25, 2.025), (2.3, 0.25, 2.1),
    (3.3, 0.25, 2.4), (2.7, 0.25, 2.4),
    (2.8, 0.0, 2.475), (2.8, -0.25, 2.475), (3.525, -0.25, 2.49375), (3.525, 0.0, 2.49375),
    (2.9, 0.0, 2.475), (2.9, -0.15, 2.475), (3.45, -0.15, 2.5125), (3.45, 0.0, 2.5125),
    (2.8, 0.0, 2.4), (2.8, -0.15, 2.4), (3.2, -0.15, 2.4), (3.2, 0.0, 2.4),
    (3.525, 0.25, 2.49375), (2.8, 0.25, 2.475),
    (3.45, 0.15, 2.5125), (2.9, 0.15, 2.475),
    (3.2, 0.15, 2.4), (2.8, 0.15, 2.4),
    (0.0, 0.0, 3.15), (0.0, -0.002, 3.15), (0.002, 0.0, 3.15),
    (0.8, 0.0, 3.15), (0.8, -0.45, 3.15), (0.45, -0.8, 3.15), (0.0, -0.8, 3.15),
    (0.0, 0.0, 2.85),
    (0.2, 0.0, 2.7), (0.2, -0.112, 2.7), (0.112, -0.2, 2.7), (0.0, -0.2, 2.7),
    (-0.002, 0.0, 3.15),
    (-0.45, -0.8, 3.15), (-0.8, -0.45, 3.15), (-0.8, 0.0, 3.15),
    (-0.112, -0.2, 2.7), (-0.2, -0.112, 2.7), (-0.2, 0.0, 2.7),
    (0.0, 0.002, 3.15),
    (-0.8, 0.45, 3.15), (-0.45, 0.8, 3.15), (0.0, 0.8, 3.15),
    (-0.2, 0.112, 2.7), (-0.112, 0.2, 2.7), (0.0, 0.2, 2.7),
    (0.45, 0.8, 3.15), (0.8, 0.45, 3.15),
    (0.112, 0.2, 2.7), (0.2, 0.112, 2.7),
    (0.4, 0.0, 2.55), (0.4, -0.224, 2.55), (0.224, -0.4, 2.55), (0.0, -0.4, 2.55),
    (1.3, 0.0, 2.55), (1.3, -0.728, 2.55), (0.728, -1.3, 2.55), (0.0, -1.3, 2.55),
    (1.3, 0.0, 2.4), (1.3, -0.728, 2.4), (0.728, -1.3, 2.4), (0.0, -1.3, 2.4),
    (-0.224, -0.4, 2.55), (-0.4, -0.224, 2.55), (-0.4, 0.0, 2.55),
    (-0.728, -1.3, 2.55), (-1.3, -0.728, 2.55), (-1.3, 0.0, 2.55),
    (-0.728, -1.3, 2.4), (-1.3, -0.728, 2.4), (-1.3, 0.0, 2.4),
    (-0.4, 0.224, 2.55), (-0.224, 0.4, 2.55), (0.0, 0.4, 2.55),
    (-1.3, 0.728, 2.55), (-0.728, 1.3, 2.55), (0.0, 1.3, 2.55),
    (-1.3, 0.728, 2.4), (-0.728, 1.3, 2.4), (0.0, 1.3, 2.4),
    (0.224, 0.4, 2.55), (0.4, 0.224, 2.55),
    (0.728, 1.3, 2.55), (1.3, 0.728, 2.55),
    (0.728, 1.3, 2.4), (1.3, 0.728, 2.4),
    (0.0, 0.0, 0.0),
    (1.5, 0.0, 0.15), (1.5, 0.84, 0.15), (0.84, 1.5, 0.15), (0.0, 1.5, 0.15),
    (1.5, 0.0, 0.075), (1.5, 0.84, 0.075), (0.84, 1.5, 0.075), (0.0, 1.5, 0.075),
    (1.425, 0.0, 0.0), (1.425, 0.798, 0.0), (0.798, 1.425, 0.0), (0.0, 1.425, 0.0),
    (-0.84, 1.5, 0.15), (-1.5, 0.84, 0.15), (-1.5, 0.0, 0.15),
    (-0.84, 1.5, 0.075), (-1.5, 0.84, 0.075), (-1.5, 0.0, 0.075),
    (-0.798, 1.425, 0.0), (-1.425, 0.798, 0.0), (-1.425, 0.0, 0.0),
    (-1.5, -0.84, 0.15), (-0.84, -1.5, 0.15), (0.0, -1.5, 0.15),
    (-1.5, -0.84, 0.075), (-0.84, -1.5, 0.075), (0.0, -1.5, 0.075),
    (-1.425, -0.798, 0.0), (-0.798, -1.425, 0.0), (0.0, -1.425, 0.0),
    (0.84, -1.5, 0.15), (1.5, -0.84, 0.15),
    (0.84, -1.5, 0.075), (1.5, -0.84, 0.075),
    (0.798, -1.425, 0.0), (1.425, -0.798, 0.0),
]

GROUPS = [  # (first patch, last patch + 1, name, material)
    (0, 4, "rim", "body"), (4, 8, "upper body", "body"), (8, 12, "lower body", "body"),
    (12, 16, "handle", "body"), (16, 20, "spout", "body"), (20, 24, "knob", "lid"), (24, 28, "lid", "lid"),
    (28, 32, "bottom", "body"),
]
# Range of each rotational group along the profile, from the knob or the rim (0) down to the bottom (1); the texture
# coordinate v is 1 minus it, so the top of the image lies at the top of the teapot. Handle and spout use their own
# patch parameters.
PROFILE_V = {"rim": (0.0, 0.08), "upper body": (0.08, 0.45), "lower body": (0.45, 0.85), "bottom": (0.85, 1.0),
             "knob": (0.0, 0.45), "lid": (0.45, 1.0)}

SCALE = 11.5             # document units per patch unit: 6.525 from handle to spout tip becomes 75
HEIGHT = 3.15            # height of the patch data (knob top)
STEPS = 8                # grid cells per patch side


def bernstein(t):
    s = 1.0 - t
    return (s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t)


def bernstein_d(t):
    s = 1.0 - t
    return (-3 * s * s, 3 * s * s - 6 * t * s, 6 * t * s - 3 * t * t, 3 * t * t)


def control_grid(patch):
    return [[POINTS[patch[4 * i + j] - 1] for j in range(4)] for i in range(4)]


def evaluate(grid, u, v):
    """Point and the two partial derivatives of a bicubic patch at (u, v)."""
    bu, bv, du, dv = bernstein(u), bernstein(v), bernstein_d(u), bernstein_d(v)
    p = [0.0, 0.0, 0.0]
    pu = [0.0, 0.0, 0.0]
    pv = [0.0, 0.0, 0.0]
    for i in range(4):
        for j in range(4):
            c = grid[i][j]
            for k in range(3):
                p[k] += bu[i] * bv[j] * c[k]
                pu[k] += du[i] * bv[j] * c[k]
                pv[k] += bu[i] * dv[j] * c[k]
    return p, pu, pv


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def normal_at(grid, u, v):
    """Unit normal dP/du x dP/dv. At a pole one derivative vanishes; the normal there is the limit taken from just
    inside the patch, which for the lid and the bottom is the axis direction."""
    _, pu, pv = evaluate(grid, u, v)
    n = cross(pu, pv)
    if length(n) < 1e-9:
        eps = 1e-4
        _, pu, pv = evaluate(grid, min(max(u, eps), 1 - eps), min(max(v, eps), 1 - eps))
        n = cross(pu, pv)
    ln = length(n)
    return (n[0] / ln, n[1] / ln, n[2] / ln)


def outward_sign(group, grid):
    """+1 when dP/du x dP/dv points out of the teapot for this patch, -1 when it points in. The reference point is
    the body axis for the rotational parts and the tube's centre plane (y = 0) for the handle and the spout."""
    total = 0.0
    for a in range(1, 8):
        for b in range(1, 8):
            u, v = a / 8.0, b / 8.0
            p, _, _ = evaluate(grid, u, v)
            n = normal_at(grid, u, v)
            if group in ("handle", "spout"):
                ref = (p[0], 0.0, p[2])
            else:
                ref = (0.0, 0.0, 1.5)
            total += sum(n[k] * (p[k] - ref[k]) for k in range(3))
    return 1 if total > 0 else -1


def to_document(p):
    """Patch frame (z up) to the document frame (y up), scaled: (x, y, z) -> (x, z, -y)."""
    return (p[0], p[2], -p[1])


def tessellate():
    positions, normals, uvs = [], [], []
    triangles = {"body": [], "lid": []}
    signs = []
    for first, last, group, material in GROUPS:
        for quarter, pi in enumerate(range(first, last)):
            grid = control_grid(PATCHES[pi])
            sign = outward_sign(group, grid)
            signs.append(sign)
            base = len(positions)
            for i in range(STEPS + 1):
                for j in range(STEPS + 1):
                    u, v = i / STEPS, j / STEPS
                    p, _, _ = evaluate(grid, u, v)
                    n = normal_at(grid, u, v)
                    n = (n[0] * sign, n[1] * sign, n[2] * sign)
                    positions.append(tuple(c * SCALE for c in to_document(p)))
                    normals.append(to_document(n))
                    if group in PROFILE_V:
                        v0, v1 = PROFILE_V[group]
                        uvs.append(((quarter + v) / 4.0, 1.0 - (v0 + (v1 - v0) * u)))
                    else:
                        uvs.append((v, 1.0 - u))
            for i in range(STEPS):
                for j in range(STEPS):
                    a = base + i * (STEPS + 1) + j
                    b = a + STEPS + 1
                    c = b + 1
                    d = a + 1
                    for tri in ((a, b, c), (a, c, d)):
                        if sign < 0:
                            tri = (tri[0], tri[2], tri[1])
                        if triangle_area(positions, tri) > 1e-6:
                            triangles[material].append(tri)
    return positions, normals, uvs, triangles, signs


def triangle_area(positions, tri):
    a, b, c = (positions[k] for k in tri)
    e1 = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
    e2 = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
    return 0.5 * length(cross(e1, e2))


# ---------------------------------------------------------------------------------------------------------------------
# Textures


def body_texture(size=256):
    """Porcelain look: cream ground, a blue checker band around the belly, blue rings above and below."""
    rows = []
    for y in range(size):
        t = y / size
        row = []
        for x in range(size):
            s = x / size
            cream = (236, 230, 214)
            blue = (38, 70, 150)
            colour = cream
            if 0.42 <= t < 0.66:
                if (int(s * 16) + int((t - 0.42) / 0.06)) % 2 == 0:
                    colour = blue
            elif 0.38 <= t < 0.40 or 0.68 <= t < 0.70 or 0.12 <= t < 0.15 or 0.86 <= t < 0.88:
                colour = blue
            elif 0.20 <= t < 0.34:
                # a row of dots between the rings
                cx = (math.floor(s * 12) + 0.5) / 12
                if (s - cx) ** 2 * 144 + ((t - 0.27) / 0.07) ** 2 < 0.35:
                    colour = (190, 50, 40)
            row.append(colour)
        rows.append(row)
    return rows


def lid_texture(size=128):
    """Gold and red radial stripes (s runs around the lid), darker towards the knob."""
    rows = []
    for y in range(size):
        t = y / size
        row = []
        for x in range(size):
            s = x / size
            shade = 0.6 + 0.4 * t
            if int(s * 24) % 2 == 0:
                base = (200, 150, 40)
            else:
                base = (170, 40, 35)
            row.append(tuple(int(c * shade) for c in base))
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------------------------------------------------
# Document


def build_document(positions, normals, uvs, triangles):
    images = ('  <library_images>\n'
              '    <image id="teapot-body-image" name="teapot-body-image"><init_from>teapot.png</init_from></image>\n'
              '    <image id="teapot-lid-image" name="teapot-lid-image"><init_from>./teapot_lid.png</init_from>'
              '</image>\n'
              '  </library_images>\n')
    effects = ('  <library_effects>\n' +
               textured_effect("teapot-body-effect", "teapot-body-image", "phong") +
               textured_effect("teapot-lid-effect", "teapot-lid-image", "blinn", (0.05, 0.03, 0, 1)) +
               '  </library_effects>\n')
    materials = ('  <library_materials>\n'
                 '    <material id="teapot-body-material" name="body">'
                 '<instance_effect url="#teapot-body-effect"/></material>\n'
                 '    <material id="teapot-lid-material" name="lid">'
                 '<instance_effect url="#teapot-lid-effect"/></material>\n'
                 '  </library_materials>\n')
    geometries = ('  <library_geometries>\n' +
                  geometry("teapot-mesh", "teapot", positions, normals, uvs, "UV0",
                           [("body", triangles["body"]), ("lid", triangles["lid"])]) +
                  '  </library_geometries>\n')
    bind = bind_material([("body", "teapot-body-material"), ("lid", "teapot-lid-material")])
    scenes = ('  <library_visual_scenes>\n'
              '    <visual_scene id="teapot-scene" name="teapot-scene">\n'
              '      <node id="Teapot" name="Teapot" type="NODE">\n'
              '        <translate sid="translate">0 %s 0</translate>\n'
              '        <instance_geometry url="#teapot-mesh">\n%s'
              '        </instance_geometry>\n'
              '      </node>\n'
              '    </visual_scene>\n'
              '  </library_visual_scenes>\n') % (numbers([-HEIGHT * SCALE / 2]), bind)
    return document("Y_UP", [images, effects, materials, geometries, scenes], "teapot-scene",
                    "Generated by tools/gen_teapot.py; edit the generator, not this file.")


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    positions, normals, uvs, triangles, signs = tessellate()
    if len(positions) >= 65536:
        raise SystemExit("too many vertices for 16-bit indices")
    with open(os.path.join(root, "data", "teapot.DAE"), "w", newline="\n") as f:
        f.write(build_document(positions, normals, uvs, triangles))
    write_png_rgb(os.path.join(root, "data", "teapot.png"), body_texture())
    write_png_rgb(os.path.join(root, "data", "teapot_lid.png"), lid_texture())
    print("teapot: %d vertices, body %d triangles, lid %d triangles, %d of 32 patches turned outwards" %
          (len(positions), len(triangles["body"]), len(triangles["lid"]), sum(1 for s in signs if s < 0)))


if __name__ == "__main__":
    main()
