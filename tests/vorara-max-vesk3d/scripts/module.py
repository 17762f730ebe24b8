# The module: members and aliases, the catalogue queries, features, capabilities, and the
# constructors of the helper classes with their checks.
import vesk3d
from _checks import caught


print(vesk3d.Scene is vesk3d.World3D, vesk3d.InstancedMesh is vesk3d.InstancedBatch,
      vesk3d.ShaderMaterial is vesk3d.CustomShader)
print(vesk3d.Points is vesk3d.PointBatch, vesk3d.getExample is vesk3d.get_example,
      vesk3d.hasFeature is vesk3d.has_feature, vesk3d.resolveAlias is vesk3d.resolve_alias,
      vesk3d.getCapabilities is vesk3d.get_capabilities)
print(vesk3d.World3D.__name__, vesk3d.Scene.__name__)
print(vesk3d.OrbitControls is vesk3d.OrbitController, vesk3d.FPSController is vesk3d.FirstPersonController,
      vesk3d.AnimationMixer.__name__, vesk3d.Skeleton.__name__)
for name in ["instancedmesh", "orbitControls", "ObjectId", "Describe"]:
    caught(lambda: getattr(vesk3d, name))

# The catalogue.
print([e["id"] for e in vesk3d.search("BYTES")], len(vesk3d.search("")))
print(list(vesk3d.search("raycast")[0].items()))
print(vesk3d.resolve_alias("getWorldPosition"), vesk3d.resolve_alias("pick"), vesk3d.get_example("drawBox"))
print(vesk3d.resolve_alias("update"), vesk3d.get_example("update"), vesk3d.resolve_alias("Scene"),
      vesk3d.resolve_alias("draw_box"), vesk3d.resolve_alias("drawbox"))
print(repr(vesk3d.get_example("World3D")))
sk = vesk3d.describe("Skeleton")
print(sk["class"], [e["id"] for e in sk["members"]])
print(vesk3d.describe("Skeleton.update")["id"], vesk3d.describe("World3D.drawBox")["canonical"],
      vesk3d.describe("Scene")["id"], vesk3d.describe("update")["id"])
print(len(vesk3d.describe("World3D")["members"]), vesk3d.describe("nothing"),
      vesk3d.describe("World3D.nothing"), vesk3d.describe("Skeleton.draw_box"))
caught(lambda: vesk3d.describe(5))
caught(lambda: vesk3d.search())

# Features and capabilities.
print([vesk3d.has_feature(n) for n in ["PBR", "ShaderMaterial", "postprocessing", "compute", "skinning", ""]])
print(vesk3d.get_capabilities())

# The helper classes.
b = vesk3d.InstancedBatch(3)
print(b, len(b), vesk3d.InstancedMesh(0, "sphere", 2), vesk3d.InstancedBatch(2, shape="cylinder"),
      vesk3d.InstancedBatch(1, None, None))
caught(lambda: vesk3d.InstancedBatch(2, "Box"))
caught(lambda: vesk3d.InstancedBatch(-1))
caught(lambda: vesk3d.InstancedBatch(None))
caught(lambda: vesk3d.InstancedBatch(1.5))
caught(lambda: vesk3d.InstancedBatch(2, size="big"))
caught(lambda: vesk3d.InstancedBatch(2, 3))
p = vesk3d.PointBatch(4, point_size=0)
print(p, len(p), vesk3d.Points(0))
caught(lambda: vesk3d.PointBatch(2, -1))
lines = vesk3d.LineBatch(5, on_top=True)
print(lines, len(lines), vesk3d.LineBatch())
caught(lambda: vesk3d.LineBatch(-2))
s1 = vesk3d.CustomShader("glow", "return float4(1,0.5,0,1);")
s2 = vesk3d.ShaderMaterial("glow", "return float4(1,0.5,0,1);", False)
s3 = vesk3d.CustomShader("glow2", "return float4(1,0.5,0,1);")
s4 = vesk3d.CustomShader("glow", "return float4(1,0.5,0,1);", transparent=True)
print(s1.name, s1.transparent, s4.transparent, s1.key == s2.key, s1.key != s3.key, s1.key != s4.key)
print(repr(s1) == '<vesk3d.CustomShader name="glow" key=' + hex(s1.key) + '>')
h = vesk3d.CustomShaderHLSL("raw", "float4 ps_main() : SV_TARGET { return 1; }")
h2 = vesk3d.CustomShaderHLSL("raw", "float4 ps_main() : SV_TARGET { return 1; }", None, None)
h3 = vesk3d.CustomShaderHLSL("raw", "float4 ps_main() : SV_TARGET { return 1; }", "vs_main", "ps_other")
print(h.key == h2.key, h.key != h3.key, repr(vesk3d.CustomShader('say "hi"\\', "return 1;"))[:36])
caught(lambda: vesk3d.CustomShader(1, "x"))
caught(lambda: vesk3d.CustomShaderHLSL("n", "src", 5))
caught(lambda: s1.compile)
