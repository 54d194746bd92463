#!/usr/bin/env python3
"""Generates data/PruebaLuces.DAE, the demo's lit test room, and the images its materials name.

The room surrounds the circle the demo's teapots run on (radius 8 around (0, y, -8) in the engine's frame, heights 1
to 9, seen from the camera at about (0, 4.5, 0..4) looking down -z): a floor, a back wall and two side walls (open
towards the camera's back), two pillars, a group of crates, a ramp and a see-through glowing orb at the centre of the
circle. It has an ambient light, two point lights, a spot light with its target node and a directional light.

The document is Z-up, as a modelling tool would write it: engine (x, y, z) is document (x, -z, y), and the import
turns every top-level node by the up-axis rotation. Objects are placed by top-level and nested nodes with translate,
rotate and scale and by matrix. The images are 32-bit and grey-scale TGA files and 24-bit and 8-bit (palette)
BMP files, see IMAGES.

Run from the repository root: python3 tools/gen_room.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_common import (bind_material, document, fmt, geometry, numbers, textured_effect,  # noqa: E402
                        write_bmp_indexed, write_bmp_rgb, write_tga_grey, write_tga_rgba)

ROOM_HALF_WIDTH = 14.0   # side walls at engine x = -14 and 14
ROOM_BACK = 24.0         # back wall at engine z = -24 (document y = 24)
ROOM_FRONT = -8.0        # floor and side walls end at engine z = 8 (document y = -8), behind the camera
WALL_HEIGHT = 12.0


def engine_to_document(p):
    """Engine frame (y up) to the document frame (z up): (x, y, z) -> (x, -z, y)."""
    return (p[0], -p[2], p[1])


# ---------------------------------------------------------------------------------------------------------------------
# Meshes (document frame, z up)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    n = math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
    return (a[0] / n, a[1] / n, a[2] / n)


class Mesh:
    """Per-vertex positions, normals and texture coordinates with triangle lists per material symbol."""

    def __init__(self):
        self.positions, self.normals, self.uvs = [], [], []
        self.parts = {}
        self.order = []

    def vertex(self, p, n, uv):
        self.positions.append(tuple(p))
        self.normals.append(tuple(n))
        self.uvs.append(tuple(uv))
        return len(self.positions) - 1

    def triangle(self, symbol, a, b, c):
        if symbol not in self.parts:
            self.parts[symbol] = []
            self.order.append(symbol)
        self.parts[symbol].append((a, b, c))

    def polygon(self, symbol, corners, uvs):
        """A flat convex polygon, corners counter-clockwise seen from the side it faces."""
        n = unit(cross(sub(corners[1], corners[0]), sub(corners[2], corners[0])))
        ids = [self.vertex(p, n, uv) for p, uv in zip(corners, uvs)]
        for k in range(1, len(ids) - 1):
            self.triangle(symbol, ids[0], ids[k], ids[k + 1])

    def part_list(self):
        return [(s, self.parts[s]) for s in self.order]


def floor_mesh():
    m = Mesh()
    w, d = ROOM_HALF_WIDTH, (ROOM_BACK - ROOM_FRONT) / 2
    tiles = 4.0  # the checker image holds 4 x 4 squares: one square per unit
    corners = [(-w, -d, 0), (w, -d, 0), (w, d, 0), (-w, d, 0)]
    m.polygon("floor", corners, [(x / tiles, y / tiles) for x, y, _ in
                                 [(0, 0, 0), (2 * w, 0, 0), (2 * w, 2 * d, 0), (0, 2 * d, 0)]])
    return m


def walls_mesh():
    """Three walls around the room centre (document origin of the node), facing inwards."""
    m = Mesh()
    w, d, h = ROOM_HALF_WIDTH, (ROOM_BACK - ROOM_FRONT) / 2, WALL_HEIGHT
    brick_u, brick_v = 4.0, 2.0   # one brick image spans 4 x 2 units
    m.polygon("bricks", [(-w, d, 0), (w, d, 0), (w, d, h), (-w, d, h)],
              [(0, 0), (2 * w / brick_u, 0), (2 * w / brick_u, h / brick_v), (0, h / brick_v)])
    stripe_u = 4.0
    m.polygon("stripes", [(-w, -d, 0), (-w, d, 0), (-w, d, h), (-w, -d, h)],
              [(0, 0), (2 * d / stripe_u, 0), (2 * d / stripe_u, 1), (0, 1)])
    m.polygon("stripes", [(w, d, 0), (w, -d, 0), (w, -d, h), (w, d, h)],
              [(0, 0), (2 * d / stripe_u, 0), (2 * d / stripe_u, 1), (0, 1)])
    return m


def box_mesh():
    """Unit cube centred on the origin, each face mapped to the whole image."""
    m = Mesh()
    uv = [(0, 0), (1, 0), (1, 1), (0, 1)]
    s = 0.5
    faces = [
        [(-s, -s, -s), (-s, s, -s), (s, s, -s), (s, -s, -s)],   # bottom
        [(-s, -s, s), (s, -s, s), (s, s, s), (-s, s, s)],       # top
        [(-s, -s, -s), (s, -s, -s), (s, -s, s), (-s, -s, s)],   # -y
        [(s, s, -s), (-s, s, -s), (-s, s, s), (s, s, s)],       # +y
        [(-s, s, -s), (-s, -s, -s), (-s, -s, s), (-s, s, s)],   # -x
        [(s, -s, -s), (s, s, -s), (s, s, s), (s, -s, s)],       # +x
    ]
    for f in faces:
        m.polygon("crate", f, uv)
    return m


def pillar_mesh(radius=0.8, height=WALL_HEIGHT, sides=16):
    """Cylinder standing on the origin with a top cap; smooth side normals."""
    m = Mesh()
    for i in range(sides):
        a0, a1 = 2 * math.pi * i / sides, 2 * math.pi * (i + 1) / sides
        n0, n1 = (math.cos(a0), math.sin(a0), 0), (math.cos(a1), math.sin(a1), 0)
        u0, u1 = 2.0 * i / sides, 2.0 * (i + 1) / sides
        v = height / 6.0
        ids = [m.vertex((radius * n0[0], radius * n0[1], 0), n0, (u0, 0)),
               m.vertex((radius * n1[0], radius * n1[1], 0), n1, (u1, 0)),
               m.vertex((radius * n1[0], radius * n1[1], height), n1, (u1, v)),
               m.vertex((radius * n0[0], radius * n0[1], height), n0, (u0, v))]
        m.triangle("marble", ids[0], ids[1], ids[2])
        m.triangle("marble", ids[0], ids[2], ids[3])
    cap = [(radius * math.cos(2 * math.pi * i / sides), radius * math.sin(2 * math.pi * i / sides), height)
           for i in range(sides)]
    m.polygon("marble", cap, [(0.5 + 0.5 * p[0] / radius, 0.5 + 0.5 * p[1] / radius) for p in cap])
    return m


def ramp_mesh(width=3.0, length=6.0, height=2.0):
    """Wedge on the floor: rises along +y from 0 to height; sides and back closed."""
    m = Mesh()
    w = width / 2
    m.polygon("hazard", [(-w, 0, 0), (w, 0, 0), (w, length, height), (-w, length, height)],
              [(0, 0), (1, 0), (1, 2), (0, 2)])
    m.polygon("hazard", [(w, length, 0), (-w, length, 0), (-w, length, height), (w, length, height)],
              [(0, 0), (1, 0), (1, 0.33), (0, 0.33)])
    m.polygon("hazard", [(w, 0, 0), (w, length, 0), (w, length, height)], [(0, 0), (2, 0), (2, 0.66)])
    m.polygon("hazard", [(-w, length, 0), (-w, 0, 0), (-w, length, height)], [(2, 0), (0, 0), (2, 0.66)])
    return m


def sphere_mesh(radius=1.2, slices=20, stacks=12):
    m = Mesh()
    grid = []
    for i in range(stacks + 1):
        theta = math.pi * i / stacks
        row = []
        for j in range(slices + 1):
            phi = 2 * math.pi * j / slices
            n = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
            row.append(m.vertex((radius * n[0], radius * n[1], radius * n[2]), n, (j / slices, 1 - i / stacks)))
        grid.append(row)
    for i in range(stacks):
        for j in range(slices):
            a, b, c, d = grid[i][j], grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1]
            if i != 0:
                m.triangle("glow", a, b, d)
            if i != stacks - 1:
                m.triangle("glow", d, b, c)
    return m


# ---------------------------------------------------------------------------------------------------------------------
# Images


def noise(x, y, seed=0):
    """Deterministic hash noise in [0, 1)."""
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def floor_checker(size=64):
    """4 x 4 squares, sand and slate, with a dark grout line; opaque 32-bit."""
    rows = []
    cell = size // 4
    for y in range(size):
        row = []
        for x in range(size):
            if x % cell == 0 or y % cell == 0:
                c = (40, 40, 44)
            elif ((x // cell) + (y // cell)) % 2 == 0:
                c = (206, 190, 150)
            else:
                c = (60, 92, 104)
            k = 0.92 + 0.08 * noise(x, y, 1)
            row.append((int(c[0] * k), int(c[1] * k), int(c[2] * k), 255))
        rows.append(row)
    return rows


def wall_bricks(width=128, height=64):
    """Staggered red bricks 32 x 16 pixels with grey mortar; 24-bit."""
    rows = []
    for y in range(height):
        row = []
        course = y // 16
        for x in range(width):
            shifted = x + (16 if course % 2 else 0)
            brick = (shifted // 32) % (width // 32)
            if y % 16 == 0 or shifted % 32 == 0:
                row.append((150, 150, 140))
                continue
            tone = 0.8 + 0.25 * noise(brick, course, 2) + 0.06 * noise(x, y, 3)
            row.append(tuple(min(255, int(c * tone)) for c in (160, 64, 44)))
        rows.append(row)
    return rows


def stripe_palette():
    """256 colours from deep violet through red and orange to pale yellow."""
    stops = [(0, (40, 20, 70)), (96, (150, 30, 50)), (176, (230, 120, 40)), (255, (250, 230, 160))]
    palette = []
    for i in range(256):
        for (i0, c0), (i1, c1) in zip(stops, stops[1:]):
            if i0 <= i <= i1:
                t = (i - i0) / (i1 - i0)
                palette.append(tuple(int(a + (b - a) * t) for a, b in zip(c0, c1)))
                break
    return palette


def wall_stripes(size=64):
    """Palette indices: a vertical gradient (top light) crossed by darker vertical stripes; 8-bit."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            index = 255 - y * 4
            if (x // 8) % 2 == 1:
                index = max(0, index - 60)
            row.append(index)
        rows.append(row)
    return rows


def marble(width=64, height=128):
    """Grey marble: bright ground with dark, wavy veins; 8-bit grey."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            turbulence = sum(noise(x // s, y // s, s) / s for s in (2, 4, 8)) * 6
            vein = abs(math.sin((x * 0.15 + y * 0.08 + turbulence) * math.pi / 2))
            row.append(int(80 + 160 * vein ** 0.5))
        rows.append(row)
    return rows


def crate(size=64):
    """Wooden crate face: planks, a dark frame and a diagonal brace; 24-bit."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            grain = 0.85 + 0.15 * math.sin(y * 0.9 + 3 * noise(x // 4, y // 16, 5))
            c = (176, 122, 66)
            if x < 6 or x >= size - 6 or y < 6 or y >= size - 6 or abs(x - y) < 5:
                c = (120, 78, 40)
            if y % 16 == 0:
                c = (70, 44, 24)
            row.append(tuple(int(v * grain) for v in c))
        rows.append(row)
    return rows


def hazard(size=64):
    """Yellow and black diagonal stripes; opaque 32-bit."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if ((x + y) // 8) % 2 == 0:
                row.append((235, 190, 30, 255))
            else:
                row.append((30, 30, 30, 255))
        rows.append(row)
    return rows


# (image id, file name, writer, pixel rows)
IMAGES = [
    ("floor-image", "floor_checker.tga", write_tga_rgba, floor_checker),
    ("bricks-image", "wall_bricks.bmp", write_bmp_rgb, wall_bricks),
    ("stripes-image", "wall_stripes.bmp", lambda path, rows: write_bmp_indexed(path, stripe_palette(), rows),
     wall_stripes),
    ("marble-image", "pillar_marble.tga", write_tga_grey, marble),
    ("crate-image", "crate.bmp", write_bmp_rgb, crate),
    ("hazard-image", "ramp_hazard.tga", write_tga_rgba, hazard),
]

# (material id, effect id, image id, shading, emission, transparency)
MATERIALS = [
    ("floor-material", "floor-effect", "floor-image", "phong", (0, 0, 0, 1), None),
    ("bricks-material", "bricks-effect", "bricks-image", "blinn", (0, 0, 0, 1), None),
    ("stripes-material", "stripes-effect", "stripes-image", "phong", (0, 0, 0, 1), None),
    ("marble-material", "marble-effect", "marble-image", "blinn", (0, 0, 0, 1), None),
    ("crate-material", "crate-effect", "crate-image", "phong", (0, 0, 0, 1), None),
    ("hazard-material", "hazard-effect", "hazard-image", "phong", (0.1, 0.08, 0, 1), None),
    # see-through and glowing: transparency below 0.8 and an emission longer than 1.35 (about 1.40)
    ("glow-material", "glow-effect", "marble-image", "phong", (1.0, 0.85, 0.5, 1), 0.5),
]


# ---------------------------------------------------------------------------------------------------------------------
# Document


def translate(x, y, z):
    return '<translate sid="translate">%s</translate>' % numbers([x, y, z])


def rotate(sid, x, y, z, angle):
    return '<rotate sid="%s">%s</rotate>' % (sid, numbers([x, y, z, angle]))


def scale(x, y, z):
    return '<scale sid="scale">%s</scale>' % numbers([x, y, z])


def matrix_text(m):
    """Row-major 4 x 4 (list of rows) as COLLADA matrix text."""
    return '<matrix sid="matrix">%s</matrix>' % numbers([v for row in m for v in row])


def trs_matrix(t, angle_z_deg, s):
    """Rows of T(t) * Rz(angle, counter-clockwise) * S(s, s, s)."""
    c, sn = math.cos(math.radians(angle_z_deg)), math.sin(math.radians(angle_z_deg))
    return [[c * s, -sn * s, 0, t[0]], [sn * s, c * s, 0, t[1]], [0, 0, s, t[2]], [0, 0, 0, 1]]


def geometry_node(node_id, transforms, geom_id, bindings, children="", indent="      "):
    inner = indent + "  "
    text = '%s<node id="%s" name="%s" type="NODE">\n' % (indent, node_id, node_id)
    for t in transforms:
        text += inner + t + "\n"
    if geom_id:
        text += '%s<instance_geometry url="#%s">\n' % (inner, geom_id)
        text += bind_material(bindings, inner + "  ")
        text += inner + "</instance_geometry>\n"
    text += children
    text += indent + "</node>\n"
    return text


def light_node(node_id, transforms, light_id):
    text = '      <node id="%s" name="%s" type="NODE">\n' % (node_id, node_id)
    for t in transforms:
        text += "        " + t + "\n"
    text += '        <instance_light url="#%s"/>\n' % light_id
    return text + "      </node>\n"


def max_light(**values):
    body = "".join("<%s>%s</%s>" % (k, v if isinstance(v, str) else fmt(v), k) for k, v in values.items())
    return '      <extra><technique profile="MAX3D"><max_light>%s</max_light></technique></extra>\n' % body


def lights_library():
    return ('  <library_lights>\n'
            '    <light id="ambient-light" name="Ambient01">\n'
            '      <technique_common><ambient><color>0.15 0.15 0.15</color></ambient></technique_common>\n'
            '    </light>\n'
            '    <light id="omni01-light" name="Omni01">\n'
            '      <technique_common><point><color>1 0.85 0.7</color>'
            '<constant_attenuation>1</constant_attenuation><linear_attenuation>0</linear_attenuation>'
            '<quadratic_attenuation>0</quadratic_attenuation></point></technique_common>\n' +
            max_light(multiplier=1.2, use_far_attenuation="1", attenuation_far_start=8, attenuation_far_end=30) +
            '    </light>\n'
            '    <light id="spot01-light" name="Spot01">\n'
            '      <technique_common><spot><color>0.7 0.8 1</color>'
            '<constant_attenuation>1</constant_attenuation><linear_attenuation>0</linear_attenuation>'
            '<quadratic_attenuation>0</quadratic_attenuation><falloff_angle>50</falloff_angle>'
            '<falloff_exponent>0</falloff_exponent></spot></technique_common>\n' +
            max_light(multiplier=1.5, use_far_attenuation="1", attenuation_far_start=12, attenuation_far_end=40,
                      hotspot_beam=35, falloff=50) +
            '    </light>\n'
            '    <light id="sun-light" name="Sun">\n'
            '      <technique_common><directional><color>0.4 0.4 0.35</color></directional></technique_common>\n'
            '    </light>\n'
            '    <light id="omni02-light" name="Omni02">\n'
            '      <technique_common><point><color>0.3 0.5 1</color></point></technique_common>\n' +
            # far attenuation switched off: the start and end written here must not be taken
            max_light(multiplier=0.6, use_far_attenuation="0", attenuation_far_start=3, attenuation_far_end=5) +
            '    </light>\n'
            '  </library_lights>\n')


def cameras_library():
    return ('  <library_cameras>\n'
            '    <camera id="camera01-camera" name="Camera01">\n'
            '      <optics><technique_common><perspective><yfov>60</yfov><aspect_ratio>1.5625</aspect_ratio>'
            '<znear>0.1</znear><zfar>200</zfar></perspective></technique_common></optics>\n'
            '    </camera>\n'
            '  </library_cameras>\n')


def visual_scene():
    room_centre = (0, (ROOM_BACK + ROOM_FRONT) / 2, 0)
    identity_rows = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]
    walls_rows = [row[:] for row in identity_rows]
    walls_rows[1][3] = room_centre[1]
    box_c = geometry_node("BoxC", [translate(0, 0, 0.8), rotate("rotateZ", 0, 0, 1, 45), scale(0.6, 0.6, 0.6)],
                          "box-mesh", [("crate", "crate-material")], indent="          ")
    box_b = geometry_node("BoxB", [matrix_text(trs_matrix((0.5, 2.6, 0.75), 45, 1.5))], "box-mesh",
                          [("crate", "crate-material")], children=box_c, indent="        ")
    box_a = geometry_node("BoxA", [translate(0, 0, 1), rotate("rotateZ", 0, 0, 1, 15), scale(2, 2, 2)], "box-mesh",
                          [("crate", "crate-material")], indent="        ")
    nodes = [
        geometry_node("Floor", [translate(*room_centre)], "floor-mesh", [("floor", "floor-material")]),
        geometry_node("Walls", [matrix_text(walls_rows)], "walls-mesh",
                      [("bricks", "bricks-material"), ("stripes", "stripes-material")]),
        light_node("Ambient01", [], "ambient-light"),
        geometry_node("Pillar01", [translate(-11, 18, 0)], "pillar-mesh", [("marble", "marble-material")]),
        light_node("Omni01", [matrix_text([[1, 0, 0, -8], [0, 1, 0, 4], [0, 0, 1, 9], [0, 0, 0, 1]])],
                   "omni01-light"),
        geometry_node("Pillar02", [translate(11, 18, 0), scale(1, 1, 1)], "pillar-mesh",
                      [("marble", "marble-material")]),
        geometry_node("Boxes", [translate(10.5, 10, 0), rotate("rotateZ", 0, 0, 1, 30)], None, [],
                      children=box_a + box_b),
        light_node("Spot01", [translate(6, 0, 11), rotate("rotateX", 1, 0, 0, -30)], "spot01-light"),
        '      <node id="Spot01.Target" name="Spot01.Target" type="NODE">\n'
        '        %s\n'
        '      </node>\n' % translate(2, 10, 0),
        geometry_node("Ramp", [matrix_text(trs_matrix((-11, 3, 0), 0, 1.25))], "ramp-mesh",
                      [("hazard", "hazard-material")]),
        '      <node id="Camera01" name="Camera01" type="NODE">\n'
        '        %s\n'
        '        %s\n'
        '        <instance_camera url="#camera01-camera"/>\n'
        '      </node>\n' % (translate(0, -2, 4.5), rotate("rotateX", 1, 0, 0, 90)),
        light_node("Sun", [translate(0, -10, 30), rotate("rotateX", 1, 0, 0, 30)], "sun-light"),
        geometry_node("GlowOrb", [translate(0, 8, 5)], "orb-mesh", [("glow", "glow-material")]),
        light_node("Omni02", [translate(0, 21, 3)], "omni02-light"),
    ]
    return ('  <library_visual_scenes>\n'
            '    <visual_scene id="room-scene" name="room-scene">\n' + "".join(nodes) +
            '    </visual_scene>\n'
            '  </library_visual_scenes>\n')


MESHES = [("floor-mesh", "floor", floor_mesh), ("walls-mesh", "walls", walls_mesh), ("box-mesh", "box", box_mesh),
          ("pillar-mesh", "pillar", pillar_mesh), ("ramp-mesh", "ramp", ramp_mesh), ("orb-mesh", "orb", sphere_mesh)]


def build_document():
    images = "  <library_images>\n"
    for image_id, file_name, _, _ in IMAGES:
        images += '    <image id="%s" name="%s"><init_from>%s</init_from></image>\n' % (image_id, image_id, file_name)
    images += "  </library_images>\n"
    effects = "  <library_effects>\n"
    materials = "  <library_materials>\n"
    for material_id, effect_id, image_id, shading, emission, transparency in MATERIALS:
        effects += textured_effect(effect_id, image_id, shading, emission, transparency)
        materials += '    <material id="%s" name="%s"><instance_effect url="#%s"/></material>\n' % (
            material_id, material_id, effect_id)
    effects += "  </library_effects>\n"
    materials += "  </library_materials>\n"
    geometries = "  <library_geometries>\n"
    counts = []
    for geom_id, name, build in MESHES:
        m = build()
        geometries += geometry(geom_id, name, m.positions, m.normals, m.uvs, "map1", m.part_list())
        counts.append((geom_id, len(m.positions), [(s, len(t)) for s, t in m.part_list()]))
    geometries += "  </library_geometries>\n"
    text = document("Z_UP", [cameras_library(), lights_library(), images, effects, materials, geometries,
                             visual_scene()], "room-scene",
                    "Generated by tools/gen_room.py; edit the generator, not this file.")
    return text, counts


def main():
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    text, counts = build_document()
    with open(os.path.join(data, "PruebaLuces.DAE"), "w", newline="\n") as f:
        f.write(text)
    for _, file_name, writer, pixels in IMAGES:
        writer(os.path.join(data, file_name), pixels())
    for geom_id, vertices, parts in counts:
        print("%s: %d vertices, %s" % (geom_id, vertices, ", ".join("%s %d triangles" % p for p in parts)))


if __name__ == "__main__":
    main()
