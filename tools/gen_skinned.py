#!/usr/bin/env python3
"""Generates the skinned test assets tests/data/skinned_bend.dae and tests/data/skinned_bend_matrix.dae, and their
texture tests/data/tube_bands.png.

Both hold a tube (a segmented open cylinder along +x, 6 units long, radius 0.5) bound by a skin controller to a chain
of three joints Bone1 -> Bone2 -> Bone3 that stand at x = 0, 2 and 4 of the bind-shape space, and one animation that
bends the chain about z over 11 keys. The first document places the joints with translate and rotate elements and
animates them through "<joint>/translation" and "<joint>/rotationZ.ANGLE" channels; the second uses matrix elements
and "<joint>/matrix" channels holding the same transforms (counter-clockwise rotations, as COLLADA defines them).

The mesh is written centred on x = 0 and moved to x = 0..6 by the bind-shape matrix (a translation of 3 along x), the
inverse bind matrices are the exact inverses of the joints' bind transforms, and key 0 is the bind pose, so skinning
the first frame gives bind-shape matrix x position for every vertex. One ring of vertices carries six influences
whose four largest weights add up to 1 (the other two are 0 and come first in the list). The documents are Z-up, the
tube lying flat and bending in the ground plane.

Run from the repository root: python3 tools/gen_skinned.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_common import bind_material, document, geometry, numbers, textured_effect, write_png_rgb  # noqa: E402

LENGTH = 6.0
RADIUS = 0.5
RINGS = 13                # rings at x = 0, 0.5, ..., 6 of the bind-shape space
SIDES = 12
BIND_SHAPE_SHIFT = 3.0    # the mesh is written at x = -3..3; the bind-shape matrix moves it to 0..6
JOINTS = ["Bone1", "Bone2", "Bone3"]
JOINT_OFFSETS = [(0.0, 0.0, 0.0), (2.0, 0.0, 0.0), (2.0, 0.0, 0.0)]   # local translation of each joint
KEYS = 11


def ring_influences(x):
    """Influences (joint number, weight) of the vertices of the ring at bind-shape x, in document order."""
    table = {
        2.0: [(0, 0.5), (1, 0.5)],
        2.5: [(0, 0.25), (1, 0.75)],
        # six influences: the two zero weights come first, the four largest sum to 1
        3.0: [(2, 0.0), (0, 0.1), (1, 0.5), (0, 0.0), (2, 0.15), (1, 0.25)],
        3.5: [(1, 0.8), (2, 0.1), (0, 0.1)],
        4.0: [(1, 0.5), (2, 0.5)],
        4.5: [(1, 0.25), (2, 0.75)],
    }
    if x in table:
        return table[x]
    return [(0, 1.0)] if x < 2.0 else [(2, 1.0)]


def tube():
    """Vertices (position, normal, uv) in mesh space, triangles, and per-vertex influences."""
    positions, normals, uvs, influences = [], [], [], []
    for i in range(RINGS):
        x = LENGTH * i / (RINGS - 1)
        for k in range(SIDES + 1):  # the seam vertex is repeated for the texture coordinates
            phi = 2 * math.pi * k / SIDES
            n = (0.0, math.cos(phi), math.sin(phi))
            positions.append((x - BIND_SHAPE_SHIFT, RADIUS * n[1], RADIUS * n[2]))
            normals.append(n)
            uvs.append((k / SIDES, x / LENGTH))
            influences.append(ring_influences(x))
    triangles = []
    for i in range(RINGS - 1):
        for k in range(SIDES):
            a = i * (SIDES + 1) + k
            b, c, d = a + 1, a + SIDES + 2, a + SIDES + 1
            triangles += [(a, b, c), (a, c, d)]
    return positions, normals, uvs, triangles, influences


def key_times():
    return [k / (KEYS - 1) for k in range(KEYS)]


def joint_keys(j):
    """Per key: (translation, angle about z in degrees) of joint j. Key 0 is the bind pose."""
    keys = []
    for t in key_times():
        wave = math.sin(math.pi * t)
        tx, ty, tz = JOINT_OFFSETS[j]
        if j == 0:
            keys.append(((tx, ty, tz + 0.5 * wave), 10.0 * wave))
        else:
            keys.append(((tx, ty, tz), 40.0 * wave))
    return keys


def matrix_rows(translation, angle):
    """Rows of T(translation) * Rz(angle), counter-clockwise as in COLLADA."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return [[c, -s, 0, translation[0]], [s, c, 0, translation[1]], [0, 0, 1, translation[2]], [0, 0, 0, 1]]


