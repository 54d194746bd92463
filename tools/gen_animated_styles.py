#!/usr/bin/env python3
"""Skinned, animated and transform fixtures of tests/data/exporters/, laid out the way three exporters write them,
for the extended import's tests, the comparison with an independent importer and the render tests. Called by
tools/gen_exporter_styles.py (which writes the rest of the folder); runs alone too.

The same walking character in every skinned document: hips, spine, two thighs and two shins; a torso and two legs
made of rings, each vertex bound to at most four joints. It walks for one second: the thighs swing about the side
axis (+25 degrees, -25, +25 at 0, 0.5 and 1 s), the shins bend (0, 40, 0 for the left, 40, 0, 40 for the right).
- blender_walk.dae: Z-up; joints placed by one matrix (sid "transform") each, joint names are sids ("Hips") while
  node ids carry the armature's name ("Armature_Hips"), the armature node is turned and moved, the skinned mesh
  carries a bind-shape matrix; every channel targets a whole matrix ("Armature_LThigh/transform"), one animation
  per joint.
- max_walk.dae: Z-up; joints placed by translate, rotateZ/Y/X and scale (sids "translation", "rotationZ", ...),
  node ids unlike the sids, channels by member ("Bip01_LThigh/rotationX.ANGLE") and a whole translate of the hips,
  animations nested in one animation per joint; two skins on one skeleton: the body (one skeleton root, Name_array
  of sids) and the shoes (two skeleton roots, one per leg, joints as an IDREF_array of node ids).
- maya_walk.dae: Y-up; joint orient stacks (translate, jointOrientZ/Y/X, rotateZ/Y/X), the hips turned by a joint
  orient that the thighs turn back, channels on rotateX.ANGLE written as BEZIER keys whose tangents lie on the
  straight line between them (so any importer that reads the keys agrees between them).
- Characters of the size real exporters write (40 joints, two seconds of keys) are bench/characters/, written by
  tools/gen_character_exports.py.
Transform fixtures (issue of full node transforms), each one box of its own colour:
- transform_lookat.dae: a box placed by lookat (eye at (0, 0, 3) looking at the origin, up +x): turned about z.
- transform_skew.dae: a cube sheared by skew 30 degrees, rotation axis y, translation axis x.
- transform_matrix_translate.dae: a matrix (a 90-degree turn about z) followed by a translate (2, 0, 0).

Run from the repository root: python3 tools/gen_animated_styles.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_common import bind_material, document, float_source, numbers  # noqa: E402

OUT_DIR = os.path.join("tests", "data", "exporters")
INDENT = "        "

# ---------------------------------------------------------------------------------------------------------------------
# 4 x 4 matrices as rows


def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def translation(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def rotation(axis, degrees):
    """Counter-clockwise about the axis, as COLLADA's rotate."""
    length = math.sqrt(sum(c * c for c in axis))
    x, y, z = (c / length for c in axis)
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    t = 1 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0], [0, 0, 0, 1]]


def inverse_rigid(m):
    """Inverse of a rotation-and-translation matrix."""
    r = [[m[c][r] for c in range(3)] for r in range(3)]
    t = [-sum(r[i][k] * m[k][3] for k in range(3)) for i in range(3)]
    return [r[0] + [t[0]], r[1] + [t[1]], r[2] + [t[2]], [0, 0, 0, 1]]


def apply(m, p):
    return tuple(sum(m[r][k] * p[k] for k in range(3)) + m[r][3] for r in range(3))


def flat_rows(m):
    return [v for row in m for v in row]


# ---------------------------------------------------------------------------------------------------------------------
# The character, in its own frame: x to its left, y forward, z up, standing on z = 0.

JOINTS = ["Hips", "Spine", "LThigh", "LShin", "RThigh", "RShin"]
PARENT = {"Hips": None, "Spine": "Hips", "LThigh": "Hips", "LShin": "LThigh", "RThigh": "Hips", "RShin": "RThigh"}
# Where each joint stands at rest, in the character frame.
JOINT_AT = {"Hips": (0, 0, 1.0), "Spine": (0, 0, 1.25), "LThigh": (0.2, 0, 0.95), "LShin": (0.2, 0, 0.5),
            "RThigh": (-0.2, 0, 0.95), "RShin": (-0.2, 0, 0.5)}
