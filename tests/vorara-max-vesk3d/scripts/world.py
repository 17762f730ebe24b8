# World3D: drawing primitives, the scene graph with generational handles, transforms and
# bounds, the member aliases, ObjectId values, and the messages of bad arguments.
import vesk3d
from _checks import caught


w = vesk3d.World3D()
print(w)
b = w.draw_box([1, 2, 3])
print(w, b, b.id, b.index, b.generation)
print(w.world_bounds(b))

# Bad arguments: the first failing parameter, the world unchanged.
caught(lambda: w.draw_box([1, 2]))
caught(lambda: w.set_position(5, [0, 0, 0]))
caught(lambda: w.draw_icosahedron(detail=-1))
caught(lambda: w.draw_sphere(color=[1, 0]))
caught(lambda: w.draw_box("abc"))
caught(lambda: w.draw_box(None))
caught(lambda: w.draw_box())
caught(lambda: w.draw_box([1, "x", 3]))
caught(lambda: w.draw_box({1: 2}))
caught(lambda: w.draw_sphere("big"))
caught(lambda: w.draw_icosahedron(detail=1.5))
caught(lambda: w.draw_line([0, 0, 0]))
caught(lambda: w.draw_line([0, 0, 0], [1, 1, 1], (1, 1, 1, 1, 1)))
caught(lambda: w.set_emissive(b, "x"))
caught(lambda: w.set_emissive(b))
caught(lambda: w.set_position(b, [0, 0]))
caught(lambda: w.set_scale(None, [0, 0]))
caught(lambda: w.create_group(5))
caught(lambda: w.add_child(b, (0, 1)))
caught(lambda: w.add_child(5, (0, 1)))
caught(lambda: w.is_alive(b.id))
caught(lambda: w.draw_box([1, 1, 1], colour=[1, 1, 1]))
caught(lambda: w.DrawBox([1, 1, 1]))
print(w)

# Dead handles and cycles.
d = w.draw_box([1, 1, 1])
w.dispose(d)
caught(lambda: w.set_position(d, [0, 0, 0]))
caught(lambda: w.dispose(d))
caught(lambda: w.world_bounds(d))
g = w.create_group()
caught(lambda: w.add_child(g, g))
a1 = w.create_group("a")
a2 = w.create_group("b")
w.add_child(a2, a1)
caught(lambda: w.add_child(a1, a2))
print(w.is_alive(a1), w.is_alive(d), w.isAlive(g))

# Dispose of a group with two mesh children; the next group takes one of their slots.
g = w.create_group("g")
m1 = w.draw_box([1, 1, 1])
m2 = w.draw_sphere()
w.add_child(g, m1)
w.addChild(g, m2)
w.add_root(g)
old = [g.index, m1.index, m2.index]
w.dispose(g)
print(w.is_alive(g), w.is_alive(m1), w.is_alive(m2))
h = w.create_group()
# The walk visits the last child first, so the first child is freed last and reused first.
print(h.index == old[1], h.generation, w.is_alive(m1))
print(w.is_alive(vesk3d.World3D().create_group()))

# Transforms and bounds.
k = w.createGroup()
w.set_position(k, [1, 2, 3])
print(w.world_position(k))
w.add(k)
print(w.worldPosition(k), w.get_world_position(k), w.getWorldPosition(k))
print(w.world_bounds(k))
c = w.draw_box([2, 2, 2])
w.add_child(k, c)
w.set_scale(c, [1, 2, 0.5])
print(w.get_world_bounds(c), w.getWorldBounds(k)["min"])
w.remove(k)
print(w.world_position(c))
w.set_position(k, (0, 0, 0))
w.addRoot(k)
print(w.worldBounds(c))
w.setRotationEulerDeg(c, [0, 0, 90])
print([round(v, 4) for v in w.world_bounds(c)["max"]])
print(w.set_visible(k, [1]), w.set_visible(k, 0), w.set_pickable(k, True), w.set_emissive(k, 2))
print(w.setVisible(c, []), w.setPickable(c, 0), w.setEmissive(c, -2), w.setScale(c, [1, 1, 1]))
print(w.draw_grid(), w.draw_line([0, 0, 0], [1, 0, 0]), w.drawLine((0, 0, 0), (0, 1, 0), None, 1))
shapes = [w.draw_sphere(), w.draw_cone(), w.draw_capsule(), w.draw_icosahedron(), w.draw_torus(),
          w.draw_plane(), w.draw_ring(), w.drawBox([1, 1, 1]), w.drawSphere(0.5), w.drawCone(),
          w.drawCapsule(), w.drawIcosahedron(), w.drawTorus(), w.drawPlane(), w.drawRing()]
print(len(shapes), w)
print([round(v, 4) for v in w.world_bounds(w.draw_plane(4, 2))["max"]])

# ObjectId values.
x = w.create_group()
y = w.create_group()
x2 = vesk3d.World3D().create_group()
print(repr(x2), x2 == vesk3d.World3D().create_group(), x2 != x, x == x, x != x)
table = {x2: "first"}
print(table[vesk3d.World3D().create_group()], hash(x2) == hash(vesk3d.Scene().create_group()))
print(x == 5, x != 5, x == None, x.index, x.generation, x.id == x.index + x.generation * 2 ** 32)
w.dispose(x)
z = w.create_group()
print(z.index == x.index, z == x, z.generation, {z: 1, x: 2}[x], len({z, x}))
caught(lambda: x.nothing)