def flat_rows(rows):
    return [v for row in rows for v in row]


def skin_controller(vertex_influences):
    weights = []
    v_list, vcount = [], []
    for influences in vertex_influences:
        vcount.append(len(influences))
        for joint, weight in influences:
            if weight not in weights:
                weights.append(weight)
            v_list += [joint, weights.index(weight)]
    inverse_bind = []
    world_x = 0.0
    for offset in JOINT_OFFSETS:
        world_x += offset[0]
        inverse_bind += flat_rows([[1, 0, 0, -world_x], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    bind_shape = flat_rows([[1, 0, 0, BIND_SHAPE_SHIFT], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    return ('  <library_controllers>\n'
            '    <controller id="tube-skin" name="tube-skin">\n'
            '      <skin source="#tube-mesh">\n'
            '        <bind_shape_matrix>%s</bind_shape_matrix>\n'
            '        <source id="tube-skin-joints">\n'
            '          <Name_array id="tube-skin-joints-array" count="%d">%s</Name_array>\n'
            '          <technique_common><accessor source="#tube-skin-joints-array" count="%d" stride="1">'
            '<param name="JOINT" type="name"/></accessor></technique_common>\n'
            '        </source>\n'
            '        <source id="tube-skin-bind-poses">\n'
            '          <float_array id="tube-skin-bind-poses-array" count="%d">%s</float_array>\n'
            '          <technique_common><accessor source="#tube-skin-bind-poses-array" count="%d" stride="16">'
            '<param name="TRANSFORM" type="float4x4"/></accessor></technique_common>\n'
            '        </source>\n'
            '        <source id="tube-skin-weights">\n'
            '          <float_array id="tube-skin-weights-array" count="%d">%s</float_array>\n'
            '          <technique_common><accessor source="#tube-skin-weights-array" count="%d" stride="1">'
            '<param name="WEIGHT" type="float"/></accessor></technique_common>\n'
            '        </source>\n'
            '        <joints>\n'
            '          <input semantic="JOINT" source="#tube-skin-joints"/>\n'
            '          <input semantic="INV_BIND_MATRIX" source="#tube-skin-bind-poses"/>\n'
            '        </joints>\n'
            '        <vertex_weights count="%d">\n'
            '          <input semantic="JOINT" source="#tube-skin-joints" offset="0"/>\n'
            '          <input semantic="WEIGHT" source="#tube-skin-weights" offset="1"/>\n'
            '          <vcount>%s</vcount>\n'
            '          <v>%s</v>\n'
            '        </vertex_weights>\n'
            '      </skin>\n'
            '    </controller>\n'
            '  </library_controllers>\n') % (
        numbers(bind_shape), len(JOINTS), " ".join(JOINTS), len(JOINTS), len(inverse_bind),
        numbers(inverse_bind, 16), len(JOINTS), len(weights), numbers(weights), len(weights),
        len(vertex_influences), numbers(vcount, SIDES + 1), numbers(v_list, 2 * (SIDES + 1)))


def animation_library(use_matrix):
    """One <animation> holding every source, sampler and channel."""
    times = key_times()
    sources, samplers, channels = "", "", ""

    def source(source_id, values, params, param_type="float"):
        stride = 16 if param_type == "float4x4" else len(params)
        param_text = "".join('<param name="%s" type="%s"/>' % (p, param_type) for p in params)
        return ('      <source id="%s">\n'
                '        <float_array id="%s-array" count="%d">%s</float_array>\n'
                '        <technique_common><accessor source="#%s-array" count="%d" stride="%d">%s</accessor>'
                '</technique_common>\n'
                '      </source>\n') % (source_id, source_id, len(values), numbers(values, stride),
                                       source_id, len(values) // stride, stride, param_text)

    def interpolation(source_id):
        return ('      <source id="%s">\n'
                '        <Name_array id="%s-array" count="%d">%s</Name_array>\n'
                '        <technique_common><accessor source="#%s-array" count="%d" stride="1">'
                '<param name="INTERPOLATION" type="name"/></accessor></technique_common>\n'
                '      </source>\n') % (source_id, source_id, KEYS, " ".join(["LINEAR"] * KEYS), source_id, KEYS)

    def channel(name, target, outputs, params, param_type="float"):
        nonlocal sources, samplers, channels
        sources += source(name + "-input", times, ["TIME"])
        sources += source(name + "-output", outputs, params, param_type)
        sources += interpolation(name + "-interpolation")
        samplers += ('      <sampler id="%s-sampler">\n'
                     '        <input semantic="INPUT" source="#%s-input"/>\n'
                     '        <input semantic="OUTPUT" source="#%s-output"/>\n'
                     '        <input semantic="INTERPOLATION" source="#%s-interpolation"/>\n'
                     '      </sampler>\n') % (name, name, name, name)
        channels += '      <channel source="#%s-sampler" target="%s"/>\n' % (name, target)

    for j, joint in enumerate(JOINTS):
        keys = joint_keys(j)
        if use_matrix:
            channel(joint + "-matrix", joint + "/matrix",
                    [v for tr, angle in keys for v in flat_rows(matrix_rows(tr, angle))], ["TRANSFORM"], "float4x4")
        else:
            channel(joint + "-translation", joint + "/translation", [v for tr, _ in keys for v in tr],
                    ["X", "Y", "Z"])
            channel(joint + "-rotationZ", joint + "/rotationZ.ANGLE", [angle for _, angle in keys], ["ANGLE"])
    return ('  <library_animations>\n'
            '    <animation id="bend" name="bend">\n' + sources + samplers + channels +
            '    </animation>\n'
            '  </library_animations>\n')


def joint_nodes(use_matrix, j=0, indent="      "):
    joint = JOINTS[j]
    offset = JOINT_OFFSETS[j]
    if use_matrix:
        transform = '<matrix sid="matrix">%s</matrix>' % numbers(flat_rows(matrix_rows(offset, 0.0)))
        transforms = [transform]
    else:
        transforms = ['<translate sid="translation">%s</translate>' % numbers(offset),
                      '<rotate sid="rotationZ">0 0 1 0</rotate>']
    text = '%s<node id="%s" name="%s" sid="%s" type="JOINT">\n' % (indent, joint, joint, joint)
    for t in transforms:
        text += indent + "  " + t + "\n"
    if j + 1 < len(JOINTS):
        text += joint_nodes(use_matrix, j + 1, indent + "  ")
    return text + indent + "</node>\n"


def band_texture(size=64):
    """Three colour bands along the tube (one per bone) with dark lines around and along it."""
    colours = [(200, 60, 50), (60, 170, 70), (60, 90, 200)]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            c = colours[min(2, y * 3 // size)]
            if x % (size // 4) < 2 or y % (size // 12) == 0:
                c = tuple(v // 3 for v in c)
            row.append(c)
        rows.append(row)
    return rows


def build_document(use_matrix):
    positions, normals, uvs, triangles, influences = tube()
    images = ('  <library_images>\n'
              '    <image id="tube-image" name="tube-image"><init_from>tube_bands.png</init_from></image>\n'
              '  </library_images>\n')
    effects = '  <library_effects>\n' + textured_effect("tube-effect", "tube-image", "phong") + '  </library_effects>\n'
    materials = ('  <library_materials>\n'
                 '    <material id="tube-material" name="tube"><instance_effect url="#tube-effect"/></material>\n'
                 '  </library_materials>\n')
    geometries = ('  <library_geometries>\n' +
                  geometry("tube-mesh", "tube", positions, normals, uvs, "UV0", [("tube", triangles)]) +
                  '  </library_geometries>\n')
    scenes = ('  <library_visual_scenes>\n'
              '    <visual_scene id="bend-scene" name="bend-scene">\n' + joint_nodes(use_matrix) +
              '      <node id="Tube" name="Tube" type="NODE">\n'
              '        <instance_controller url="#tube-skin">\n'
              '          <skeleton>#Bone1</skeleton>\n' +
              bind_material([("tube", "tube-material")]) +
              '        </instance_controller>\n'
              '      </node>\n'
              '    </visual_scene>\n'
              '  </library_visual_scenes>\n')
    variant = "matrix" if use_matrix else "translate and rotate"
    return document("Z_UP", [images, effects, materials, geometries, skin_controller(influences),
                             animation_library(use_matrix), scenes], "bend-scene",
                    "Generated by tools/gen_skinned.py (%s variant); edit the generator, not this file." % variant)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
    os.makedirs(out, exist_ok=True)
    for name, use_matrix in (("skinned_bend.dae", False), ("skinned_bend_matrix.dae", True)):
        with open(os.path.join(out, name), "w", newline="\n") as f:
            f.write(build_document(use_matrix))
    write_png_rgb(os.path.join(out, "tube_bands.png"), band_texture())
    positions, _, _, triangles, _ = tube()
    print("tube: %d vertices, %d triangles, %d joints, %d keys" % (len(positions), len(triangles), len(JOINTS), KEYS))


if __name__ == "__main__":
    main()