KEY_TIMES = [0.0, 0.5, 1.0]
SWING = {"LThigh": [25, -25, 25], "RThigh": [-25, 25, -25], "LShin": [0, -40, 0], "RShin": [-40, 0, -40]}
HIPS_BOB = [0.0, 0.04, 0.0]   # the hips rise at mid-stride (Max's translate channel only)


def rings(centre_x, z_top, z_bottom, radius, count, sides):
    """Rings of a tube along z from z_top down to z_bottom: [(z, [points])]."""
    out = []
    for i in range(count):
        z = z_top + (z_bottom - z_top) * i / (count - 1)
        out.append((z, [(centre_x + radius * math.cos(2 * math.pi * s / sides),
                         radius * math.sin(2 * math.pi * s / sides), z) for s in range(sides)]))
    return out


def leg_weights(side, z):
    """Thigh above the knee, shin below, blended over 0.1 around the knee at z = 0.5."""
    w = min(max((0.55 - z) / 0.1, 0.0), 1.0)
    thigh, shin = JOINTS.index(side + "Thigh"), JOINTS.index(side + "Shin")
    return [(thigh, 1 - w), (shin, w)] if 0 < w < 1 else [(shin if w >= 1 else thigh, 1.0)]


def torso_weights(z):
    w = min(max((z - 1.15) / 0.2, 0.0), 1.0)
    hips, spine = JOINTS.index("Hips"), JOINTS.index("Spine")
    return [(hips, 1 - w), (spine, w)] if 0 < w < 1 else [(spine if w >= 1 else hips, 1.0)]


def character_mesh():
    """positions, normals, parts [(material symbol, index triples)], influences per position; the character frame.
    The left leg has a material of its own ("left"), so a picture tells the legs apart."""
    positions, normals, influences = [], [], []
    triangles_of = {"body": [], "left": []}
    parts = [(rings(0.0, 1.7, 1.0, 0.3, 8, 10), torso_weights, 0.0, "body"),
             (rings(0.2, 0.95, 0.02, 0.09, 11, 8), lambda z: leg_weights("L", z), 0.2, "left"),
             (rings(-0.2, 0.95, 0.02, 0.09, 11, 8), lambda z: leg_weights("R", z), -0.2, "body")]
    for tube, weigh, centre_x, symbol in parts:
        triangles = triangles_of[symbol]
        base = len(positions)
        sides = len(tube[0][1])
        for z, points in tube:
            for p in points:
                positions.append(p)
                n = (p[0] - centre_x, p[1], 0.0)
                length = math.sqrt(n[0] ** 2 + n[1] ** 2)
                normals.append((n[0] / length, n[1] / length, 0.0))
                influences.append(weigh(z))
        for r in range(len(tube) - 1):
            for s in range(sides):
                a, b = base + r * sides + s, base + r * sides + (s + 1) % sides
                c, d = a + sides, b + sides
                # Outward winding: the rings run downward, so (a, c, b) turns outward.
                triangles += [(a, c, b), (b, c, d)]
    return positions, normals, list(triangles_of.items()), influences


def shoe_mesh():
    """A small box under each foot, bound to its shin: positions, normals, triangles, influences."""
    positions, normals, triangles, influences = [], [], [], []
    for side, x in (("L", 0.2), ("R", -0.2)):
        base = len(positions)
        for dz in (0.0, 0.08):
            for dy in (-0.12, 0.2):
                for dx in (-0.1, 0.1):
                    positions.append((x + dx, dy, dz - 0.02))
                    normals.append((0.0, 0.0, 1.0 if dz else -1.0))
                    influences.append([(JOINTS.index(side + "Shin"), 1.0)])
        for q in ((0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)):
            triangles += [(base + q[0], base + q[1], base + q[2]), (base + q[0], base + q[2], base + q[3])]
    return positions, normals, [("shoes", triangles)], influences


def rest_local(joint):
    parent = PARENT[joint]
    at, up = JOINT_AT[joint], JOINT_AT[parent] if parent else (0, 0, 0)
    return translation(at[0] - up[0], at[1] - up[1], at[2] - up[2])


