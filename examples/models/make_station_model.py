#!/usr/bin/env python3
"""Writes station.gltf: a small glTF 2.0 model of a space station for the examples.

A truss along Y carrying two pairs of solar wings, a pressurised module along X (the
direction of flight) and a radiator; metres, +X forward, +Z radially out. Each part is a box
with its own material colour. Run it to make the file anew:
    python3 examples/models/make_station_model.py examples/models/station.gltf
"""
import base64
import json
import struct
import sys

# (centre x, y, z), (size x, y, z), colour RGBA
PARTS = [
    ((0, 0, 0), (4, 60, 4), (0.75, 0.75, 0.78, 1)),  # truss
    ((0, 0, 0), (40, 6, 6), (0.92, 0.92, 0.90, 1)),  # modules
    ((0, 22, 0), (12, 30, 0.4), (0.10, 0.18, 0.55, 1)),  # wings
    ((0, -22, 0), (12, 30, 0.4), (0.10, 0.18, 0.55, 1)),
    ((-14, 0, 8), (8, 2, 12), (0.95, 0.95, 0.95, 1)),  # radiator
    ((18, 0, 4), (4, 4, 4), (0.85, 0.65, 0.20, 1)),  # docking node
]

# A box's 24 vertices (4 a face, so each face has its own normal) and 12 triangles.
FACES = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
         ((0, 1, 0), (0, 0, 1), (1, 0, 0)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
         ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (0, 1, 0), (1, 0, 0))]


def box(centre, size):
    positions, normals, indices = [], [], []
    for n, u, v in FACES:
        base = len(positions)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            positions.append(tuple(centre[k] + size[k] / 2 * (n[k] + su * u[k] + sv * v[k])
                                   for k in range(3)))
            normals.append(n)
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, indices


def main(path):
    blob = bytearray()
    views, accessors, meshes, nodes, materials = [], [], [], [], []

    def add_view(data, target):
        while len(blob) % 4:
            blob.append(0)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data),
                      "target": target})
        blob.extend(data)
        return len(views) - 1

    for centre, size, colour in PARTS:
        positions, normals, indices = box(centre, size)
        p = add_view(b"".join(struct.pack("<3f", *q) for q in positions), 34962)
        n = add_view(b"".join(struct.pack("<3f", *q) for q in normals), 34962)
        i = add_view(struct.pack("<%dH" % len(indices), *indices), 34963)
        lo = [min(q[k] for q in positions) for k in range(3)]
        hi = [max(q[k] for q in positions) for k in range(3)]
        accessors += [
            {"bufferView": p, "componentType": 5126, "count": len(positions), "type": "VEC3",
             "min": lo, "max": hi},
            {"bufferView": n, "componentType": 5126, "count": len(normals), "type": "VEC3"},
            {"bufferView": i, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
        ]
        materials.append({"pbrMetallicRoughness": {"baseColorFactor": list(colour),
                                                   "metallicFactor": 0.1}})
        a = len(accessors) - 3
        meshes.append({"primitives": [{"attributes": {"POSITION": a, "NORMAL": a + 1},
                                       "indices": a + 2, "material": len(materials) - 1}]})
        nodes.append({"mesh": len(meshes) - 1})
    document = {
        "asset": {"version": "2.0", "generator": "make_station_model.py"},
        "scene": 0,
        "scenes": [{"nodes": list(range(len(nodes)))}],
        "nodes": nodes, "meshes": meshes, "materials": materials,
        "accessors": accessors, "bufferViews": views,
        "buffers": [{"byteLength": len(blob), "uri": "data:application/octet-stream;base64,"
                     + base64.b64encode(bytes(blob)).decode()}],
    }
    with open(path, "w") as f:
        json.dump(document, f, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "station.gltf")
