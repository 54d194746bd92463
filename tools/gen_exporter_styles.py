#!/usr/bin/env python3
"""Generates tests/data/exporters/: small COLLADA documents laid out the way common exporters write them, for the
import tests, the comparison with an independent importer and the pictures of the README.

Every document is authored here from shapes computed in code; what each one exercises:
- cube_multi_offset.dae: triangles whose inputs use three offsets (VERTEX 0, NORMAL 1, TEXCOORD 2), one triangles
  element per face with its own flat emission colour, Y-up. Normals and texture coordinates are listed in an
  order of their own, so reading the index list as one shared index gives visibly wrong faces.
- cube_no_normals.dae: two offsets (VERTEX 0, TEXCOORD 1) and no normal source, Z-up, placed by translate and
  rotate.
- duck_polylist.dae: a duck-like body, head, tail and beak as polylists of quads and triangles (vcount 3 and 4, an
  eight-sided base polygon), sources named "...-map-0", two materials, Z-up.
- concave_polygons.dae: a polygons element of concave outlines (an L, a U and a five-pointed star), each p one
  outline.
- tristrips.dae and trifans.dae: a band around a cylinder and a flat ribbon as strips; a disc and a cone as fans.
- instance_nodes.dae: a node library whose nodes are placed by instance_node (nested two deep), and two visual
  scenes of which scene/instance_visual_scene names the second.
- x_up.dae: an X-up document with a lopsided box away from the origin.
- two_uv_sets.dae: a plane with texture coordinate sets 0 and 1 under different offsets.
- skinned_polylist.dae: a tube of polylist quads bound by a skin controller to two joints, Z-up.
- lights.dae: point, spot, directional and ambient lights written with COLLADA's own fields only, over a floor.
- decimal_comma.dae: a box whose float arrays and translate write decimal commas ("0,5"), as exporters running under
  a locale that uses one do.
- standing_outline.dae: one concave outline (a C) as a polylist, standing in a plane of constant x and facing -x by
  its winding, without normals: a viewer that looks along z sees it edge-on.
- rotated_nodes.dae: a box away from its origin placed by rotate elements (90 degrees about z; 30 about x after a
  translate) in COLLADA's right-handed sense.
- x_up_lights.dae: an X-up document placed by translate then rotate: a slab away from its node's origin, a spot
  light of COLLADA's own fields turned the same way, a spot written the way 3ds Max writes one (a max_light block,
  a look-at matrix and a target node "<id>.Target") and a directional light.
- double_sided.dae: a card whose two sides are two triangles elements with the same three offsets, each reading
  normals and texture coordinates from sources of its own, so that equal index tuples stand for different corners.
- one_offset_sheet.dae: a sheet whose inputs all share offset 0 (one index per corner) and whose normal and
  texture coordinate sources carry ids that name no field ("-nrm", "-st"): read by their semantics alone.
- textured_plane.dae with textured_plane_checker.png: a square in the engine's own layout (one shared index, ids
  "-positions", "-normals", "-UV0") textured with a four-cell image named by its bare file name, so that a document
  opened by a bare file name resolves the image against "./".
- textured_tga.dae: three squares side by side, textured with the same four cells as TGA files the way exporters
  write them: textured_tga_24bit.tga (uncompressed 24-bit, bottom row first), textured_tga_rle.tga (run-length
  encoded 24-bit, top row first, packets running across rows) and a file that does not exist.
- material_colours.dae: six squares of colour-only materials: lambert (diffuse alone), phong (its own ambient, a
  white highlight), blinn (shininess written as a glossiness of 0.25), constant (emission), and two see-through
  lambert/phong ones, A_ONE (transparent alpha 0.5) and RGB_ZERO (grey transparent, transparency 0.6: opacity 0.7).
- diffuse_and_bump.dae with diffuse_and_bump_normals.tga: a square whose effect declares a bump map's surface (a
  flat, half see-through normal-map colour) before the diffuse one (the four-cell checker); the bump map is bound
  in the technique's extra.
- texcoord_set1.dae: two squares with texture coordinate sets 0 (every corner in the checker's red cell) and 1 (the
  whole checker), whose instances bind the one material's texcoord to set 1 and to set 0 by bind_vertex_input.
- jpeg_texture.dae with "textured photo.jpg": the checker as a baseline JPEG, named by two squares as
  "textured%20photo.jpg" and as "file://maps\..\textured%20photo.jpg".
- empty_material_group.dae: two coloured panels in one mesh whose first triangles element is an empty material
  group (count 0, no p), as exporters write for a material no face uses.
- morph_base.dae: a node instancing a morph controller (NORMALIZED) over a multi-offset base square, with two
  targets: the right edge pulled out at weight 0.5 and the top edge raised at weight 0; the base's triangles list
  its positions out of order, so its vertices are not its positions one for one.
- camera_view.dae: four coloured quads forming a square in a Z-up document, seen by a perspective camera
  (xfov 90, aspect 1) in a nested node four units in front of it, and by an orthographic camera (xmag 8) in a
  top-level node ten units away; black lights, so the quads show their emission colours alone.

The skinned, animated documents (blender_walk.dae, max_walk.dae, maya_walk.dae) and the transform documents
(transform_lookat.dae, transform_skew.dae, transform_matrix_translate.dae) are written by
tools/gen_animated_styles.py, which main() runs too.

Run from the repository root: python3 tools/gen_exporter_styles.py (prints each document's triangle count and
box, the figures an importer must reproduce).
"""

import math
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_common import bind_material, document, float_source, geometry, numbers, textured_effect  # noqa: E402
from gen_common import write_jpeg_rgb, write_png_rgb, write_tga_rgba  # noqa: E402
import gen_animated_styles  # noqa: E402

OUT_DIR = os.path.join("tests", "data", "exporters")
INDENT = "        "


def flat(seq):
    return [c for item in seq for c in item]


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def normalise(v):
    length = math.sqrt(dot(v, v))
    return tuple(c / length for c in v)


# ---------------------------------------------------------------------------------------------------------------------
# Document pieces


def colour_effect(effect_id, emission, diffuse=(0.8, 0.8, 0.8, 1.0)):
    """A phong effect of flat colours: emission decides what the engine shows without lights."""
    return ('    <effect id="%s">\n'
            '      <profile_COMMON>\n'
            '        <technique sid="common">\n'
            '          <phong>\n'
            '            <emission><color>%s</color></emission>\n'
            '            <ambient><color>0 0 0 1</color></ambient>\n'
            '            <diffuse><color>%s</color></diffuse>\n'
            '            <specular><color>0 0 0 1</color></specular>\n'
            '            <shininess><float>10</float></shininess>\n'
            '          </phong>\n'
            '        </technique>\n'
            '      </profile_COMMON>\n'
            '    </effect>\n') % (effect_id, numbers(emission), numbers(diffuse))


def materials_and_effects(colours):
    """library_effects and library_materials for (name, emission) pairs: material "<name>-material" with effect
    "<name>-effect"."""
    effects = "".join(colour_effect(name + "-effect", emission) for name, emission in colours)
    materials = "".join('    <material id="%s-material" name="%s"><instance_effect url="#%s-effect"/></material>\n'
                        % (name, name, name) for name, _ in colours)
    return ("  <library_effects>\n" + effects + "  </library_effects>\n",
            "  <library_materials>\n" + materials + "  </library_materials>\n")


def inputs_text(inputs):
    """inputs: (semantic, source id, offset, set or None)."""
    text = ""
    for semantic, source, offset, input_set in inputs:
        set_text = "" if input_set is None else ' set="%d"' % input_set
        text += '%s  <input semantic="%s" source="#%s" offset="%d"%s/>\n' % (INDENT, semantic, source, offset,
                                                                           set_text)
    return text


def primitive(kind, material, inputs, polygons):
    """A primitive element of the given kind; polygons: lists of corners, each corner a tuple of indices in offset
    order. triangles and polylist write one p, polylist with its vcount; polygons, tristrips and trifans one p per
    polygon, strip or fan."""
    material_text = ' material="%s"' % material if material else ""
    text = '%s<%s%s count="%d">\n' % (INDENT, kind, material_text, len(polygons))
    text += inputs_text(inputs)
    if kind == "triangles":
        assert all(len(p) == 3 for p in polygons)
        text += "%s  <p>%s</p>\n" % (INDENT, numbers(flat(flat(polygons))))
    elif kind == "polylist":
        text += "%s  <vcount>%s</vcount>\n" % (INDENT, numbers([len(p) for p in polygons]))
        text += "%s  <p>%s</p>\n" % (INDENT, numbers(flat(flat(polygons))))
    else:
        for p in polygons:
            text += "%s  <p>%s</p>\n" % (INDENT, numbers(flat(p)))
    return text + "%s</%s>\n" % (INDENT, kind)


def mesh_geometry(geom_id, sources, vertices_inputs, primitives):
    """sources: (id, values, params); vertices_inputs: (semantic, source id) of the vertices element, whose id is
    "<geom_id>-vertices"; primitives: texts from primitive()."""
    text = '    <geometry id="%s" name="%s">\n      <mesh>\n' % (geom_id, geom_id)
    for source_id, values, params in sources:
        text += float_source(source_id, values, params, INDENT)
    text += '%s<vertices id="%s-vertices">\n' % (INDENT, geom_id)
    for semantic, source in vertices_inputs:
        text += '%s  <input semantic="%s" source="#%s"/>\n' % (INDENT, semantic, source)
    text += "%s</vertices>\n" % INDENT
    return text + "".join(primitives) + "      </mesh>\n    </geometry>\n"


def geometries(*texts):
    return "  <library_geometries>\n" + "".join(texts) + "  </library_geometries>\n"


def visual_scene(scene_id, nodes):
    return '    <visual_scene id="%s" name="%s">\n%s    </visual_scene>\n' % (scene_id, scene_id, "".join(nodes))


def visual_scenes(*scenes):
    return "  <library_visual_scenes>\n" + "".join(scenes) + "  </library_visual_scenes>\n"


def geometry_node(name, geom_id, symbols, transform="", indent="      "):
    """A node instancing geom_id, binding each material symbol to "<symbol>-material"."""
    return ('%s<node id="%s" name="%s" type="NODE">\n%s'
            '%s  <instance_geometry url="#%s">\n%s%s  </instance_geometry>\n'
            '%s</node>\n') % (indent, name, name, transform, indent, geom_id,
                              bind_material([(s, s + "-material") for s in symbols], indent + "    "), indent, indent)


def translate(x, y, z, indent="        "):
    return '%s<translate sid="location">%s</translate>\n' % (indent, numbers([x, y, z]))