def animated_local(joint, key):
    """The joint's local matrix at key k in the character frame: rest offset, then the swing about +x."""
    local = rest_local(joint)
    if joint == "Hips":
        local = mul(translation(0, 0, HIPS_BOB[key]), local)
    if joint in SWING:
        local = mul(local, rotation((1, 0, 0), SWING[joint][key]))
    return local


# ---------------------------------------------------------------------------------------------------------------------
# COLLADA text


def effect_and_material(name, colour):
    effect = ('    <effect id="%s-effect"><profile_COMMON><technique sid="common"><phong>'
              '<emission><color>%s</color></emission><diffuse><color>%s</color></diffuse>'
              '</phong></technique></profile_COMMON></effect>\n') % (name, numbers(colour), numbers(colour))
    material = '    <material id="%s-material" name="%s"><instance_effect url="#%s-effect"/></material>\n' % (
        name, name, name)
    return effect, material


def libraries_of(colours):
    effects, materials = zip(*(effect_and_material(n, c) for n, c in colours))
    return ("  <library_effects>\n" + "".join(effects) + "  </library_effects>\n" +
            "  <library_materials>\n" + "".join(materials) + "  </library_materials>\n")


def mesh_geometry(geom_id, positions, normals, parts):
    """One triangles element per (material symbol, index triples) of parts, positions and normals by offsets 0 and
    1 (the same index)."""
    text = '    <geometry id="%s" name="%s">\n      <mesh>\n' % (geom_id, geom_id)
    text += float_source(geom_id + "-positions", [c for p in positions for c in p], ["X", "Y", "Z"], INDENT)
    text += float_source(geom_id + "-normals", [c for n in normals for c in n], ["X", "Y", "Z"], INDENT)
    text += ('        <vertices id="%s-vertices"><input semantic="POSITION" source="#%s-positions"/></vertices>\n'
             % (geom_id, geom_id))
    for symbol, triangles in parts:
        text += ('        <triangles material="%s" count="%d">\n'
                 '          <input semantic="VERTEX" source="#%s-vertices" offset="0"/>\n'
                 '          <input semantic="NORMAL" source="#%s-normals" offset="1"/>\n'
                 '          <p>%s</p>\n'
                 '        </triangles>\n') % (symbol, len(triangles), geom_id, geom_id,
                                               numbers([i for t in triangles for c in t for i in (c, c)], 48))
    return text + '      </mesh>\n    </geometry>\n'


def matrix_source(source_id, matrices):
    values = [v for m in matrices for v in flat_rows(m)]
    return ('%s<source id="%s">\n'
            '%s  <float_array id="%s-array" count="%d">%s</float_array>\n'
            '%s  <technique_common><accessor source="#%s-array" count="%d" stride="16">'
            '<param name="TRANSFORM" type="float4x4"/></accessor></technique_common>\n'
            '%s</source>\n') % (INDENT, source_id, INDENT, source_id, len(values), numbers(values, 16), INDENT,
                                source_id, len(matrices), INDENT)


def skin_controller(controller_id, geom_id, bind_shape, joint_names, inverse_binds, influences, idref=False):
    weights, v_list = [], []
    for vertex in influences:
        for joint, weight in vertex:
            key = round(weight, 6)
            if key not in weights:
                weights.append(key)
            v_list += [joint, weights.index(key)]
    array = "IDREF_array" if idref else "Name_array"
    kind = "IDREF" if idref else "name"
    return ('    <controller id="%s" name="%s">\n'
            '      <skin source="#%s">\n'
            '        <bind_shape_matrix>%s</bind_shape_matrix>\n'
            '        <source id="%s-joints">\n'
            '          <%s id="%s-joints-array" count="%d">%s</%s>\n'
            '          <technique_common><accessor source="#%s-joints-array" count="%d" stride="1">'
            '<param name="JOINT" type="%s"/></accessor></technique_common>\n'
            '        </source>\n'
            '%s%s'
            '        <joints>\n'
            '          <input semantic="JOINT" source="#%s-joints"/>\n'
            '          <input semantic="INV_BIND_MATRIX" source="#%s-bind_poses"/>\n'
            '        </joints>\n'
            '        <vertex_weights count="%d">\n'
            '          <input semantic="JOINT" source="#%s-joints" offset="0"/>\n'
            '          <input semantic="WEIGHT" source="#%s-weights" offset="1"/>\n'
            '          <vcount>%s</vcount>\n'
            '          <v>%s</v>\n'
            '        </vertex_weights>\n'
            '      </skin>\n'
            '    </controller>\n') % (
        controller_id, controller_id, geom_id, numbers(flat_rows(bind_shape)), controller_id, array, controller_id,
        len(joint_names), " ".join(joint_names), array, controller_id, len(joint_names), kind,
        matrix_source(controller_id + "-bind_poses", inverse_binds),
        float_source(controller_id + "-weights", weights, ["WEIGHT"], INDENT),
        controller_id, controller_id, len(influences), controller_id, controller_id, numbers([len(v) for v in influences]), numbers(v_list, 32))


