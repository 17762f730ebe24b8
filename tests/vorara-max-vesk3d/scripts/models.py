# Model loading: a binary STL from bytes and from a file, a glTF with an external buffer and its
# .glb twin, the tree of nodes and primitives, and the refusals (memory-only companions, a folder,
# a companion outside the model's folder), none of which adds anything to the world.
import json
import os
import struct
import vesk3d
from _checks import caught


def stl_triangle():
    return struct.pack("<80sI", b"", 1) + struct.pack("<12fH", 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0)


def names(node):
    return [c["name"] for c in node["children"]], [c["kind"] for c in node["children"]]


folder = os.path.join("vesk3d_models", "inner")
os.makedirs(folder, exist_ok=True)

w = vesk3d.World3D()
data = stl_triangle()
r = w.load_model_bytes("tri.stl", data)
root = w.inspect()["roots"][0]
print(root["name"], *names(root))
print(repr(r)[:9], root["id"] == r.id, w.loadGLTF("b.stl", bytearray(data)) != r)
path = os.path.join(folder, "part.stl")
with open(path, "wb") as f:
    f.write(data)
f_root = w.load_model_file(path)
print([n["name"] for n in w.inspect()["roots"]], w.loadModelFile(path) != f_root)

# One buffer of two triangles' corners: positions of three vertices, used by every primitive.
corners = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
prim = {"attributes": {"POSITION": 0}}
doc = {
    "asset": {"version": "2.0"},
    "buffers": [{"byteLength": len(corners), "uri": "tri.bin"}],
    "bufferViews": [{"buffer": 0, "byteLength": len(corners)}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                   "min": [0, 0, 0], "max": [1, 1, 0]}],
    "materials": [{"alphaMode": "BLEND"}, {"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 0.5]}}],
    "meshes": [{"primitives": [dict(prim, material=0), dict(prim, material=1)]}, {"primitives": [prim]}],
    "nodes": [{"name": "pump", "mesh": 0, "children": [1], "translation": [0, 2, 0]},
              {"name": "valve", "mesh": 1, "translation": [1, 0, 0]}, {"mesh": 1}],
}
gltf = json.dumps(doc).encode()
with open(os.path.join(folder, "tri.bin"), "wb") as f:
    f.write(corners)
with open(os.path.join(folder, "pump.gltf"), "wb") as f:
    f.write(gltf)

# From bytes the external buffer is refused; from the file it is read beside the model.
before = w.alive_count()
caught(lambda: w.load_model_bytes("a.gltf", gltf))
print(w.alive_count() == before)
g = w.load_model_file(os.path.join(folder, "pump.gltf"))
tree = w.inspect()["roots"][-1]
print(tree["name"], *names(tree))
pump = tree["children"][0]
print(*names(pump), pump["world_position"], pump["children"][2]["world_position"])

# The .glb twin: the same document with the buffer in its binary chunk.
del doc["buffers"][0]["uri"]
chunk = json.dumps(doc).encode()
chunk += b" " * (-len(chunk) % 4)
body = struct.pack("<II", len(chunk), 0x4E4F534A) + chunk + struct.pack("<II", len(corners), 0x004E4942) + corners
glb = struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body
t = w.load_gltf("pump.glb", glb)
print(names(w.inspect()["roots"][-1]))

# A companion above the model's folder is refused even though it exists.
with open(os.path.join("vesk3d_models", "outside.bin"), "wb") as f:
    f.write(corners)
doc["buffers"][0]["uri"] = "../outside.bin"
escape = os.path.join(folder, "escape.gltf")
with open(escape, "wb") as f:
    f.write(json.dumps(doc).encode())
before = w.alive_count()
try:
    w.load_model_file(escape)
except ValueError as e:
    print("ValueError", "outside.bin" in str(e), "failed to read '" in str(e))
print(w.alive_count() == before)
doc["buffers"][0]["uri"] = os.path.abspath(os.path.join("vesk3d_models", "outside.bin"))
with open(escape, "wb") as f:
    f.write(json.dumps(doc).encode())
try:
    w.load_model_file(escape)
except ValueError as e:
    print("ValueError", "outside.bin" in str(e))

# Bad arguments and unreadable files.
caught(lambda: w.load_model_file("vesk3d_models"))
caught(lambda: w.load_model_file(os.path.join("vesk3d_models", "none.stl")))
caught(lambda: w.load_model_bytes("a.stl", "text"))
caught(lambda: w.load_model_bytes(3, data))
caught(lambda: w.load_model_bytes("a.fbx", data))
caught(lambda: w.load_model_file(None))
print(w.alive_count() == before)
