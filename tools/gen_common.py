"""Shared helpers of the data generators: image writers (PNG, TGA, BMP, JPEG) and COLLADA 1.4.1 text building.

Standard library only, so every generator runs on a bare Python 3. Images are given as rows of pixel tuples, the
top row first; each writer stores them in the order its format expects.
"""

import math
import struct
import zlib

COLLADA_NS = "http://www.collada.org/2005/11/COLLADASchema"


# ---------------------------------------------------------------------------------------------------------------------
# Images


def write_png_rgb(path, rows):
    """8-bit RGB PNG (colour type 2), no interlace. rows: top row first, each a list of (r, g, b)."""
    height = len(rows)
    width = len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type None
        for r, g, b in row:
            raw += bytes((r, g, b))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def write_tga_rgba(path, rows):
    """Uncompressed true-colour TGA (type 2), 32 bits per pixel, no colour map, stored bottom row first (origin
    bit clear). rows: top row first, each a list of (r, g, b, a)."""
    height = len(rows)
    width = len(rows[0])
    header = struct.pack("<BBBHHBHHhhBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    data = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    with open(path, "wb") as f:
        f.write(header)
        f.write(data)


def write_tga_grey(path, rows):
    """Uncompressed grey-scale TGA (type 3), 8 bits per pixel, stored bottom row first. rows: lists of 0..255."""
    height = len(rows)
    width = len(rows[0])
    header = struct.pack("<BBBHHBHHhhBB", 0, 0, 3, 0, 0, 0, 0, 0, width, height, 8, 0)
    data = bytearray()
    for row in reversed(rows):
        data += bytes(row)
    with open(path, "wb") as f:
        f.write(header)
        f.write(data)


def _bmp_write(path, width, height, bit_count, palette, row_bytes_list):
    palette_bytes = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    padded = []
    for row in row_bytes_list:
        pad = (4 - len(row) % 4) % 4
        padded.append(bytes(row) + b"\x00" * pad)
    pixel_data = b"".join(reversed(padded))  # BMP stores the bottom row first
    offset = 14 + 40 + len(palette_bytes)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_data), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, 0, len(pixel_data), 2835, 2835,
                              len(palette), 0)
    with open(path, "wb") as f:
        f.write(file_header + info_header + palette_bytes + pixel_data)


def write_bmp_rgb(path, rows):
    """Uncompressed 24-bit BMP with the 40-byte info header. rows: top row first, each a list of (r, g, b)."""
    data = []
    for row in rows:
        b = bytearray()
        for r, g, bl in row:
            b += bytes((bl, g, r))
        data.append(b)
    _bmp_write(path, len(rows[0]), len(rows), 24, [], data)


def write_bmp_indexed(path, palette, rows):
    """Uncompressed 8-bit BMP with a full 256-entry palette. palette: 256 (r, g, b); rows: top row first, indices."""
    assert len(palette) == 256
    _bmp_write(path, len(rows[0]), len(rows), 8, palette, [bytes(row) for row in rows])


def _zigzag_order():
    """Indices (row * 8 + column) of an 8 x 8 block in JPEG's zigzag order."""
    order = []
    for diagonal in range(15):
        cells = [(r, diagonal - r) for r in range(8) if 0 <= diagonal - r < 8]
        order += [r * 8 + c for r, c in (cells if diagonal % 2 else reversed(cells))]
    return order


def _forward_dct(block):
    """The 8 x 8 forward DCT of 64 level-shifted samples (row by row), as JPEG defines it."""
    out = [0.0] * 64
    for v in range(8):
        for u in range(8):
            total = 0.0
            for y in range(8):
                for x in range(8):
                    total += (block[y * 8 + x] * math.cos((2 * x + 1) * u * math.pi / 16) *
                              math.cos((2 * y + 1) * v * math.pi / 16))
            cu = 1 / math.sqrt(2) if u == 0 else 1.0
            cv = 1 / math.sqrt(2) if v == 0 else 1.0
            out[v * 8 + u] = 0.25 * cu * cv * total
    return out