def sampler_sources(anim_id, times, outputs, stride, interpolation, param_names, tangents=None):
    """Input, output, interpolation (and tangent) sources and the sampler of one animated value."""
    text = float_source(anim_id + "-input", times, ["TIME"], INDENT)
    if stride == 16:
        text += matrix_source(anim_id + "-output", outputs)
    else:
        text += float_source(anim_id + "-output", outputs, param_names, INDENT)
    text += ('%s<source id="%s-interpolation"><Name_array id="%s-interpolation-array" count="%d">%s</Name_array>'
             '<technique_common><accessor source="#%s-interpolation-array" count="%d" stride="1">'
             '<param name="INTERPOLATION" type="name"/></accessor></technique_common></source>\n') % (
        INDENT, anim_id, anim_id, len(times), " ".join([interpolation] * len(times)), anim_id, len(times))
    extra = ""
    if tangents:
        for name, values in (("intangent", tangents[0]), ("outtangent", tangents[1])):
            text += float_source("%s-%s" % (anim_id, name), values, ["X", "Y"], INDENT)
        extra = ('<input semantic="IN_TANGENT" source="#%s-intangent"/>'
                 '<input semantic="OUT_TANGENT" source="#%s-outtangent"/>') % (anim_id, anim_id)
    text += ('%s<sampler id="%s-sampler"><input semantic="INPUT" source="#%s-input"/>'
             '<input semantic="OUTPUT" source="#%s-output"/>'
             '<input semantic="INTERPOLATION" source="#%s-interpolation"/>%s</sampler>\n') % (
        INDENT, anim_id, anim_id, anim_id, anim_id, extra)
    return text


def channel(anim_id, target):
    return '%s<channel source="#%s-sampler" target="%s"/>\n' % (INDENT, anim_id, target)


def skinned_instance(controller_id, skeletons, symbols, indent):
    return ('%s<instance_controller url="#%s">\n%s%s%s</instance_controller>\n') % (
        indent, controller_id, "".join("%s  <skeleton>#%s</skeleton>\n" % (indent, s) for s in skeletons),
        bind_material([(symbol, symbol + "-material") for symbol in symbols], indent + "  "), indent)


def scene_library(nodes):
    return ('  <library_visual_scenes>\n    <visual_scene id="Scene" name="Scene">\n%s'
            '    </visual_scene>\n  </library_visual_scenes>\n') % nodes


def write(name, text):
    with open(os.path.join(OUT_DIR, name), "w", newline="\n") as f:
        f.write(text)


def rest_worlds(locals_by_joint):
    worlds = {}
    for joint in JOINTS:
        parent = PARENT[joint]
        worlds[joint] = mul(worlds[parent], locals_by_joint[joint]) if parent else locals_by_joint[joint]
    return worlds


COLOURS = [("body", (0.2, 0.5, 0.9, 1)), ("left", (0.9, 0.2, 0.2, 1)), ("shoes", (0.2, 0.8, 0.3, 1))]
BODY = ["body", "left"]


# ---------------------------------------------------------------------------------------------------------------------
# Blender


