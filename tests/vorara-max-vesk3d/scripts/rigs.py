# Skeleton, OrbitController and FirstPersonController: poses, easing, clamps, the world camera
# they write, their text forms, aliases and argument errors.
import math
import vesk3d
from _checks import caught


def r4(v):
    return [round(x, 4) + 0.0 for x in v]


s = vesk3d.Skeleton()
print(s, len(s))
caught(lambda: s.bone_world_position(0))
print(s.add_bone("root"), s.add_bone("b1", 0, [0, 1, 0]), s.bone_world_position(1))
s.set_bone_rotation_euler_deg(0, [0, 0, 90])
print(s.bone_world_position(1))
s.update()
print(r4(s.bone_world_position(1)), s, len(s))
caught(lambda: s.bone_world_position(5))
caught(lambda: s.set_bone_rotation_euler_deg(2, [0, 0, 0]))
caught(lambda: s.add_bone("x", -1))
caught(lambda: s.add_bone("x", None, [1, 2]))
# A parent after the bone itself is taken as none: the bone is a root.
t = vesk3d.Skeleton()
print(t.addBone("first", 5, [2, 0, 0]), t.boneWorldPosition(0))
t.setBoneRotationEulerDeg(0, [0, 90, 0])
t.computeInverseBinds()
print(r4(t.boneWorldPosition(0)))

o = vesk3d.OrbitController()
print(o, vesk3d.OrbitController(pitch=2.0, distance=1000), vesk3d.OrbitControls(distance=0.01))
eye = o.eye()
print(r4(eye), abs(math.dist(eye, [0, 0, 0]) - 8) < 1e-5)
o.rotate(0, 10)
print(o.eye() == eye)
o.update()
print(o)
o.zoom(100)
o.update(-1)
print(o)
o.zoom(-100)
o.zoom(-100)
o.update(0)
print(o)
# One frame of 1/60 s covers 1 - e^(-12/60) of the way to the goal.
p = vesk3d.OrbitController(yaw=0.0, pitch=0.0, distance=10.0)
p.rotate(1.0, 0)
p.update(1 / 60)
print(round(p.eye()[0] / 10, 4) == round(math.sin(1 - math.exp(-0.2)), 4))
q = vesk3d.OrbitController(target=[1, 2, 3], yaw=0, pitch=0, distance=5)
q.pan(100, 0)
q.update()
w = vesk3d.World3D()
q.apply(w)
print(r4(q.eye()))
caught(lambda: q.apply(3))
caught(lambda: q.zoom("a"))
caught(lambda: vesk3d.OrbitController(pitch="a"))
caught(lambda: vesk3d.OrbitController(target=[1]))
caught(lambda: q.update("a"))
caught(lambda: q.orbit(1))

f = vesk3d.FirstPersonController()
print(f)
f.moveLocal(1, 0, 0, 1)
print(r4(f.position()))
f.move_local(1, 0, 0, -1)
f.move_local(0, 1, 1, 0.5)
print(r4(f.position()))
f.look(0, 1000)
f.apply(w)
print(f, vesk3d.FPSController([1, 2, 3.5], move_speed=2))
caught(lambda: f.apply(3))
caught(lambda: f.move_local(1, 0, 0))
caught(lambda: vesk3d.FirstPersonController(position=(1, 2)))
# The last apply wrote the camera: a ray straight ahead from a look down hits the ground box.
w.draw_box([50, 0.1, 50])
print(w.raycast(0, 0)["name"])