class _BitWriter:
    def __init__(self):
        self.data = bytearray()
        self.bits = 0
        self.count = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.bits = (self.bits << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.data.append(self.bits)
                if self.bits == 0xFF:
                    self.data.append(0)  # byte stuffing
                self.bits, self.count = 0, 0

    def flush(self):
        while self.count:
            self.put(1, 1)  # pad with one bits
        return bytes(self.data)


def _magnitude(value):
    """JPEG's size category of a coefficient and its extra bits."""
    size = abs(value).bit_length()
    return size, (value if value >= 0 else value + (1 << size) - 1)


def write_jpeg_rgb(path, rows, quantiser=2):
    """Baseline JFIF JPEG, three components without subsampling. rows: top row first, each a list of (r, g, b);
    the image is padded to whole 8 x 8 blocks by repeating its last row and column. Every quantisation step is
    quantiser. The Huffman tables give every symbol a code of one length (4 bits for DC sizes, 8 for AC run and
    size pairs): larger files than tuned tables, but a valid stream with no table to copy."""
    height, width = len(rows), len(rows[0])
    dc_symbols = list(range(12))
    ac_symbols = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
    dc_codes = {s: (i, 4) for i, s in enumerate(dc_symbols)}
    ac_codes = {s: (i, 8) for i, s in enumerate(ac_symbols)}

    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    def ycbcr(r, g, b):
        return (0.299 * r + 0.587 * g + 0.114 * b,
                -0.168736 * r - 0.331264 * g + 0.5 * b + 128,
                0.5 * r - 0.418688 * g - 0.081312 * b + 128)

    zigzag = _zigzag_order()
    writer = _BitWriter()
    previous_dc = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            samples = [ycbcr(*rows[min(by + y, height - 1)][min(bx + x, width - 1)])
                       for y in range(8) for x in range(8)]
            for component in range(3):
                coefficients = _forward_dct([s[component] - 128 for s in samples])
                quantised = [int(round(coefficients[i] / quantiser)) for i in zigzag]
                size, bits = _magnitude(quantised[0] - previous_dc[component])
                previous_dc[component] = quantised[0]
                writer.put(*dc_codes[size])
                writer.put(bits, size)
                run = 0
                for value in quantised[1:]:
                    if value == 0:
                        run += 1
                        continue
                    while run > 15:
                        writer.put(*ac_codes[0xF0])
                        run -= 16
                    size, bits = _magnitude(value)
                    writer.put(*ac_codes[(run << 4) | size])
                    writer.put(bits, size)
                    run = 0
                if run:
                    writer.put(*ac_codes[0x00])

    def huffman_table(table_class, table_id, symbols, length):
        counts = [0] * 16
        counts[length - 1] = len(symbols)
        return bytes([(table_class << 4) | table_id] + counts + symbols)

    quant_table = bytes([quantiser] * 64)
    out = b"\xff\xd8"
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, b"\x00" + quant_table)
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]))
    out += segment(0xC4, huffman_table(0, 0, dc_symbols, 4) + huffman_table(1, 0, ac_symbols, 8))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    out += writer.flush() + b"\xff\xd9"
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------------------------------------------------------------
# COLLADA text


def fmt(value):
    """Compact, exact-enough decimal text for a float (6 significant digits, no negative zero)."""
    if abs(value) < 5e-7:
        return "0"
    text = "%.6g" % value
    return text


def numbers(values, per_line=0):
    """Whitespace-separated numbers; with per_line > 0 a line break after every per_line values."""
    texts = [v if isinstance(v, str) else (str(v) if isinstance(v, int) else fmt(v)) for v in values]
    if per_line <= 0:
        return " ".join(texts)
    lines = [" ".join(texts[i:i + per_line]) for i in range(0, len(texts), per_line)]
    return "\n".join(lines)


def float_source(source_id, values, params, indent="      "):
    """A <source> with a float_array and a technique_common accessor whose params are named by params."""
    stride = len(params)
    count = len(values) // stride
    param_text = "".join('<param name="%s" type="float"/>' % p for p in params)
    return ('%s<source id="%s">\n'
            '%s  <float_array id="%s-array" count="%d">%s</float_array>\n'
            '%s  <technique_common><accessor source="#%s-array" count="%d" stride="%d">%s</accessor>'
            '</technique_common>\n'
            '%s</source>\n') % (indent, source_id, indent, source_id, len(values), numbers(values, stride * 4),
                               indent, source_id, count, stride, param_text, indent)