def blender_walk():
    armature = mul(translation(0.5, 0.3, 0.0), rotation((0, 0, 1), 30))
    bind_shape = translation(0, 0, 0.1)
    positions, normals, triangles, influences = character_mesh()
    raw = [apply(translation(0, 0, -0.1), p) for p in positions]   # the bind shape puts them back
    worlds = rest_worlds({j: rest_local(j) for j in JOINTS})
    controller = skin_controller("Armature_Body-skin", "Body-mesh", bind_shape, JOINTS,
                                 [inverse_rigid(worlds[j]) for j in JOINTS], influences)

    def joint_node(joint, indent):
        children = "".join(joint_node(c, indent + "  ") for c in JOINTS if PARENT[c] == joint)
        return ('%s<node id="Armature_%s" name="%s" sid="%s" type="JOINT">\n'
                '%s  <matrix sid="transform">%s</matrix>\n%s%s</node>\n') % (
            indent, joint, joint, joint, indent, numbers(flat_rows(rest_local(joint))), children, indent)

    animations = ""
    for joint in JOINTS:
        anim_id = "Armature_%s_pose_matrix" % joint
        keys = [animated_local(joint, k) if joint in SWING else rest_local(joint) for k in range(len(KEY_TIMES))]
        animations += ('    <animation id="%s">\n%s%s    </animation>\n') % (
            anim_id, sampler_sources(anim_id, KEY_TIMES, keys, 16, "LINEAR", None),
            channel(anim_id, "Armature_%s/transform" % joint))
    nodes = ('      <node id="Armature" name="Armature" type="NODE">\n'
             '        <matrix sid="transform">%s</matrix>\n%s'
             '      </node>\n'
             '      <node id="Body" name="Body" type="NODE">\n'
             '        <matrix sid="transform">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>\n%s'
             '      </node>\n') % (numbers(flat_rows(armature)), joint_node("Hips", "        "),
                                   skinned_instance("Armature_Body-skin", ["Armature_Hips"], BODY, "        "))
    write("blender_walk.dae", document("Z_UP", [
        libraries_of(COLOURS[:2]), "  <library_geometries>\n" + mesh_geometry("Body-mesh", raw, normals, triangles) + "  </library_geometries>\n",
        "  <library_controllers>\n" + controller + "  </library_controllers>\n",
        "  <library_animations>\n" + animations + "  </library_animations>\n",
        scene_library(nodes)], "Scene",
        "A walking character as Blender writes it: matrix joints and whole-matrix channels"))


# ---------------------------------------------------------------------------------------------------------------------
# 3ds Max (OpenCOLLADA)


def max_walk():
    positions, normals, triangles, influences = character_mesh()
    shoe_positions, shoe_normals, shoe_triangles, shoe_influences = shoe_mesh()
    worlds = rest_worlds({j: rest_local(j) for j in JOINTS})
    ids = {j: "node-Bip01_" + j for j in JOINTS}
    sids = {j: "Bip01_" + j for j in JOINTS}
    inverse = [inverse_rigid(worlds[j]) for j in JOINTS]
    body = skin_controller("Body-skin", "Body-mesh", translation(0, 0, 0), [sids[j] for j in JOINTS], inverse,
                           influences)
    shoes = skin_controller("Shoes-skin", "Shoes-mesh", translation(0, 0, 0), [ids[j] for j in JOINTS], inverse,
                            shoe_influences, idref=True)

    def joint_node(joint, indent):
        children = "".join(joint_node(c, indent + "  ") for c in JOINTS if PARENT[c] == joint)
        offset = [row[3] for row in rest_local(joint)[:3]]
        return ('%s<node id="%s" name="%s" sid="%s" type="JOINT">\n'
                '%s  <translate sid="translation">%s</translate>\n'
                '%s  <rotate sid="rotationZ">0 0 1 0</rotate>\n'
                '%s  <rotate sid="rotationY">0 1 0 0</rotate>\n'
                '%s  <rotate sid="rotationX">1 0 0 0</rotate>\n'
                '%s  <scale sid="scale">1 1 1</scale>\n%s%s</node>\n') % (
            indent, ids[joint], sids[joint], sids[joint], indent, numbers(offset), indent, indent, indent, indent,
            children, indent)

    animations = ""
    for joint in JOINTS:
        inner = ""
        if joint in SWING:
            anim_id = "%s-rotationX" % ids[joint]
            inner += ('      <animation id="%s">\n%s%s      </animation>\n') % (
                anim_id, sampler_sources(anim_id, KEY_TIMES, SWING[joint], 1, "LINEAR", ["ANGLE"]),
                channel(anim_id, "%s/rotationX.ANGLE" % ids[joint]))
        if joint == "Hips":
            anim_id = "%s-translation" % ids[joint]
            offsets = [v for k in range(len(KEY_TIMES)) for v in (0.0, 0.0, JOINT_AT["Hips"][2] + HIPS_BOB[k])]
            inner += ('      <animation id="%s">\n%s%s      </animation>\n') % (
                anim_id, sampler_sources(anim_id, KEY_TIMES, offsets, 3, "LINEAR", ["X", "Y", "Z"]),
                channel(anim_id, "%s/translation" % ids[joint]))
        if inner:
            animations += '    <animation id="%s-anim">\n%s    </animation>\n' % (ids[joint], inner)
    nodes = ('      <node id="node-Bip01" name="Bip01" type="NODE">\n%s      </node>\n'
             '      <node id="node-Body" name="Body" type="NODE">\n%s      </node>\n'
             '      <node id="node-Shoes" name="Shoes" type="NODE">\n%s      </node>\n') % (
        joint_node("Hips", "        "), skinned_instance("Body-skin", [ids["Hips"]], BODY, "        "),
        skinned_instance("Shoes-skin", [ids["LThigh"], ids["RThigh"]], ["shoes"], "        "))
    geometries = (mesh_geometry("Body-mesh", positions, normals, triangles) +
                  mesh_geometry("Shoes-mesh", shoe_positions, shoe_normals, shoe_triangles))
    write("max_walk.dae", document("Z_UP", [
        libraries_of(COLOURS), "  <library_geometries>\n" + geometries + "  </library_geometries>\n",
        "  <library_controllers>\n" + body + shoes + "  </library_controllers>\n",
        "  <library_animations>\n" + animations + "  </library_animations>\n",
        scene_library(nodes)], "Scene",
        "A walking character as 3ds Max (OpenCOLLADA) writes it: TRS joints, nested animations, two skins"))


