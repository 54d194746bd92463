#!/usr/bin/env python3
"""Character exports for timing the import beside Assimp (bench/characters/, read by tools/time-documents.sh): a
skinned body on a skeleton of 40 joints, animated for two seconds, the size real exporters write for a game
character. The walking fixtures of tests/data/exporters have six joints and three keys, so they show the import's
fixed costs; these show what grows with a character: the skin's weights, the keys and the baked frames.
- character_matrices.dae: every joint placed by one matrix and animated by whole matrices, 49 keys at 24 frames
  per second with LINEAR interpolation, one animation per joint (the way Blender writes them);
- character_rotations.dae: every joint placed by translate and three rotates, its rotationX.ANGLE animated by the
  same 49 keys (the way 3ds Max writes them).
The body: 100 rings of 40 vertices (4,000 positions and normals, 7,920 triangles with one index per input), each
vertex bound to three joints. Everything is computed from the joint and vertex numbers, so every run writes the
same bytes.

Run from the repository root: python3 tools/gen_character_exports.py
"""

import math
import os

OUT_DIR = os.path.join("bench", "characters")
JOINTS = 40
KEYS = 49
KEYS_PER_SECOND = 24.0
RINGS = 100
SIDES = 40
INFLUENCES = (0.5, 0.3, 0.2)


def number(value):
    return "%.6g" % value


def numbers(values):
    return " ".join(number(v) for v in values)


def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def translation(offset):
    x, y, z = offset
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def rotation_x(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]


def rows(m):
    return numbers(v for row in m for v in row)


def parent(joint):
    """A tree three wide: the spine's root, then limbs branching from it."""
    return -1 if joint == 0 else (joint - 1) // 3


def offset(joint):
    return (0.4 * math.sin(joint * 1.7), 0.2 + 0.05 * (joint % 5), 0.4 * math.cos(joint * 2.3))


def angle(joint, key):
    return 30.0 * math.sin(key / KEYS_PER_SECOND * 3.0 + joint)


def rest_worlds():
    worlds = []
    for joint in range(JOINTS):
        local = translation(offset(joint))
        worlds.append(local if parent(joint) < 0 else mul(worlds[parent(joint)], local))
    return worlds