def rotate(axis, angle, indent="        "):
    return '%s<rotate sid="rotation">%s</rotate>\n' % (indent, numbers(list(axis) + [angle]))


def matrix(rows, indent="        "):
    return '%s<matrix sid="transform">%s</matrix>\n' % (indent, numbers(flat(rows)))


def write(name, text):
    with open(os.path.join(OUT_DIR, name), "w", newline="\n") as f:
        f.write(text)


# ---------------------------------------------------------------------------------------------------------------------
# Expected figures: world-space triangles of each document, for the printed summary.


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def mat_translate(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def mat_rotate(axis, angle):
    x, y, z = normalise(axis)
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    t = 1 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0],
            [0, 0, 0, 1]]


IDENTITY = mat_translate(0, 0, 0)
Z_UP_TURN = [[1, 0, 0, 0], [0, 0, 1, 0], [0, -1, 0, 0], [0, 0, 0, 1]]   # (x, y, z) -> (x, z, -y)
X_UP_TURN = [[0, -1, 0, 0], [1, 0, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]   # (x, y, z) -> (-y, x, z)


def apply(m, p):
    return tuple(sum(m[r][c] * v for c, v in enumerate(list(p) + [1])) for r in range(3))


SUMMARY = []


def summarise(name, placed):
    """placed: (world matrix, positions, triangles of position indices) per instance."""
    low, high, count, area = [1e30] * 3, [-1e30] * 3, 0, 0.0
    for m, positions, triangles in placed:
        for tri in triangles:
            corners = [apply(m, positions[i]) for i in tri]
            for p in corners:
                low = [min(a, b) for a, b in zip(low, p)]
                high = [max(a, b) for a, b in zip(high, p)]
            area += 0.5 * math.sqrt(dot(*(2 * [cross(sub(corners[1], corners[0]), sub(corners[2], corners[0]))])))
            count += 1
    SUMMARY.append("%-24s %5d triangles  box (%s) .. (%s)  area %.6f" % (
        name, count, " ".join("%.4g" % v for v in low), " ".join("%.4g" % v for v in high), area))


def fan(polygon):
    return [(polygon[0], polygon[i], polygon[i + 1]) for i in range(1, len(polygon) - 1)]


# ---------------------------------------------------------------------------------------------------------------------
# Shapes

# Faces of the unit cube: name, outward normal, corner positions (indices into CUBE_POSITIONS) counter-clockwise
# seen from outside, emission colour.
CUBE_POSITIONS = [(x, y, z) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]  # index = x' + 2 y' + 4 z'
CUBE_FACES = [
    ("px", (1, 0, 0), [1, 3, 7, 5], (0.9, 0.1, 0.1, 1)),     # red
    ("nx", (-1, 0, 0), [0, 4, 6, 2], (0.1, 0.9, 0.9, 1)),    # cyan
    ("py", (0, 1, 0), [2, 6, 7, 3], (0.1, 0.9, 0.1, 1)),     # green
    ("ny", (0, -1, 0), [0, 1, 5, 4], (0.9, 0.1, 0.9, 1)),    # magenta
    ("pz", (0, 0, 1), [4, 5, 7, 6], (0.1, 0.1, 0.9, 1)),     # blue
    ("nz", (0, 0, -1), [0, 2, 3, 1], (0.9, 0.9, 0.1, 1)),    # yellow
]
QUAD_UVS = [(0, 0), (1, 0), (1, 1), (0, 1)]


def check_winding(positions, polygon, outward):
    a, b, c = (positions[i] for i in polygon[:3])
    assert dot(cross(sub(b, a), sub(c, a)), outward) > 0, (polygon, outward)


def cube_multi_offset():
    half = 1.0
    positions = [tuple(half * c for c in p) for p in CUBE_POSITIONS]
    # The normals of the six faces and the four corners of texture space, listed in orders of their own.
    normals = [face[1] for face in reversed(CUBE_FACES)]
    uvs = [QUAD_UVS[3], QUAD_UVS[2], QUAD_UVS[0], QUAD_UVS[1]]
    uv_index = {uv: i for i, uv in enumerate(uvs)}
    prims, all_tris = [], []
    for f, (name, normal, quad, _) in enumerate(CUBE_FACES):
        check_winding(positions, quad, normal)
        n = normals.index(normal)
        corners = [(quad[k], n, uv_index[QUAD_UVS[k]]) for k in range(4)]
        tris = fan(corners)
        all_tris += [tuple(c[0] for c in t) for t in tris]
        prims.append(primitive("triangles", name, [("VERTEX", "Box-mesh-vertices", 0, None),
                                                   ("NORMAL", "Box-mesh-normals", 1, None),
                                                   ("TEXCOORD", "Box-mesh-map1", 2, 1)], tris))
    geom = mesh_geometry("Box-mesh", [("Box-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                      ("Box-mesh-normals", flat(normals), ["X", "Y", "Z"]),
                                      ("Box-mesh-map1", flat((u, v, 0) for u, v in uvs), ["S", "T", "P"])],
                         [("POSITION", "Box-mesh-positions")], prims)
    effects, materials = materials_and_effects([(f[0], f[3]) for f in CUBE_FACES])
    scene = visual_scene("Scene", [geometry_node("Box", "Box-mesh", [f[0] for f in CUBE_FACES])])
    write("cube_multi_offset.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                            "Scene", "A cube whose triangles read positions, normals and texture "
                                            "coordinates through three offsets"))
    summarise("cube_multi_offset.dae", [(IDENTITY, positions, all_tris)])


def uv_box_geometry(geom_id, positions, uvs):
    """A box of triangles with material "grey" in two offsets without normals: VERTEX 0 and TEXCOORD 1, each face's
    four corners taking the four texture coordinates in turn. Returns the geometry and its (position, uv) corner
    triangles."""
    tris = []
    for _, normal, quad, _ in CUBE_FACES:
        check_winding(positions, quad, normal)
        tris += fan([(quad[k], k) for k in range(4)])
    prim = primitive("triangles", "grey", [("VERTEX", geom_id + "-vertices", 0, None),
                                           ("TEXCOORD", geom_id + "-map-0", 1, 0)], tris)
    geom = mesh_geometry(geom_id, [(geom_id + "-positions", flat(positions), ["X", "Y", "Z"]),
                                   (geom_id + "-map-0", flat(uvs), ["S", "T"])],
                         [("POSITION", geom_id + "-positions")], [prim])
    return geom, tris


def cube_no_normals():
    positions = [(0.5 * x, 1.0 * y, 1.5 * z) for x, y, z in CUBE_POSITIONS]
    geom, tris = uv_box_geometry("Cube-mesh", positions, QUAD_UVS)
    effects, materials = materials_and_effects([("grey", (0.1, 0.1, 0.1, 1))])
    transform = translate(3, 0, 1) + rotate((0, 0, 1), 30)
    scene = visual_scene("Scene", [geometry_node("Cube", "Cube-mesh", ["grey"], transform)])
    write("cube_no_normals.dae", document("Z_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                          "Scene", "A Z-up box of two offsets without any normal source"))
    world = mat_mul(Z_UP_TURN, mat_mul(mat_translate(3, 0, 1), mat_rotate((0, 0, 1), 30)))
    summarise("cube_no_normals.dae", [(world, positions, [tuple(c[0] for c in t) for t in tris])])


class POLYMESH:
    """Positions, normals and texture coordinates with polygons whose corners index each list separately."""

    def __init__(self):
        self.positions, self.normals, self.uvs, self.polygons = [], [], [], []

    def add(self, position, normal, uv):
        self.positions.append(position)
        self.normals.append(normalise(normal))
        self.uvs.append(uv)
        return len(self.positions) - 1

    def ellipsoid(self, centre, radii, rings, sides, material):
        """Latitude-longitude ellipsoid about the z axis: quads between rings, triangles at the poles."""
        first = len(self.positions)

        def point(ring, side):
            theta = math.pi * ring / rings
            phi = 2 * math.pi * side / sides
            unit = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
            p = tuple(c + r * u for c, r, u in zip(centre, radii, unit))
            n = tuple(u / r for u, r in zip(unit, radii))
            return self.add(p, n, (side / sides, 1 - ring / rings))

        top = point(0, 0)
        grid = [[point(ring, side) for side in range(sides + 1)] for ring in range(1, rings)]
        bottom = point(rings, 0)
        polygons = []
        for side in range(sides):
            polygons.append([top, grid[0][side], grid[0][side + 1]])
            for ring in range(rings - 2):
                polygons.append([grid[ring][side], grid[ring + 1][side], grid[ring + 1][side + 1],
                                 grid[ring][side + 1]])
            polygons.append([grid[-1][side], bottom, grid[-1][side + 1]])
        for polygon in polygons:
            check_winding(self.positions, polygon, sub(self.positions[polygon[1]], centre))
        self.polygons += [(material, p) for p in polygons]
        return first

    def cone(self, base_centre, axis, radius, length, sides, material):
        """A cone from a base polygon of `sides` corners (one polygon) to its tip."""
        axis = normalise(axis)
        helper = (0, 0, 1) if abs(axis[2]) < 0.9 else (1, 0, 0)
        u = normalise(cross(axis, helper))
        v = cross(axis, u)
        tip_position = tuple(b + length * a for b, a in zip(base_centre, axis))
        ring = []
        for side in range(sides):
            phi = 2 * math.pi * side / sides
            d = tuple(math.cos(phi) * x + math.sin(phi) * y for x, y in zip(u, v))
            p = tuple(b + radius * c for b, c in zip(base_centre, d))
            ring.append(self.add(p, tuple(c + (radius / length) * a for c, a in zip(d, axis)),
                                 (side / sides, 0)))
        tip = self.add(tip_position, axis, (0.5, 1))
        polygons = [[ring[side], ring[(side + 1) % sides], tip] for side in range(sides)]
        base = list(reversed(ring))
        check_winding(self.positions, base, tuple(-a for a in axis))
        for polygon in polygons:
            check_winding(self.positions, polygon, sub(self.positions[polygon[0]], base_centre))
        self.polygons += [(material, p) for p in polygons + [base]]

    def layout(self):
        """The three streams as written: positions in order, normals reversed, texture coordinates rotated by a
        third, so that each corner's three indices differ."""
        count = len(self.positions)
        shift = count // 3
        normals = list(reversed(self.normals))
        uvs = self.uvs[shift:] + self.uvs[:shift]
        corners = lambda polygon: [(i, count - 1 - i, (i - shift) % count) for i in polygon]  # noqa: E731
        return normals, uvs, corners


def duck_polylist():
    duck = POLYMESH()
    duck.ellipsoid((0, 0, 0), (1.2, 0.8, 0.7), 8, 16, "body")
    duck.ellipsoid((-1.15, 0, 0.35), (0.35, 0.3, 0.3), 4, 8, "body")      # tail
    duck.ellipsoid((0.9, 0, 1.0), (0.5, 0.45, 0.45), 6, 12, "body")       # head
    duck.cone((1.3, 0, 0.95), (1, 0, -0.15), 0.2, 0.5, 8, "beak")
    normals, uvs, corners = duck.layout()
    prims = []
    for material in ("body", "beak"):
        polygons = [corners(p) for m, p in duck.polygons if m == material]
        prims.append(primitive("polylist", material, [("VERTEX", "Duck-mesh-vertices", 0, None),
                                                      ("NORMAL", "Duck-mesh-normals", 1, None),
                                                      ("TEXCOORD", "Duck-mesh-map-0", 2, 0)], polygons))
    geom = mesh_geometry("Duck-mesh", [("Duck-mesh-positions", flat(duck.positions), ["X", "Y", "Z"]),
                                       ("Duck-mesh-normals", flat(normals), ["X", "Y", "Z"]),
                                       ("Duck-mesh-map-0", flat(uvs), ["S", "T"])],
                         [("POSITION", "Duck-mesh-positions")], prims)
    effects, materials = materials_and_effects([("body", (0.95, 0.8, 0.1, 1)), ("beak", (0.95, 0.35, 0.0, 1))])
    scene = visual_scene("Scene", [geometry_node("Duck", "Duck-mesh", ["body", "beak"])])
    write("duck_polylist.dae", document("Z_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                        "Scene", "A duck-like mesh of polylists, Z up, sources named -map-0"))
    tris = [t for _, p in duck.polygons for t in fan(p)]
    summarise("duck_polylist.dae", [(Z_UP_TURN, duck.positions, tris)])


def concave_polygons():
    outlines = [
        [(0, 0), (2, 0), (2, 0.6), (0.6, 0.6), (0.6, 2), (0, 2)],                       # L
        [(0, 0), (1.8, 0), (1.8, 2), (1.2, 2), (1.2, 0.6), (0.6, 0.6), (0.6, 2), (0, 2)],  # U
        [(math.cos(math.radians(90 + 36 * k)) * (1.0 if k % 2 == 0 else 0.4),
          math.sin(math.radians(90 + 36 * k)) * (1.0 if k % 2 == 0 else 0.4)) for k in range(10)],  # star
    ]
    offsets = [(-3.5, -1), (-0.9, -1), (2.5, 0)]
    positions, polygons = [], []
    for outline, (ox, oy) in zip(outlines, offsets):
        polygon = []
        for x, y in outline:
            positions.append((x + ox, y + oy, 0.0))
            polygon.append(len(positions) - 1)
        polygons.append(polygon)
    # Every corner shares the one normal, +z.
    prim = primitive("polygons", "plate", [("VERTEX", "Shapes-mesh-vertices", 0, None),
                                           ("NORMAL", "Shapes-mesh-normals", 1, None)],
                     [[(i, 0) for i in p] for p in polygons])
    geom = mesh_geometry("Shapes-mesh", [("Shapes-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                         ("Shapes-mesh-normals", [0, 0, 1], ["X", "Y", "Z"])],
                         [("POSITION", "Shapes-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("plate", (0.2, 0.6, 0.9, 1))])
    scene = visual_scene("Scene", [geometry_node("Shapes", "Shapes-mesh", ["plate"])])
    write("concave_polygons.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                           "Scene", "Concave outlines (L, U, star) in one polygons element"))
    # Triangle count of any triangulation; the area is that of the outlines (shoelace).
    count = sum(len(p) - 2 for p in polygons)
    area = 0.0
    for outline in outlines:
        area += 0.5 * sum(outline[i][0] * outline[(i + 1) % len(outline)][1] -
                          outline[(i + 1) % len(outline)][0] * outline[i][1] for i in range(len(outline)))
    xs, ys = [p[0] for p in positions], [p[1] for p in positions]
    SUMMARY.append("%-24s %5d triangles  box (%.4g %.4g 0) .. (%.4g %.4g 0)  area %.6f" % (
        "concave_polygons.dae", count, min(xs), min(ys), max(xs), max(ys), area))


def tristrips():
    positions, normals, strips = [], [], []
    sides, radius, height = 12, 1.0, 1.5
    # A band around a cylinder: bottom and top ring alternate; the first triangle (b0, t0, b1) faces outward
    # (counter-clockwise seen from outside), and strips alternate their winding.
    strip = []
    for side in range(sides + 1):
        phi = 2 * math.pi * (side % sides) / sides
        n = (math.cos(phi), 0.0, math.sin(phi))
        for y in (0.0, height):
            positions.append((radius * n[0], y, radius * n[2]))
            normals.append(n)
            strip.append(len(positions) - 1)
    a, b, c = (positions[i] for i in strip[:3])
    assert dot(cross(sub(b, a), sub(c, a)), normals[strip[0]]) > 0
    strips.append(strip)
    # A flat ribbon facing +y, beside the band.
    strip = []
    for k in range(7):
        for z in (0.0, 1.0):
            positions.append((2.0 + 0.5 * k, 0.0, z - 0.5))
            normals.append((0.0, 1.0, 0.0))
            strip.append(len(positions) - 1)
    a, b, c = (positions[i] for i in strip[:3])
    assert dot(cross(sub(b, a), sub(c, a)), (0, 1, 0)) > 0
    strips.append(strip)
    prim = primitive("tristrips", "band", [("VERTEX", "Strips-mesh-vertices", 0, None),
                                           ("NORMAL", "Strips-mesh-normals", 0, None)],
                     [[(i,) for i in s] for s in strips])
    geom = mesh_geometry("Strips-mesh", [("Strips-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                         ("Strips-mesh-normals", flat(normals), ["X", "Y", "Z"])],
                         [("POSITION", "Strips-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("band", (0.6, 0.3, 0.8, 1))])
    scene = visual_scene("Scene", [geometry_node("Strips", "Strips-mesh", ["band"], translate(0, 0.5, 0))])
    write("tristrips.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                    "Scene", "A cylinder band and a ribbon as triangle strips"))
    tris = [(s[i], s[i + 1], s[i + 2]) for s in strips for i in range(len(s) - 2)]
    summarise("tristrips.dae", [(mat_translate(0, 0.5, 0), positions, tris)])


def trifans():
    positions, normals, fans = [], [], []
    sides = 10
    # A disc in the plane y = 0 facing +y: the centre, then the rim counter-clockwise seen from above.
    fan_indices = []
    positions.append((0.0, 0.0, 0.0))
    normals.append((0.0, 1.0, 0.0))
    fan_indices.append(0)
    for side in range(sides + 1):
        phi = 2 * math.pi * side / sides
        positions.append((1.2 * math.cos(phi), 0.0, -1.2 * math.sin(phi)))
        normals.append((0.0, 1.0, 0.0))
        fan_indices.append(len(positions) - 1)
    fans.append(fan_indices)
    # A cone standing on the disc's right: tip first, then the base rim.
    fan_indices = []
    positions.append((3.0, 2.0, 0.0))
    normals.append((0.0, 1.0, 0.0))
    fan_indices.append(len(positions) - 1)
    for side in range(sides + 1):
        phi = 2 * math.pi * side / sides
        n = (math.cos(phi), 0.5, -math.sin(phi))
        positions.append((3.0 + 0.8 * math.cos(phi), 0.0, -0.8 * math.sin(phi)))
        normals.append(normalise(n))
        fan_indices.append(len(positions) - 1)
    fans.append(fan_indices)
    for f, outward in zip(fans, [(0, 1, 0), None]):
        a, b, c = (positions[i] for i in f[:3])
        if outward is None:
            outward = sub(b, (3.0, 0.0, 0.0))
        assert dot(cross(sub(b, a), sub(c, a)), outward) > 0
    prim = primitive("trifans", "fan", [("VERTEX", "Fans-mesh-vertices", 0, None),
                                        ("NORMAL", "Fans-mesh-normals", 0, None)], [[(i,) for i in f] for f in fans])
    geom = mesh_geometry("Fans-mesh", [("Fans-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                       ("Fans-mesh-normals", flat(normals), ["X", "Y", "Z"])],
                         [("POSITION", "Fans-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("fan", (0.9, 0.5, 0.2, 1))])
    scene = visual_scene("Scene", [geometry_node("Fans", "Fans-mesh", ["fan"])])
    write("trifans.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                  "Scene", "A disc and a cone as triangle fans"))
    tris = [(f[0], f[i], f[i + 1]) for f in fans for i in range(1, len(f) - 1)]
    summarise("trifans.dae", [(IDENTITY, positions, tris)])


def decimal_comma():
    """A box whose float arrays and translate are written with decimal commas, as exporters running under a locale
    that uses one write them: "0,5 1,25" is two numbers, and every number of the arrays has a fraction."""
    positions = [(0.5 * x, 1.25 * y, 1.5 * z) for x, y, z in CUBE_POSITIONS]
    uvs = [(0.25, 0.25), (0.75, 0.25), (0.75, 0.75), (0.25, 0.75)]
    geom, tris = uv_box_geometry("Comma-mesh", positions, uvs)
    geom = re.sub(r"(-?\d+)\.(\d+)", r"\1,\2", geom)
    transform = translate(2.5, 0.75, -1.25).replace("2.5 0.75 -1.25", "2,5 0,75 -1,25")
    assert "2,5" in transform
    effects, materials = materials_and_effects([("grey", (0.1, 0.1, 0.1, 1))])
    scene = visual_scene("Scene", [geometry_node("Comma", "Comma-mesh", ["grey"], transform)])
    write("decimal_comma.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                        "Scene", "A box whose numbers are written with decimal commas"))
    summarise("decimal_comma.dae", [(mat_translate(2.5, 0.75, -1.25), positions, [tuple(c[0] for c in t)
                                                                                  for t in tris])])


def standing_outline():
    """One concave outline (a C) standing in the plane x = 0.5 and facing -x by its winding, without normals: seen
    edge-on from the front or the back of the scene, and culled from +x."""
    outline_yz = [(0, 0), (0, 2), (2, 2), (2, 1.5), (0.5, 1.5), (0.5, 0.5), (2, 0.5), (2, 0)]
    positions = [(0.5, y, z) for y, z in outline_yz]
    newell_x = sum(a[1] * b[2] - a[2] * b[1] for a, b in zip(positions, positions[1:] + positions[:1]))
    assert newell_x < 0  # faces -x
    prim = primitive("polylist", "grey", [("VERTEX", "Outline-mesh-vertices", 0, None)],
                     [[(i,) for i in range(len(positions))]])
    geom = mesh_geometry("Outline-mesh", [("Outline-mesh-positions", flat(positions), ["X", "Y", "Z"])],
                         [("POSITION", "Outline-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("grey", (0.1, 0.1, 0.1, 1))])
    scene = visual_scene("Scene", [geometry_node("Outline", "Outline-mesh", ["grey"])])
    write("standing_outline.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                           "Scene", "A concave outline standing in a plane of constant x"))
    # The C as three quads: its top bar, its back and its bottom bar.
    tris = [(1, 2, 3), (1, 3, 4), (0, 1, 4), (0, 4, 5), (0, 5, 6), (0, 6, 7)]
    summarise("standing_outline.dae", [(IDENTITY, positions, tris)])


def rotated_nodes():
    """A box away from its origin placed twice by rotate elements in COLLADA's right-handed sense: 90 degrees about
    z, and 30 degrees about x after a translate. Read in the opposite sense, both copies land elsewhere."""
    positions = [(1.0 + x, 0.25 + 0.25 * y, 0.5 + 0.5 * z) for x, y, z in CUBE_POSITIONS]
    tris = []
    for _, normal, quad, _ in CUBE_FACES:
        check_winding(positions, quad, normal)
        tris += fan([(quad[k],) for k in range(4)])
    prim = primitive("triangles", "grey", [("VERTEX", "Slab-mesh-vertices", 0, None)], tris)
    geom = mesh_geometry("Slab-mesh", [("Slab-mesh-positions", flat(positions), ["X", "Y", "Z"])],
                         [("POSITION", "Slab-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("grey", (0.1, 0.1, 0.1, 1))])
    scene = visual_scene("Scene", [geometry_node("Turned", "Slab-mesh", ["grey"], rotate((0, 0, 1), 90)),
                                   geometry_node("Tilted", "Slab-mesh", ["grey"],
                                                 translate(0, 3, 0) + rotate((1, 0, 0), 30))])
    write("rotated_nodes.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                        "Scene", "A box placed by rotate elements about z and about x"))
    placed_tris = [tuple(c[0] for c in t) for t in tris]
    summarise("rotated_nodes.dae", [(mat_rotate((0, 0, 1), 90), positions, placed_tris),
                                    (mat_mul(mat_translate(0, 3, 0), mat_rotate((1, 0, 0), 30)), positions,
                                     placed_tris)])


def faceted_box(positions):
    """The normals (one per face) and multi-offset triangles (VERTEX 0, NORMAL 1) of a box whose corners are
    positions, listed as CUBE_POSITIONS lists them."""
    normals = [face[1] for face in CUBE_FACES]
    tris = []
    for f, (_, normal, quad, _) in enumerate(CUBE_FACES):
        check_winding(positions, quad, normal)
        tris += fan([(i, f) for i in quad])
    return normals, tris


def post_shape():
    """A square post 0.4 wide and 2 high standing on y = 0, as multi-offset triangles (VERTEX 0, NORMAL 1)."""
    positions = [(0.2 * x, 1.0 + y, 0.2 * z) for x, y, z in CUBE_POSITIONS]
    normals, tris = faceted_box(positions)
    return positions, normals, tris


def instance_nodes():
    positions, normals, tris = post_shape()
    prim = primitive("triangles", "wood", [("VERTEX", "Post-mesh-vertices", 0, None),
                                           ("NORMAL", "Post-mesh-normals", 1, None)], tris)
    geom = mesh_geometry("Post-mesh", [("Post-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                       ("Post-mesh-normals", flat(normals), ["X", "Y", "Z"])],
                         [("POSITION", "Post-mesh-positions")], [prim])
    decoy_positions, decoy_normals, decoy_tris = post_shape()
    decoy_prim = primitive("triangles", "wood", [("VERTEX", "Decoy-mesh-vertices", 0, None),
                                                 ("NORMAL", "Decoy-mesh-normals", 1, None)], decoy_tris)
    decoy = mesh_geometry("Decoy-mesh", [("Decoy-mesh-positions", flat(decoy_positions), ["X", "Y", "Z"]),
                                         ("Decoy-mesh-normals", flat(decoy_normals), ["X", "Y", "Z"])],
                          [("POSITION", "Decoy-mesh-positions")], [decoy_prim])
    effects, materials = materials_and_effects([("wood", (0.5, 0.3, 0.1, 1))])
    library_nodes = ('  <library_nodes>\n'
                     '    <node id="Post" name="Post">\n'
                     '      <instance_geometry url="#Post-mesh">\n%s      </instance_geometry>\n'
                     '    </node>\n'
                     '    <node id="Pair" name="Pair">\n'
                     '      <node id="PairLeft" name="PairLeft">\n%s'
                     '        <instance_node url="#Post"/>\n'
                     '      </node>\n'
                     '      <node id="PairRight" name="PairRight">\n%s'
                     '        <instance_node url="#Post"/>\n'
                     '      </node>\n'
                     '    </node>\n'
                     '  </library_nodes>\n') % (bind_material([("wood", "wood-material")], "        "),
                                                translate(-0.5, 0, 0, "        "), translate(0.5, 0, 0, "        "))
    # The first visual scene is not the one the document's scene names: a decoy far away.
    decoy_scene = visual_scene("Unused", [geometry_node("Decoy", "Decoy-mesh", ["wood"], translate(50, 50, 50))])
    nodes = ['      <node id="Gate" name="Gate">\n%s        <instance_node url="#Pair"/>\n      </node>\n'
             % translate(-2, 0, 0),
             '      <node id="Tall" name="Tall">\n%s        <instance_node url="#Post"/>\n      </node>\n'
             % matrix([[1, 0, 0, 2], [0, 1.5, 0, 0], [0, 0, 1, 1], [0, 0, 0, 1]])]
    scene = visual_scene("Scene", nodes)
    write("instance_nodes.dae", document("Y_UP", [effects, materials, library_nodes, geometries(geom, decoy),
                                                  visual_scenes(decoy_scene, scene)], "Scene",
                                         "Nodes placed through instance_node; the scene names the second visual "
                                         "scene"))
    just = [tuple(c[0] for c in t) for t in tris]
    summarise("instance_nodes.dae", [
        (mat_mul(mat_translate(-2, 0, 0), mat_translate(-0.5, 0, 0)), positions, just),
        (mat_mul(mat_translate(-2, 0, 0), mat_translate(0.5, 0, 0)), positions, just),
        ([[1, 0, 0, 2], [0, 1.5, 0, 0], [0, 0, 1, 1], [0, 0, 0, 1]], positions, just)])


def stone_slab(positions):
    """The slab of the X-up documents: the geometry "Slab-mesh" of a box whose corners are positions, in the
    material "stone"; also its effects, materials and triangles."""
    normals, tris = faceted_box(positions)
    prim = primitive("triangles", "stone", [("VERTEX", "Slab-mesh-vertices", 0, None),
                                            ("NORMAL", "Slab-mesh-normals", 1, None)], tris)
    geom = mesh_geometry("Slab-mesh", [("Slab-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                       ("Slab-mesh-normals", flat(normals), ["X", "Y", "Z"])],
                         [("POSITION", "Slab-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("stone", (0.5, 0.5, 0.55, 1))])
    return geom, effects, materials, tris


def x_up():
    # A lopsided box: 3 long along the document's up axis (x), 1 along y, 0.5 along z.
    positions = [(1.5 * x, 0.5 * y, 0.25 * z) for x, y, z in CUBE_POSITIONS]
    geom, effects, materials, tris = stone_slab(positions)
    scene = visual_scene("Scene", [geometry_node("Slab", "Slab-mesh", ["stone"], translate(2, 1, 0.5))])
    write("x_up.dae", document("X_UP", [effects, materials, geometries(geom), visual_scenes(scene)], "Scene",
                               "An X-up document: a slab standing along x, away from the origin"))
    summarise("x_up.dae", [(mat_mul(X_UP_TURN, mat_translate(2, 1, 0.5)), positions,
                            [tuple(c[0] for c in t) for t in tris])])


def two_uv_sets():
    cells = 3
    positions, uv0, uv1, tris = [], [], [], []
    for j in range(cells + 1):
        for i in range(cells + 1):
            positions.append((i - cells / 2, 0.0, cells / 2 - j))
            uv0.append((i / cells, j / cells))
    # Set 1 is a lightmap-like layout: each cell its own inset square.
    for j in range(cells):
        for i in range(cells):
            for u, v in QUAD_UVS:
                uv1.append(((i + 0.1 + 0.8 * u) / cells, (j + 0.1 + 0.8 * v) / cells))
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i
            quad = [a, a + 1, a + cells + 2, a + cells + 1]
            check_winding(positions, quad, (0, 1, 0))
            base = 4 * (j * cells + i)
            corners = [(quad[k], 0, quad[k], base + k) for k in range(4)]
            tris += fan(corners)
    prim = primitive("triangles", "tiles", [("VERTEX", "Plane-mesh-vertices", 0, None),
                                            ("NORMAL", "Plane-mesh-normals", 1, None),
                                            ("TEXCOORD", "Plane-mesh-map-0", 2, 0),
                                            ("TEXCOORD", "Plane-mesh-map-1", 3, 1)], tris)
    geom = mesh_geometry("Plane-mesh", [("Plane-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                        ("Plane-mesh-normals", [0, 1, 0], ["X", "Y", "Z"]),
                                        ("Plane-mesh-map-0", flat(uv0), ["S", "T"]),
                                        ("Plane-mesh-map-1", flat(uv1), ["S", "T"])],
                         [("POSITION", "Plane-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("tiles", (0.3, 0.6, 0.3, 1))])
    scene = visual_scene("Scene", [geometry_node("Plane", "Plane-mesh", ["tiles"], translate(0, 0.25, 0))])
    write("two_uv_sets.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)], "Scene",
                                      "A plane with two texture coordinate sets under their own offsets"))
    summarise("two_uv_sets.dae", [(mat_translate(0, 0.25, 0), positions, [tuple(c[0] for c in t) for t in tris])])


def look_at_rows(eye, target, up_hint):
    """A node matrix (rows) placing its origin at eye with its -z axis towards target, as exporters aim lights."""
    back = normalise(sub(eye, target))
    side = normalise(cross(up_hint, back))
    up = cross(back, side)
    return [[side[r], up[r], back[r], eye[r]] for r in range(3)] + [[0, 0, 0, 1]]


def x_up_lights():
    # The slab of x_up.dae, placed by translate then rotate about the document's y, so that the turn of the
    # rotation and of the up axis both show away from the origin.
    positions = [(1.0 + 0.75 * x, 0.5 * y, 0.25 * z) for x, y, z in CUBE_POSITIONS]
    geom, effects, materials, tris = stone_slab(positions)
    library_lights = ('  <library_lights>\n'
                      '    <light id="Lamp-light" name="Lamp">\n'
                      '      <technique_common><spot><color>1 0.8 0.6</color><falloff_angle>50</falloff_angle>'
                      '</spot></technique_common>\n'
                      '    </light>\n'
                      '    <light id="Beam-light" name="Beam">\n'
                      '      <technique_common><spot><color>0.4 0.7 1</color><falloff_angle>40</falloff_angle>'
                      '</spot></technique_common>\n'
                      '      <extra><technique profile="MAX3D"><max_light><multiplier>1.5</multiplier>'
                      '<hotspot_beam>30</hotspot_beam><falloff>40</falloff></max_light></technique></extra>\n'
                      '    </light>\n'
                      '    <light id="Sun-light" name="Sun">\n'
                      '      <technique_common><directional><color>0.9 0.9 0.8</color></directional>'
                      '</technique_common>\n'
                      '    </light>\n'
                      '  </library_lights>\n')
    beam_eye, beam_target = (4, 2, 0), (0, 3, 1)
    nodes = [geometry_node("Slab", "Slab-mesh", ["stone"], translate(0, 3, 0) + rotate((0, 1, 0), 90)),
             '      <node id="Lamp" name="Lamp">\n%s%s        <instance_light url="#Lamp-light"/>\n      </node>\n'
             % (translate(2, -1, 1), rotate((0, 1, 0), 60)),
             '      <node id="Beam" name="Beam">\n%s        <instance_light url="#Beam-light"/>\n      </node>\n'
             % matrix(look_at_rows(beam_eye, beam_target, (1, 0, 0))),
             '      <node id="Beam.Target" name="Beam.Target">\n%s      </node>\n' % translate(*beam_target),
             '      <node id="Sun" name="Sun">\n%s        <instance_light url="#Sun-light"/>\n      </node>\n'
             % rotate((1, 0, 0), 90)]
    write("x_up_lights.dae", document("X_UP", [effects, materials, library_lights, geometries(geom),
                                               visual_scenes(visual_scene("Scene", nodes))], "Scene",
                                      "An X-up document of a slab and lights placed by translate then rotate"))
    summarise("x_up_lights.dae", [(mat_mul(X_UP_TURN, mat_mul(mat_translate(0, 3, 0), mat_rotate((0, 1, 0), 90))),
                                   positions, [tuple(c[0] for c in t) for t in tris])])


def double_sided():
    positions = [(-1, -0.5, 0), (1, -0.5, 0), (1, 0.5, 0), (-1, 0.5, 0)]
    quad = [0, 1, 2, 3]
    check_winding(positions, quad, (0, 0, 1))
    sides = [("front", (0, 0, 1), quad, QUAD_UVS), ("back", (0, 0, -1), list(reversed(quad)),
                                                    [(0.25 + 0.5 * u, 0.25 + 0.5 * v) for u, v in QUAD_UVS])]
    sources, prims = [("Card-mesh-positions", flat(positions), ["X", "Y", "Z"])], []
    for name, normal, corners, uvs in sides:
        sources += [("Card-mesh-normals-" + name, list(normal), ["X", "Y", "Z"]),
                    ("Card-mesh-map-" + name, flat(uvs), ["S", "T"])]
        # The same index tuples on both sides: corner k of the quad takes normal 0 and texture coordinate k.
        prims.append(primitive("triangles", name, [("VERTEX", "Card-mesh-vertices", 0, None),
                                                   ("NORMAL", "Card-mesh-normals-" + name, 1, None),
                                                   ("TEXCOORD", "Card-mesh-map-" + name, 2, 0)],
                               fan([(i, 0, i) for i in corners])))
    geom = mesh_geometry("Card-mesh", sources, [("POSITION", "Card-mesh-positions")], prims)
    effects, materials = materials_and_effects([("front", (0.9, 0.2, 0.2, 1)), ("back", (0.2, 0.2, 0.9, 1))])
    scene = visual_scene("Scene", [geometry_node("Card", "Card-mesh", ["front", "back"], translate(0, 1, 0))])
    write("double_sided.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)], "Scene",
                                       "A card whose two sides read sources of their own through the same offsets"))
    summarise("double_sided.dae", [(mat_translate(0, 1, 0), positions, fan(quad) + fan(list(reversed(quad))))])


def one_offset_sheet():
    cols, rows = 3, 2
    positions, normals, uvs, tris = [], [], [], []
    for j in range(rows + 1):
        for i in range(cols + 1):
            positions.append((i - cols / 2, 0.1 * i * j, j - rows / 2))
            normals.append(normalise((-0.1 * j, 1, -0.1 * i)))
            uvs.append((i / cols, 0.2 + 0.3 * j))
    for j in range(rows):
        for i in range(cols):
            a = j * (cols + 1) + i
            tris += [(a, a + cols + 1, a + 1), (a + 1, a + cols + 1, a + cols + 2)]
    prim = primitive("triangles", "paper", [("VERTEX", "Sheet-mesh-vertices", 0, None),
                                            ("NORMAL", "Sheet-mesh-nrm", 0, None),
                                            ("TEXCOORD", "Sheet-mesh-st", 0, 0)], [[(i,) for i in t] for t in tris])
    geom = mesh_geometry("Sheet-mesh", [("Sheet-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                        ("Sheet-mesh-nrm", flat(normals), ["X", "Y", "Z"]),
                                        ("Sheet-mesh-st", flat(uvs), ["S", "T"])],
                         [("POSITION", "Sheet-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("paper", (0.9, 0.9, 0.85, 1))])
    scene = visual_scene("Scene", [geometry_node("Sheet", "Sheet-mesh", ["paper"])])
    write("one_offset_sheet.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                           "Scene", "A sheet of one index per corner whose source ids name no field"))
    summarise("one_offset_sheet.dae", [(IDENTITY, positions, tris)])


def matrix_source(source_id, values):
    """A source of 4 x 4 matrices (row by row), one float4x4 param per entry."""
    return ('%s<source id="%s">\n'
            '%s  <float_array id="%s-array" count="%d">%s</float_array>\n'
            '%s  <technique_common><accessor source="#%s-array" count="%d" stride="16">'
            '<param name="TRANSFORM" type="float4x4"/></accessor></technique_common>\n'
            '%s</source>\n') % (INDENT, source_id, INDENT, source_id, len(values), numbers(values, 16), INDENT,
                                source_id, len(values) // 16, INDENT)


TUBE_SHIFT = (0.0, 0.3, 1.0)   # the tube's axis lies off the document's x axis, so that the Z-up turn shows


def skinned_polylist():
    rings, sides, length, radius = 9, 8, 4.0, 0.4
    positions, normals, polygons, influences = [], [], [], []
    for r in range(rings):
        x = length * r / (rings - 1)
        for s in range(sides):
            phi = 2 * math.pi * s / sides
            n = (0.0, math.cos(phi), math.sin(phi))
            positions.append((x, TUBE_SHIFT[1] + radius * n[1], TUBE_SHIFT[2] + radius * n[2]))
            normals.append(n)
            w1 = min(max((x - 1.0) / 2.0, 0.0), 1.0)   # joint 1 takes over between x = 1 and x = 3
            influences.append([(0, 1 - w1), (1, w1)] if 0 < w1 < 1 else [(1 if w1 >= 1 else 0, 1.0)])
    for r in range(rings - 1):
        for s in range(sides):
            a, b = r * sides + s, r * sides + (s + 1) % sides
            quad = [a, b, b + sides, a + sides]
            check_winding(positions, quad, normals[a])
            polygons.append(quad)
    uvs = QUAD_UVS
    prim = primitive("polylist", "skin", [("VERTEX", "Tube-mesh-vertices", 0, None),
                                          ("NORMAL", "Tube-mesh-normals", 1, None),
                                          ("TEXCOORD", "Tube-mesh-map-0", 2, 0)],
                     [[(i, i, k) for k, i in enumerate(q)] for q in polygons])
    geom = mesh_geometry("Tube-mesh", [("Tube-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                       ("Tube-mesh-normals", flat(normals), ["X", "Y", "Z"]),
                                       ("Tube-mesh-map-0", flat(uvs), ["S", "T"])],
                         [("POSITION", "Tube-mesh-positions")], [prim])
    weights, v_list = [], []
    for vertex in influences:
        for joint, weight in vertex:
            if weight not in weights:
                weights.append(weight)
            v_list += [joint, weights.index(weight)]
    inverse_bind = flat(flat([[[1, 0, 0, -x], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]] for x in (0.0, 2.0)]))
    controller = ('  <library_controllers>\n'
                  '    <controller id="Armature_Tube-skin" name="Armature">\n'
                  '      <skin source="#Tube-mesh">\n'
                  '        <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>\n'
                  '        <source id="Armature_Tube-skin-joints">\n'
                  '          <Name_array id="Armature_Tube-skin-joints-array" count="2">Bone0 Bone1</Name_array>\n'
                  '          <technique_common><accessor source="#Armature_Tube-skin-joints-array" count="2" '
                  'stride="1"><param name="JOINT" type="name"/></accessor></technique_common>\n'
                  '        </source>\n'
                  '%s%s'
                  '        <joints>\n'
                  '          <input semantic="JOINT" source="#Armature_Tube-skin-joints"/>\n'
                  '          <input semantic="INV_BIND_MATRIX" source="#Armature_Tube-skin-bind_poses"/>\n'
                  '        </joints>\n'
                  '        <vertex_weights count="%d">\n'
                  '          <input semantic="JOINT" source="#Armature_Tube-skin-joints" offset="0"/>\n'
                  '          <input semantic="WEIGHT" source="#Armature_Tube-skin-weights" offset="1"/>\n'
                  '          <vcount>%s</vcount>\n'
                  '          <v>%s</v>\n'
                  '        </vertex_weights>\n'
                  '      </skin>\n'
                  '    </controller>\n'
                  '  </library_controllers>\n') % (
        matrix_source("Armature_Tube-skin-bind_poses", inverse_bind),
        float_source("Armature_Tube-skin-weights", weights, ["WEIGHT"], INDENT),
        len(influences), numbers([len(v) for v in influences]), numbers(v_list))
    effects, materials = materials_and_effects([("skin", (0.8, 0.6, 0.5, 1))])
    nodes = ('      <node id="Armature" name="Armature" type="NODE">\n'
             '        <node id="Bone0" name="Bone0" sid="Bone0" type="JOINT">\n'
             '          <matrix sid="transform">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>\n'
             '          <node id="Bone1" name="Bone1" sid="Bone1" type="JOINT">\n'
             '            <matrix sid="transform">1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1</matrix>\n'
             '          </node>\n'
             '        </node>\n'
             '      </node>\n'
             '      <node id="Tube" name="Tube" type="NODE">\n'
             '        <instance_controller url="#Armature_Tube-skin">\n'
             '          <skeleton>#Bone0</skeleton>\n%s'
             '        </instance_controller>\n'
             '      </node>\n') % bind_material([("skin", "skin-material")], "          ")
    write("skinned_polylist.dae", document("Z_UP", [effects, materials, geometries(geom), controller,
                                                    visual_scenes(visual_scene("Scene", [nodes]))], "Scene",
                                           "A tube of polylist quads bound to two joints, Z up"))
    summarise("skinned_polylist.dae", [(Z_UP_TURN, positions, [t for q in polygons for t in fan(q)])])


def lights():
    positions = [(-4, 0, -4), (4, 0, -4), (4, 0, 4), (-4, 0, 4)]
    prim = primitive("triangles", "floor", [("VERTEX", "Floor-mesh-vertices", 0, None),
                                            ("NORMAL", "Floor-mesh-normals", 1, None)],
                     [[(0, 0), (3, 0), (2, 0)], [(0, 0), (2, 0), (1, 0)]])
    check_winding(positions, [0, 3, 2], (0, 1, 0))
    geom = mesh_geometry("Floor-mesh", [("Floor-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                        ("Floor-mesh-normals", [0, 1, 0], ["X", "Y", "Z"])],
                         [("POSITION", "Floor-mesh-positions")], [prim])
    effects, materials = materials_and_effects([("floor", (0, 0, 0, 1))])
    library_lights = ('  <library_lights>\n'
                      '    <light id="Lamp-light" name="Lamp">\n'
                      '      <technique_common><point><color>1 0.6 0.3</color>'
                      '<constant_attenuation>1</constant_attenuation><linear_attenuation>0.1</linear_attenuation>'
                      '<quadratic_attenuation>0.02</quadratic_attenuation></point></technique_common>\n'
                      '    </light>\n'
                      '    <light id="Spot-light" name="Spot">\n'
                      '      <technique_common><spot><color>0.3 0.5 1</color>'
                      '<constant_attenuation>1</constant_attenuation><linear_attenuation>0</linear_attenuation>'
                      '<quadratic_attenuation>0.01</quadratic_attenuation><falloff_angle>40</falloff_angle>'
                      '<falloff_exponent>0.5</falloff_exponent></spot></technique_common>\n'
                      '    </light>\n'
                      '    <light id="Sun-light" name="Sun">\n'
                      '      <technique_common><directional><color>0.9 0.9 0.8</color></directional>'
                      '</technique_common>\n'
                      '    </light>\n'
                      '    <light id="Sky-light" name="Sky">\n'
                      '      <technique_common><ambient><color>0.1 0.1 0.15</color></ambient></technique_common>\n'
                      '    </light>\n'
                      '  </library_lights>\n')
    nodes = [geometry_node("Floor", "Floor-mesh", ["floor"]),
             '      <node id="Lamp" name="Lamp">\n%s        <instance_light url="#Lamp-light"/>\n      </node>\n'
             % translate(-2, 2, 1),
             # The spot looks along its local -z; turned -90 degrees about x it points straight down.
             '      <node id="Spot" name="Spot">\n%s%s        <instance_light url="#Spot-light"/>\n      </node>\n'
             % (translate(2, 3, 0), rotate((1, 0, 0), -90)),
             '      <node id="Sun" name="Sun">\n%s        <instance_light url="#Sun-light"/>\n      </node>\n'
             % rotate((1, 0, 0), -60),
             '      <node id="Sky" name="Sky">\n        <instance_light url="#Sky-light"/>\n      </node>\n']
    write("lights.dae", document("Y_UP", [effects, materials, library_lights, geometries(geom),
                                          visual_scenes(visual_scene("Scene", nodes))], "Scene",
                                 "Point, spot, directional and ambient lights with COLLADA's own fields only"))
    summarise("lights.dae", [(IDENTITY, positions, [(0, 3, 2), (0, 2, 1)])])


def checker_rows():
    """The 16 x 16 image of the textured documents, top row first: four cells, red top left, green top right, blue
    bottom left, white bottom right."""
    size, half = 16, 8
    colours = [(220, 30, 30), (30, 200, 40), (40, 60, 220), (240, 240, 240)]
    return [[colours[(0 if y < half else 2) + (0 if x < half else 1)] for x in range(size)] for y in range(size)]


def textured_plane():
    write_png_rgb(os.path.join(OUT_DIR, "textured_plane_checker.png"), checker_rows())
    positions = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)]
    normals = [(0, 0, 1)] * 4
    uvs = QUAD_UVS
    geom = geometry("Plane", "Plane", positions, normals, uvs, "UV0", [("checker", [(0, 1, 2), (0, 2, 3)])])
    effect = textured_effect("checker-effect", "checker-image")
    libraries = ['  <library_images>\n'
                 '    <image id="checker-image" name="checker"><init_from>textured_plane_checker.png</init_from>'
                 '</image>\n'
                 '  </library_images>\n',
                 "  <library_effects>\n" + effect + "  </library_effects>\n",
                 '  <library_materials>\n'
                 '    <material id="checker-material" name="checker"><instance_effect url="#checker-effect"/>'
                 '</material>\n'
                 '  </library_materials>\n',
                 geometries(geom),
                 visual_scenes(visual_scene("Scene", [geometry_node("Plane", "Plane", ["checker"])]))]
    write("textured_plane.dae", document("Y_UP", libraries, "Scene", "A square textured with an image named by its "
                                         "bare file name"))
    summarise("textured_plane.dae", [(IDENTITY, positions, [(0, 1, 2), (0, 2, 3)])])


def tga_run_length(stored):
    """Greedy run-length packets over the whole pixel stream (so they run across rows): repeats of one stored pixel
    become run packets, stretches of changing pixels raw packets, at most 128 pixels each."""
    data = bytearray()
    at = 0
    while at < len(stored):
        run = 1
        while at + run < len(stored) and run < 128 and stored[at + run] == stored[at]:
            run += 1
        if run > 1:
            data += bytes((0x80 | (run - 1),)) + stored[at]
            at += run
            continue
        raw = 1
        while at + raw < len(stored) and raw < 128 and stored[at + raw] != stored[at + raw - 1]:
            raw += 1
        data += bytes((raw - 1,)) + b"".join(stored[at:at + raw])
        at += raw
    return data


def write_tga_rgb(path, rows, top_origin, run_length):
    """24-bit true-colour TGA (type 2, or 10 run-length encoded) without colour map or image ID. rows: top row
    first, each a list of (r, g, b). The rows go into the file top row first when top_origin is set (descriptor
    bit 5), else bottom row first."""
    height = len(rows)
    width = len(rows[0])
    header = struct.pack("<BBBHHBHHhhBB", 0, 0, 10 if run_length else 2, 0, 0, 0, 0, 0, width, height, 24,
                         0x20 if top_origin else 0)
    stored = [bytes((b, g, r)) for row in (rows if top_origin else list(reversed(rows))) for r, g, b in row]
    data = tga_run_length(stored) if run_length else b"".join(stored)
    with open(path, "wb") as f:
        f.write(header)
        f.write(data)


def textured_tga():
    # The four cells of textured_plane_checker.png, and a one-pixel seam of raw pixels in the run-length file.
    rows = checker_rows()
    write_tga_rgb(os.path.join(OUT_DIR, "textured_tga_24bit.tga"), rows, top_origin=False, run_length=False)
    seamed = [[(c[0], c[1] - (x % 2), c[2]) if y == 0 else c for x, c in enumerate(row)]
              for y, row in enumerate(rows)]
    write_tga_rgb(os.path.join(OUT_DIR, "textured_tga_rle.tga"), seamed, top_origin=True, run_length=True)
    squares = [("Uncompressed", "uncompressed", "textured_tga_24bit.tga", -2.2),
               ("RunLength", "runlength", "textured_tga_rle.tga", 0.0),
               ("Missing", "missing", "textured_tga_missing.tga", 2.2)]
    images, effects, materials, geoms, nodes, placed = "", "", "", [], [], []
    for name, symbol, image, x in squares:
        positions = [(x - 1, -1, 0), (x + 1, -1, 0), (x + 1, 1, 0), (x - 1, 1, 0)]
        triangles = [(0, 1, 2), (0, 2, 3)]
        images += '    <image id="%s-image" name="%s"><init_from>%s</init_from></image>\n' % (symbol, symbol, image)
        effects += textured_effect(symbol + "-effect", symbol + "-image")
        materials += ('    <material id="%s-material" name="%s"><instance_effect url="#%s-effect"/></material>\n'
                      % (symbol, symbol, symbol))
        geoms.append(geometry(name, name, positions, [(0, 0, 1)] * 4, QUAD_UVS, "UV0", [(symbol, triangles)]))
        nodes.append(geometry_node(name, name, [symbol]))
        placed.append((IDENTITY, positions, triangles))
    libraries = ["  <library_images>\n" + images + "  </library_images>\n",
                 "  <library_effects>\n" + effects + "  </library_effects>\n",
                 "  <library_materials>\n" + materials + "  </library_materials>\n",
                 geometries(*geoms),
                 visual_scenes(visual_scene("Scene", nodes))]
    write("textured_tga.dae", document("Y_UP", libraries, "Scene", "Squares textured with TGA files as exporters "
                                       "write them: 24-bit, run-length encoded with the top row first, missing"))
    summarise("textured_tga.dae", placed)


# ---------------------------------------------------------------------------------------------------------------------
# Materials as exporters write them


def square_geometry(geom_id, centre, uv_sets, symbol):
    """A 2 x 2 square facing +z about centre, one triangles element with VERTEX, NORMAL and one TEXCOORD input per
    (set number, four corner coordinates) of uv_sets, each under its own offset. Returns the geometry text, the
    positions and the triangles."""
    x, y = centre
    positions = [(x - 1, y - 1, 0), (x + 1, y - 1, 0), (x + 1, y + 1, 0), (x - 1, y + 1, 0)]
    check_winding(positions, [0, 1, 2], (0, 0, 1))
    triangles = [(0, 1, 2), (0, 2, 3)]
    inputs = [("VERTEX", geom_id + "-vertices", 0, None), ("NORMAL", geom_id + "-normals", 1, None)]
    sources = [(geom_id + "-positions", flat(positions), ["X", "Y", "Z"]),
               (geom_id + "-normals", [0, 0, 1], ["X", "Y", "Z"])]
    for k, (set_number, uvs) in enumerate(uv_sets):
        inputs.append(("TEXCOORD", "%s-map-%d" % (geom_id, set_number), 2 + k, set_number))
        sources.append(("%s-map-%d" % (geom_id, set_number), flat(uvs), ["S", "T"]))
    corners = [[tuple([i, 0] + [i] * len(uv_sets)) for i in t] for t in triangles]
    geom = mesh_geometry(geom_id, sources, [("POSITION", geom_id + "-positions")],
                         [primitive("triangles", symbol, inputs, corners)])
    return geom, positions, triangles


def instance_node(name, geom_id, bindings, indent="      "):
    """A node instancing geom_id; bindings: (symbol, material id, [(semantic, input set)]) with their
    bind_vertex_input elements."""
    text = '%s<node id="%s" name="%s" type="NODE">\n%s  <instance_geometry url="#%s">\n' % (
        indent, name, name, indent, geom_id)
    text += "%s    <bind_material><technique_common>\n" % indent
    for symbol, material_id, inputs in bindings:
        text += '%s      <instance_material symbol="%s" target="#%s">' % (indent, symbol, material_id)
        text += "".join('<bind_vertex_input semantic="%s" input_semantic="TEXCOORD" input_set="%d"/>' % i
                        for i in inputs)
        text += "</instance_material>\n"
    return text + "%s    </technique_common></bind_material>\n%s  </instance_geometry>\n%s</node>\n" % (
        indent, indent, indent)


def shading_effect(effect_id, model, parameters, params="", extra=""):
    """A profile_COMMON effect: newparams, then the technique with one shading model holding parameters (element
    texts in order) and, after it, extra (an <extra> of the technique)."""
    return ('    <effect id="%s">\n'
            '      <profile_COMMON>\n%s'
            '        <technique sid="common">\n'
            '          <%s>\n%s'
            '          </%s>\n%s'
            '        </technique>\n'
            '      </profile_COMMON>\n'
            '    </effect>\n') % (effect_id, params, model,
                                  "".join("            %s\n" % p for p in parameters), model, extra)


def colour(name, rgba):
    return "<%s><color>%s</color></%s>" % (name, numbers(rgba), name)


def sampled_image(effect_id, image_id):
    """The surface and sampler2D newparams of image_id; returns (their text, the sampler's sid)."""
    surface, sampler = effect_id + "-surface", effect_id + "-sampler"
    return ('        <newparam sid="%s"><surface type="2D"><init_from>%s</init_from></surface></newparam>\n'
            '        <newparam sid="%s"><sampler2D><source>%s</source></sampler2D></newparam>\n'
            % (surface, image_id, sampler, surface)), sampler


def material_library(names):
    return "  <library_materials>\n%s  </library_materials>\n" % "".join(
        '    <material id="%s-material" name="%s"><instance_effect url="#%s-effect"/></material>\n' % (n, n, n)
        for n in names)


def image_library(images):
    return "  <library_images>\n%s  </library_images>\n" % "".join(
        '    <image id="%s"><init_from>%s</init_from></image>\n' % i for i in images)


# The squares of material_colours.dae: name, centre, shading model and its parameters.
MATERIAL_SQUARES = [
    ("lambert_blue", (-2.4, 1.2), "lambert", [colour("diffuse", (0.1, 0.2, 0.9, 1))]),
    ("phong_red", (0.0, 1.2), "phong", [colour("ambient", (0.45, 0.05, 0.05, 1)),
                                        colour("diffuse", (0.9, 0.1, 0.1, 1)),
                                        colour("specular", (1, 1, 1, 1)),
                                        "<shininess><float>20</float></shininess>"]),
    ("blinn_green", (2.4, 1.2), "blinn", [colour("emission", (0, 0, 0, 1)), colour("diffuse", (0.1, 0.8, 0.2, 1)),
                                          colour("specular", (0.5, 0.5, 0.5, 1)),
                                          "<shininess><float>0.25</float></shininess>"]),
    ("constant_yellow", (-2.4, -1.2), "constant", [colour("emission", (0.9, 0.8, 0.1, 1))]),
    ("see_through_a_one", (0.0, -1.2), "lambert", [colour("diffuse", (0.9, 0.9, 0.9, 1)),
                                                   '<transparent opaque="A_ONE"><color>0 0 0 0.5</color>'
                                                   '</transparent>',
                                                   "<transparency><float>1</float></transparency>"]),
    ("see_through_rgb_zero", (2.4, -1.2), "phong", [colour("diffuse", (0.9, 0.9, 0.9, 1)),
                                                    '<transparent opaque="RGB_ZERO"><color>0.5 0.5 0.5 1</color>'
                                                    '</transparent>',
                                                    "<transparency><float>0.6</float></transparency>"]),
]


def material_colours():
    effects, geoms, nodes, placed = "", [], [], []
    for name, centre, model, parameters in MATERIAL_SQUARES:
        effects += shading_effect(name + "-effect", model, parameters)
        geom, positions, triangles = square_geometry(name + "-mesh", centre, [], name)
        geoms.append(geom)
        nodes.append(instance_node(name, name + "-mesh", [(name, name + "-material", [])]))
        placed.append((IDENTITY, positions, triangles))
    libraries = ["  <library_effects>\n" + effects + "  </library_effects>\n",
                 material_library([m[0] for m in MATERIAL_SQUARES]), geometries(*geoms),
                 visual_scenes(visual_scene("Scene", nodes))]
    write("material_colours.dae", document("Y_UP", libraries, "Scene", "Squares of constant, lambert, phong and "
                                           "blinn materials with colours only, two of them see-through"))
    summarise("material_colours.dae", placed)


def normal_map_rows():
    """The bump image: the flat normal-map colour, half see-through, so that drawing it as the diffuse texture, or
    letting it make the material see-through, shows."""
    return [[(128, 128, 255, 128)] * 16 for _ in range(16)]


def diffuse_and_bump():
    write_tga_rgba(os.path.join(OUT_DIR, "diffuse_and_bump_normals.tga"), normal_map_rows())
    # The bump map's surface is declared first, and its sampler after the diffuse one.
    bump_params, bump_sampler = sampled_image("bump", "normals-image")
    diffuse_params, diffuse_sampler = sampled_image("diffuse", "checker-image")
    extra = ('          <extra><technique profile="FCOLLADA"><bump><texture texture="%s" texcoord="CHANNEL1"/>'
             '</bump></technique></extra>\n' % bump_sampler)
    effect = shading_effect("bumpy-effect", "phong",
                            ['<diffuse><texture texture="%s" texcoord="CHANNEL1"/></diffuse>' % diffuse_sampler,
                             colour("specular", (0, 0, 0, 1))],
                            bump_params + diffuse_params, extra)
    geom, positions, triangles = square_geometry("Square-mesh", (0, 0), [(0, QUAD_UVS)], "bumpy")
    libraries = [image_library([("normals-image", "diffuse_and_bump_normals.tga"),
                                ("checker-image", "textured_plane_checker.png")]),
                 "  <library_effects>\n" + effect + "  </library_effects>\n", material_library(["bumpy"]),
                 geometries(geom),
                 visual_scenes(visual_scene("Scene", [instance_node("Square", "Square-mesh",
                                                                    [("bumpy", "bumpy-material",
                                                                      [("CHANNEL1", 0)])])]))]
    write("diffuse_and_bump.dae", document("Y_UP", libraries, "Scene", "A square with a diffuse map and a bump map "
                                           "whose surface comes first"))
    summarise("diffuse_and_bump.dae", [(IDENTITY, positions, triangles)])


def texcoord_set1():
    # Set 0 puts every corner in the image's top left (red) cell; set 1 spans the whole image.
    red_cell = [(0.25, 0.75)] * 4
    uv_sets = [(0, red_cell), (1, QUAD_UVS)]
    params, sampler = sampled_image("checker", "checker-image")
    effect = shading_effect("checker-effect", "lambert",
                            ['<diffuse><texture texture="%s" texcoord="UVSET0"/></diffuse>' % sampler], params)
    geoms, nodes, placed = [], [], []
    # The same effect on two squares; the instances bind its texcoord to set 1 and to set 0.
    for name, x, input_set in (("SetOne", -1.2, 1), ("SetZero", 1.2, 0)):
        geom, positions, triangles = square_geometry(name + "-mesh", (x, 0), uv_sets, "checker")
        geoms.append(geom)
        nodes.append(instance_node(name, name + "-mesh", [("checker", "checker-material", [("UVSET0", input_set)])]))
        placed.append((IDENTITY, positions, triangles))
    libraries = [image_library([("checker-image", "textured_plane_checker.png")]),
                 "  <library_effects>\n" + effect + "  </library_effects>\n", material_library(["checker"]),
                 geometries(*geoms), visual_scenes(visual_scene("Scene", nodes))]
    write("texcoord_set1.dae", document("Y_UP", libraries, "Scene", "Two squares with two texture coordinate sets "
                                        "whose instances bind the texture to set 1 and to set 0"))
    summarise("texcoord_set1.dae", placed)


JPEG_FILE = "textured photo.jpg"


def jpeg_texture():
    write_jpeg_rgb(os.path.join(OUT_DIR, JPEG_FILE), checker_rows())
    # The same file named as a percent-encoded relative URI, and as a file URI through a directory that does not
    # exist, with backslashes.
    uris = [("Encoded", "textured%20photo.jpg"), ("Roundabout", "file://maps\\..\\textured%20photo.jpg")]
    images, effects, names, geoms, nodes, placed = [], "", [], [], [], []
    for (name, uri), x in zip(uris, (-1.2, 1.2)):
        symbol = name.lower()
        images.append((symbol + "-image", uri))
        params, sampler = sampled_image(symbol, symbol + "-image")
        effects += shading_effect(symbol + "-effect", "lambert",
                                  ['<diffuse><texture texture="%s" texcoord="UVSET0"/></diffuse>' % sampler], params)
        names.append(symbol)
        geom, positions, triangles = square_geometry(name + "-mesh", (x, 0), [(0, QUAD_UVS)], symbol)
        geoms.append(geom)
        nodes.append(instance_node(name, name + "-mesh", [(symbol, symbol + "-material", [])]))
        placed.append((IDENTITY, positions, triangles))
    libraries = [image_library(images), "  <library_effects>\n" + effects + "  </library_effects>\n",
                 material_library(names), geometries(*geoms), visual_scenes(visual_scene("Scene", nodes))]
    write("jpeg_texture.dae", document("Y_UP", libraries, "Scene", "Two squares textured with a JPEG file whose name "
                                       "has a space, written as URIs"))
    summarise("jpeg_texture.dae", placed)


def empty_material_group():
    """Two panels side by side in one mesh: an empty first group, then one group per panel."""
    positions = [(-2, -1, 0), (0, -1, 0), (0, 1, 0), (-2, 1, 0), (0, -1, 0), (2, -1, 0), (2, 1, 0), (0, 1, 0)]
    check_winding(positions, [0, 1, 2], (0, 0, 1))
    inputs = [("VERTEX", "Panels-mesh-vertices", 0, None), ("NORMAL", "Panels-mesh-normals", 1, None)]
    empty = '%s<triangles material="unused" count="0">\n%s%s</triangles>\n' % (INDENT, inputs_text(inputs), INDENT)
    panels = [primitive("triangles", name, inputs, [[(first, 0), (first + 1, 0), (first + 2, 0)],
                                                    [(first, 0), (first + 2, 0), (first + 3, 0)]])
              for name, first in (("left", 0), ("right", 4))]
    geom = mesh_geometry("Panels-mesh", [("Panels-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                         ("Panels-mesh-normals", [0, 0, 1], ["X", "Y", "Z"])],
                         [("POSITION", "Panels-mesh-positions")], [empty] + panels)
    effects, materials = materials_and_effects([("unused", (0.9, 0.1, 0.9, 1)), ("left", (0.9, 0.5, 0.1, 1)),
                                                ("right", (0.1, 0.6, 0.9, 1))])
    scene = visual_scene("Scene", [geometry_node("Panels", "Panels-mesh", ["unused", "left", "right"])])
    write("empty_material_group.dae", document("Y_UP", [effects, materials, geometries(geom), visual_scenes(scene)],
                                               "Scene", "Two panels in one mesh whose first material group is "
                                               "empty"))
    summarise("empty_material_group.dae", [(IDENTITY, positions, [(0, 1, 2), (0, 2, 3), (4, 5, 6), (4, 6, 7)])])


def morph_base():
    """A morph controller over a square of four positions: targets move its right edge out to x = 3 (weight 0.5)
    and its top edge up to y = 3 (weight 0). The base lists its corners starting at the last position."""
    base = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)]
    stretched = [(-1, -1, 0), (3, -1, 0), (3, 1, 0), (-1, 1, 0)]
    raised = [(-1, -1, 0), (1, -1, 0), (1, 3, 0), (-1, 3, 0)]
    triangles = [(3, 0, 1), (3, 1, 2)]
    for triangle in triangles:
        check_winding(base, list(triangle), (0, 0, 1))

    def square(geom_id, positions):
        inputs = [("VERTEX", geom_id + "-vertices", 0, None), ("NORMAL", geom_id + "-normals", 1, None)]
        prim = primitive("triangles", "flag", inputs, [[(i, 0) for i in t] for t in triangles])
        return mesh_geometry(geom_id, [(geom_id + "-positions", flat(positions), ["X", "Y", "Z"]),
                                       (geom_id + "-normals", [0, 0, 1], ["X", "Y", "Z"])],
                             [("POSITION", geom_id + "-positions")], [prim])

    controller = ('  <library_controllers>\n'
                  '    <controller id="Flag-morph" name="Flag-morph">\n'
                  '      <morph source="#Flag-base" method="NORMALIZED">\n'
                  '        <source id="Flag-morph-targets">\n'
                  '          <IDREF_array id="Flag-morph-targets-array" count="2">Flag-stretched Flag-raised'
                  '</IDREF_array>\n'
                  '          <technique_common><accessor source="#Flag-morph-targets-array" count="2" stride="1">'
                  '<param name="MORPH_TARGET" type="IDREF"/></accessor></technique_common>\n'
                  '        </source>\n'
                  '        <source id="Flag-morph-weights">\n'
                  '          <float_array id="Flag-morph-weights-array" count="2">0.5 0</float_array>\n'
                  '          <technique_common><accessor source="#Flag-morph-weights-array" count="2" stride="1">'
                  '<param name="MORPH_WEIGHT" type="float"/></accessor></technique_common>\n'
                  '        </source>\n'
                  '        <targets>\n'
                  '          <input semantic="MORPH_TARGET" source="#Flag-morph-targets"/>\n'
                  '          <input semantic="MORPH_WEIGHT" source="#Flag-morph-weights"/>\n'
                  '        </targets>\n'
                  '      </morph>\n'
                  '    </controller>\n'
                  '  </library_controllers>\n')
    node = ('      <node id="Flag" name="Flag" type="NODE">\n'
            '        <instance_controller url="#Flag-morph">\n%s        </instance_controller>\n'
            '      </node>\n') % bind_material([("flag", "flag-material")], "          ")
    effects, materials = materials_and_effects([("flag", (0.1, 0.7, 0.6, 1))])
    write("morph_base.dae", document("Y_UP", [effects, materials,
                                              geometries(square("Flag-base", base), square("Flag-stretched", stretched),
                                                         square("Flag-raised", raised)),
                                              controller, visual_scenes(visual_scene("Scene", [node]))], "Scene",
                                     "A morph controller whose base square is drawn with its targets at their "
                                     "weights"))
    blended = [tuple(b + 0.5 * (t - b) for b, t in zip(p, q)) for p, q in zip(base, stretched)]
    summarise("morph_base.dae", [(IDENTITY, blended, triangles)])


def camera_view():
    """Four quads forming the square x -2..2, z -1..3 in the plane y = 0 (document, Z up), facing -y, each in its own
    colour, below a group node moved by x = 2; a perspective camera in the group four units in front of the square,
    an orthographic one at the top level ten units in front, both looking along +y with +z up."""
    quarters = [("topleft", -2, 1, (0.9, 0.1, 0.1, 1)), ("topright", 0, 1, (0.1, 0.8, 0.1, 1)),
                ("bottomleft", -2, -1, (0.1, 0.2, 0.9, 1)), ("bottomright", 0, -1, (0.9, 0.9, 0.1, 1))]
    positions, prims, tris = [], [], []
    inputs = [("VERTEX", "Board-mesh-vertices", 0, None), ("NORMAL", "Board-mesh-normals", 1, None)]
    for name, x, z, _ in quarters:
        first = len(positions)
        positions += [(x, 0, z), (x + 2, 0, z), (x + 2, 0, z + 2), (x, 0, z + 2)]
        check_winding(positions, [first, first + 1, first + 2], (0, -1, 0))
        quad = [(first, first + 1, first + 2), (first, first + 2, first + 3)]
        tris += quad
        prims.append(primitive("triangles", name, inputs, [[(i, 0) for i in t] for t in quad]))
    geom = mesh_geometry("Board-mesh", [("Board-mesh-positions", flat(positions), ["X", "Y", "Z"]),
                                        ("Board-mesh-normals", [0, -1, 0], ["X", "Y", "Z"])],
                         [("POSITION", "Board-mesh-positions")], prims)
    effects, materials = materials_and_effects([(name, colour) for name, _, _, colour in quarters])
    library_cameras = ('  <library_cameras>\n'
                       '    <camera id="Eye-camera" name="Eye">\n'
                       '      <optics><technique_common><perspective><xfov sid="xfov">90</xfov>'
                       '<aspect_ratio>1</aspect_ratio><znear sid="znear">0.1</znear><zfar sid="zfar">100</zfar>'
                       '</perspective></technique_common></optics>\n'
                       '    </camera>\n'
                       '    <camera id="Overview-camera" name="Overview">\n'
                       '      <optics><technique_common><orthographic><xmag sid="xmag">8</xmag>'
                       '<aspect_ratio>1</aspect_ratio><znear sid="znear">0.1</znear><zfar sid="zfar">100</zfar>'
                       '</orthographic></technique_common></optics>\n'
                       '    </camera>\n'
                       '  </library_cameras>\n')
    library_lights = ('  <library_lights>\n'
                      '    <light id="Dark-light" name="Dark"><technique_common><ambient><color>0 0 0</color>'
                      '</ambient></technique_common></light>\n'
                      '    <light id="Off-light" name="Off"><technique_common><point><color>0 0 0</color></point>'
                      '</technique_common></light>\n'
                      '  </library_lights>\n')
    # Turned 90 degrees about x, a camera's view axis -z looks along +y and its up axis +y points along +z.
    camera_node = lambda name, t, indent: (  # noqa: E731
        '%s<node id="%s" name="%s" type="NODE">\n%s%s%s  <instance_camera url="#%s-camera"/>\n%s</node>\n'
        % (indent, name, name, translate(*t, indent=indent + "  "), rotate((1, 0, 0), 90, indent + "  "), indent,
           name, indent))
    stage = ('      <node id="Stage" name="Stage" type="NODE">\n%s%s%s      </node>\n'
             % (translate(2, 0, 0), geometry_node("Board", "Board-mesh", [q[0] for q in quarters], "", "        "),
                camera_node("Eye", (0, -4, 1), "        ")))
    nodes = [stage, camera_node("Overview", (2, -10, 1), "      "),
             '      <node id="Dark" name="Dark"><instance_light url="#Dark-light"/></node>\n',
             '      <node id="Off" name="Off">\n%s        <instance_light url="#Off-light"/>\n      </node>\n'
             % translate(0, -20, 0)]
    write("camera_view.dae", document("Z_UP", [effects, materials, library_cameras, library_lights,
                                               geometries(geom), visual_scenes(visual_scene("Scene", nodes))],
                                      "Scene", "Four coloured quads seen by a perspective and an orthographic "
                                      "camera"))
    summarise("camera_view.dae", [(mat_mul(Z_UP_TURN, mat_translate(2, 0, 0)), positions, tris)])


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    cube_multi_offset()
    cube_no_normals()
    duck_polylist()
    concave_polygons()
    tristrips()
    trifans()
    instance_nodes()
    x_up()
    two_uv_sets()
    skinned_polylist()
    lights()
    textured_plane()
    textured_tga()
    decimal_comma()
    standing_outline()
    rotated_nodes()
    x_up_lights()
    double_sided()
    one_offset_sheet()
    material_colours()
    diffuse_and_bump()
    texcoord_set1()
    jpeg_texture()
    empty_material_group()
    morph_base()
    camera_view()
    gen_animated_styles.main()
    print("\n".join(SUMMARY))


if __name__ == "__main__":
    main()