# ---------------------------------------------------------------------------------------------------------------------
# Maya

Y_UP_OF = [[1, 0, 0, 0], [0, 0, 1, 0], [0, -1, 0, 0], [0, 0, 0, 1]]   # character (x, y, z) -> Y-up (x, z, -y)
ORIENT = {"Hips": 90.0, "LThigh": -90.0, "RThigh": -90.0}               # joint orient about the document's y


def maya_walk():
    positions, normals, triangles, influences = character_mesh()
    positions = [apply(Y_UP_OF, p) for p in positions]
    normals = [apply(Y_UP_OF, n) for n in normals]

    def offset_of(joint):
        """Translate of the joint in its parent's frame, the parent's joint orient undone."""
        parent = PARENT[joint]
        at = apply(Y_UP_OF, JOINT_AT[joint])
        up = apply(Y_UP_OF, JOINT_AT[parent]) if parent else (0, 0, 0)
        delta = [a - b for a, b in zip(at, up)]
        turned = rotation((0, 1, 0), -ORIENT.get(parent, 0.0)) if parent else translation(0, 0, 0)
        return apply(turned, delta)

    def local(joint, angle):
        # The swing about the character's side axis (+x) is about the document's +x too.
        return mul(mul(translation(*offset_of(joint)), rotation((0, 1, 0), ORIENT.get(joint, 0.0))),
                   rotation((1, 0, 0), angle))

    worlds = rest_worlds({j: local(j, 0.0) for j in JOINTS})
    controller = skin_controller("BodyShape-skin", "BodyShape-mesh", translation(0, 0, 0), JOINTS,
                                 [inverse_rigid(worlds[j]) for j in JOINTS], influences)

    def joint_node(joint, indent):
        children = "".join(joint_node(c, indent + "  ") for c in JOINTS if PARENT[c] == joint)
        return ('%s<node id="%s" name="%s" sid="%s" type="JOINT">\n'
                '%s  <translate sid="translate">%s</translate>\n'
                '%s  <rotate sid="jointOrientZ">0 0 1 0</rotate>\n'
                '%s  <rotate sid="jointOrientY">0 1 0 %s</rotate>\n'
                '%s  <rotate sid="jointOrientX">1 0 0 0</rotate>\n'
                '%s  <rotate sid="rotateZ">0 0 1 0</rotate>\n'
                '%s  <rotate sid="rotateY">0 1 0 0</rotate>\n'
                '%s  <rotate sid="rotateX">1 0 0 0</rotate>\n%s%s</node>\n') % (
            indent, joint, joint, joint, indent, numbers(offset_of(joint)), indent, indent,
            numbers([ORIENT.get(joint, 0.0)]), indent, indent, indent, indent, children, indent)

    animations = ""
    for joint in JOINTS:
        if joint not in SWING:
            continue
        anim_id = "%s_rotateX" % joint
        values = SWING[joint]
        # Control points a third of the way along the straight line to each neighbour key.
        tangents_in, tangents_out = [], []
        for k, (t, v) in enumerate(zip(KEY_TIMES, values)):
            before = max(k - 1, 0)
            after = min(k + 1, len(KEY_TIMES) - 1)
            tangents_in += [t + (KEY_TIMES[before] - t) / 3, v + (values[before] - v) / 3]
            tangents_out += [t + (KEY_TIMES[after] - t) / 3, v + (values[after] - v) / 3]
        animations += ('    <animation id="%s">\n%s%s    </animation>\n') % (
            anim_id, sampler_sources(anim_id, KEY_TIMES, values, 1, "BEZIER", ["ANGLE"],
                                     (tangents_in, tangents_out)),
            channel(anim_id, "%s/rotateX.ANGLE" % joint))
    nodes = ('%s      <node id="Body" name="Body" type="NODE">\n%s      </node>\n') % (
        joint_node("Hips", "      "), skinned_instance("BodyShape-skin", ["Hips"], BODY, "        "))
    write("maya_walk.dae", document("Y_UP", [
        libraries_of(COLOURS[:2]), "  <library_geometries>\n" +
        mesh_geometry("BodyShape-mesh", positions, normals, triangles) + "  </library_geometries>\n",
        "  <library_controllers>\n" + controller + "  </library_controllers>\n",
        "  <library_animations>\n" + animations + "  </library_animations>\n",
        scene_library(nodes)], "Scene",
        "A walking character as Maya writes it: joint orient stacks and BEZIER rotate channels"))