def document(up_axis, libraries, scene_url, comment):
    """The whole document: XML declaration, COLLADA root with asset, the given library texts, and scene."""
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<!-- %s -->\n'
            '<COLLADA xmlns="%s" version="1.4.1">\n'
            '  <asset>\n'
            '    <contributor><authoring_tool>Tarn Engine data generator</authoring_tool></contributor>\n'
            '    <created>2026-01-01T00:00:00Z</created>\n'
            '    <modified>2026-01-01T00:00:00Z</modified>\n'
            '    <unit name="meter" meter="1"/>\n'
            '    <up_axis>%s</up_axis>\n'
            '  </asset>\n'
            '%s'
            '  <scene>\n'
            '    <instance_visual_scene url="#%s"/>\n'
            '  </scene>\n'
            '</COLLADA>\n') % (comment, COLLADA_NS, up_axis, "".join(libraries), scene_url)


def geometry(geom_id, name, positions, normals, uvs, uv_kind, parts):
    """A <geometry> whose mesh holds per-vertex position, normal and texture coordinate sources (in that order, all
    in position order) and one <triangles> per (material symbol, triangle list) of parts, each corner one shared
    vertex index. uv_kind "map1" writes three numbers per texture coordinate (the third 0), "UV0" two."""
    flat = lambda seq: [c for item in seq for c in item]  # noqa: E731
    indent = "        "
    if uv_kind == "map1":
        uv_values, uv_params = flat((u, v, 0.0) for u, v in uvs), ["S", "T", "P"]
    else:
        uv_values, uv_params = flat(uvs), ["S", "T"]
    text = ('    <geometry id="%s" name="%s">\n'
            '      <mesh>\n') % (geom_id, name)
    text += float_source(geom_id + "-positions", flat(positions), ["X", "Y", "Z"], indent)
    text += float_source(geom_id + "-normals", flat(normals), ["X", "Y", "Z"], indent)
    text += float_source(geom_id + "-" + uv_kind, uv_values, uv_params, indent)
    text += ('        <vertices id="%s-vertices">\n'
             '          <input semantic="POSITION" source="#%s-positions"/>\n'
             '          <input semantic="NORMAL" source="#%s-normals"/>\n'
             '          <input semantic="TEXCOORD" source="#%s-%s"/>\n'
             '        </vertices>\n') % (geom_id, geom_id, geom_id, geom_id, uv_kind)
    for symbol, tris in parts:
        text += ('        <triangles material="%s" count="%d">\n'
                 '          <input semantic="VERTEX" source="#%s-vertices" offset="0"/>\n'
                 '          <p>%s</p>\n'
                 '        </triangles>\n') % (symbol, len(tris), geom_id, numbers(flat(tris), 48))
    text += ('      </mesh>\n'
             '    </geometry>\n')
    return text


def textured_effect(effect_id, image_id, shading="phong", emission=(0, 0, 0, 1), transparency=None):
    """A profile_COMMON effect whose first child is the 2D surface of image_id, followed by its sampler and a
    technique of the given shading model with the sampler as diffuse texture."""
    sampler = effect_id + "-sampler"
    surface = effect_id + "-surface"
    transparent = ""
    if transparency is not None:
        transparent = ('            <transparent opaque="A_ONE"><color>1 1 1 1</color></transparent>\n'
                       '            <transparency><float>%s</float></transparency>\n') % fmt(transparency)
    return ('    <effect id="%s">\n'
            '      <profile_COMMON>\n'
            '        <newparam sid="%s"><surface type="2D"><init_from>%s</init_from></surface></newparam>\n'
            '        <newparam sid="%s"><sampler2D><source>%s</source></sampler2D></newparam>\n'
            '        <technique sid="common">\n'
            '          <%s>\n'
            '            <emission><color>%s</color></emission>\n'
            '            <ambient><color>0.2 0.2 0.2 1</color></ambient>\n'
            '            <diffuse><texture texture="%s" texcoord="UVSET0"/></diffuse>\n'
            '            <specular><color>0.5 0.5 0.5 1</color></specular>\n'
            '            <shininess><float>30</float></shininess>\n'
            '%s'
            '          </%s>\n'
            '        </technique>\n'
            '      </profile_COMMON>\n'
            '    </effect>\n') % (effect_id, surface, image_id, sampler, surface, shading, numbers(emission), sampler,
                                 transparent, shading)


def bind_material(symbols_to_materials, indent="          "):
    """<bind_material> for an instance: one instance_material per (symbol, material id)."""
    text = indent + "<bind_material><technique_common>\n"
    for symbol, material_id in symbols_to_materials:
        text += ('%s  <instance_material symbol="%s" target="#%s">'
                 '<bind_vertex_input semantic="UVSET0" input_semantic="TEXCOORD" input_set="0"/>'
                 '</instance_material>\n') % (indent, symbol, material_id)
    return text + indent + "</technique_common></bind_material>\n"