def source(source_id, values, stride, param, kind="float"):
    array = "Name_array" if kind == "name" else "float_array"
    count = len(values)
    text = " ".join(values) if kind == "name" else numbers(values)
    return ('<source id="%s"><%s id="%s-array" count="%d">%s</%s><technique_common><accessor source="#%s-array" '
            'count="%d" stride="%d"><param name="%s" type="%s"/></accessor></technique_common></source>\n'
            % (source_id, array, source_id, count, text, array, source_id, count // stride, stride, param, kind))


def body():
    positions, normals, triangles = [], [], []
    for ring in range(RINGS):
        for side in range(SIDES):
            a = 2.0 * math.pi * side / SIDES
            positions += [0.5 * math.cos(a), 0.1 * ring, 0.5 * math.sin(a)]
            normals += [math.cos(a), 0.0, math.sin(a)]
    for ring in range(RINGS - 1):
        for side in range(SIDES):
            a = ring * SIDES + side
            b = ring * SIDES + (side + 1) % SIDES
            triangles += [(a, b, b + SIDES), (a, b + SIDES, a + SIDES)]
    corners = " ".join("%d %d" % (i, i) for triangle in triangles for i in triangle)
    return ('<library_geometries><geometry id="body" name="body"><mesh>\n' +
            source("body-positions", positions, 3, "X").replace('type="float"/>', 'type="float"/><param name="Y" '
                                                                 'type="float"/><param name="Z" type="float"/>') +
            source("body-normals", normals, 3, "X").replace('type="float"/>', 'type="float"/><param name="Y" '
                                                             'type="float"/><param name="Z" type="float"/>') +
            '<vertices id="body-vertices"><input semantic="POSITION" source="#body-positions"/></vertices>\n'
            '<triangles material="skin" count="%d"><input semantic="VERTEX" source="#body-vertices" offset="0"/>'
            '<input semantic="NORMAL" source="#body-normals" offset="1"/><p>%s</p></triangles>\n'
            '</mesh></geometry></library_geometries>\n' % (len(triangles), corners))


def controller(worlds):
    vertices = RINGS * SIDES
    names = ["J%d" % joint for joint in range(JOINTS)]
    inverse_binds = []
    for world in worlds:
        inverse_binds += [v for row in translation([-world[r][3] for r in range(3)]) for v in row]
    weights, pairs = [], []
    for vertex in range(vertices):
        for k, weight in enumerate(INFLUENCES):
            weights.append(weight)
            pairs.append("%d %d" % ((vertex * 7 + k * 13) % JOINTS, len(weights) - 1))
    return ('<library_controllers><controller id="skin"><skin source="#body">'
            '<bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>\n' +
            source("skin-joints", names, 1, "JOINT", "name") +
            source("skin-binds", inverse_binds, 16, "TRANSFORM", "float4x4") +
            source("skin-weights", weights, 1, "WEIGHT") +
            '<joints><input semantic="JOINT" source="#skin-joints"/>'
            '<input semantic="INV_BIND_MATRIX" source="#skin-binds"/></joints>\n'
            '<vertex_weights count="%d"><input semantic="JOINT" source="#skin-joints" offset="0"/>'
            '<input semantic="WEIGHT" source="#skin-weights" offset="1"/><vcount>%s</vcount><v>%s</v>'
            '</vertex_weights></skin></controller></library_controllers>\n'
            % (vertices, " ".join(str(len(INFLUENCES)) for _ in range(vertices)), " ".join(pairs)))


def animation(joint, whole_matrices):
    anim = "J%d-anim" % joint
    times = [key / KEYS_PER_SECOND for key in range(KEYS)]
    if whole_matrices:
        outputs = [v for key in range(KEYS) for row in mul(translation(offset(joint)), rotation_x(angle(joint, key)))
                   for v in row]
        output = source(anim + "-output", outputs, 16, "TRANSFORM", "float4x4")
        target = "J%d/transform" % joint
    else:
        output = source(anim + "-output", [angle(joint, key) for key in range(KEYS)], 1, "ANGLE")
        target = "J%d/rotationX.ANGLE" % joint
    return ('<animation id="%s">\n' % anim + source(anim + "-input", times, 1, "TIME") + output +
            source(anim + "-interpolation", ["LINEAR"] * KEYS, 1, "INTERPOLATION", "name") +
            '<sampler id="%s-sampler"><input semantic="INPUT" source="#%s-input"/>'
            '<input semantic="OUTPUT" source="#%s-output"/><input semantic="INTERPOLATION" '
            'source="#%s-interpolation"/></sampler><channel source="#%s-sampler" target="%s"/></animation>\n'
            % (anim, anim, anim, anim, anim, target))


def joint_node(joint, whole_matrices):
    if whole_matrices:
        transform = '<matrix sid="transform">%s</matrix>' % rows(translation(offset(joint)))
    else:
        transform = ('<translate sid="translation">%s</translate><rotate sid="rotationZ">0 0 1 0</rotate>'
                     '<rotate sid="rotationY">0 1 0 0</rotate><rotate sid="rotationX">1 0 0 0</rotate>'
                     % numbers(offset(joint)))
    children = "".join(joint_node(child, whole_matrices) for child in range(JOINTS) if parent(child) == joint)
    return '<node id="J%d" name="J%d" sid="J%d" type="JOINT">%s\n%s</node>\n' % (joint, joint, joint, transform,
                                                                               children)


def document(whole_matrices):
    worlds = rest_worlds()
    animations = "".join(animation(joint, whole_matrices) for joint in range(JOINTS))
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">\n'
            '<asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>\n'
            '<library_effects><effect id="skin-effect"><profile_COMMON><technique sid="common"><phong><diffuse>'
            '<color>0.8 0.6 0.5 1</color></diffuse></phong></technique></profile_COMMON></effect></library_effects>\n'
            '<library_materials><material id="skin-material"><instance_effect url="#skin-effect"/></material>'
            '</library_materials>\n' + body() + controller(worlds) +
            '<library_animations>\n' + animations + '</library_animations>\n'
            '<library_visual_scenes><visual_scene id="scene"><node id="Armature" name="Armature">\n' +
            joint_node(0, whole_matrices) + '</node>\n'
            '<node id="character" name="character"><instance_controller url="#skin"><skeleton>#J0</skeleton>'
            '<bind_material><technique_common><instance_material symbol="skin" target="#skin-material"/>'
            '</technique_common></bind_material></instance_controller></node>\n'
            '</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url="#scene"/></scene>\n'
            '</COLLADA>\n')


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, whole_matrices in (("character_matrices.dae", True), ("character_rotations.dae", False)):
        with open(os.path.join(OUT_DIR, name), "w", encoding="utf-8") as out:
            out.write(document(whole_matrices))


if __name__ == "__main__":
    main()