# ---------------------------------------------------------------------------------------------------------------------
# Transform fixtures

BOX_POSITIONS = [(x, y, z) for z in (-0.5, 0.5) for y in (-0.5, 0.5) for x in (-0.5, 0.5)]
BOX_QUADS = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]


def box_geometry(geom_id, scale, symbol):
    positions = [(x * scale[0], y * scale[1], z * scale[2]) for x, y, z in BOX_POSITIONS]
    normals = [(0, 0, 1)] * len(positions)
    triangles = [t for q in BOX_QUADS for t in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))]
    return mesh_geometry(geom_id, positions, normals, [(symbol, triangles)])


def transform_document(name, transform_text, scale, comment):
    node = ('      <node id="Shape" name="Shape" type="NODE">\n%s'
            '        <instance_geometry url="#Shape-mesh">\n%s        </instance_geometry>\n'
            '      </node>\n') % (transform_text, bind_material([("paint", "paint-material")], "          "))
    write(name, document("Y_UP", [
        libraries_of([("paint", (0.9, 0.6, 0.1, 1))]),
        "  <library_geometries>\n" + box_geometry("Shape-mesh", scale, "paint") + "  </library_geometries>\n",
        scene_library(node)], "Scene", comment))


def transform_fixtures():
    # A bar 2 long along x: looking from (0, 0, 3) at the origin with +x up turns the bar's x onto +y.
    transform_document("transform_lookat.dae", '        <lookat sid="look">0 0 3 0 0 0 1 0 0</lookat>\n', (2, 0.5, 0.5),
                       "A bar along x placed by lookat: eye (0, 0, 3), interest the origin, up +x")
    transform_document("transform_skew.dae", '        <skew sid="shear">30 0 1 0 1 0 0</skew>\n', (1, 1, 1),
                       "A unit cube sheared by skew: 30 degrees, rotation axis +y, translation axis +x")
    transform_document("transform_matrix_translate.dae",
                       '        <matrix sid="turn">0 -1 0 0 1 0 0 0 0 0 1 0 0 0 0 1</matrix>\n'
                       '        <translate sid="move">2 0 0</translate>\n', (2, 0.5, 0.5),
                       "A bar along x: a matrix turning 90 degrees about z, then a translate of 2 along x")


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    blender_walk()
    max_walk()
    maya_walk()
    transform_fixtures()


if __name__ == "__main__":
    main()
