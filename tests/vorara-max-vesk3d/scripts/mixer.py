# AnimationMixer: clips of position, rotation and scale, the three loop modes, weights, speeds,
# pausing and stopping, blending, disposed targets and the argument errors.
import vesk3d
from _checks import caught


def r4(v):
    return [round(x, 4) + 0.0 for x in v]


def posed(mode, dt=1.25):
    w = vesk3d.World3D()
    b = w.draw_box([1, 1, 1])
    m = vesk3d.AnimationMixer()
    m.add_position_clip("up", b, [0, 1], [[0, 0, 0], [0, 2, 0]])
    m.play(0) if mode is None else m.play(0, mode)
    m.update(dt, w)
    return w.world_position(b)[1]


print(posed(None), posed("PING_PONG"), posed("once"), posed("Loop"), posed("pingpong", 0.5))
caught(lambda: posed("bounce"))

w = vesk3d.World3D()
b = w.draw_box([1, 1, 1])
m = vesk3d.AnimationMixer()
print(vesk3d.AnimationMixer(), m.add_position_clip("up", b, [0, 1], [[0, 0, 0], [0, 2, 0]]),
      m.addPositionClip("side", b, [0, 1], [[0, 0, 0], [4, 0, 0]]), m)
caught(lambda: m.play(2))
caught(lambda: m.add_position_clip("x", b, [0, 1], [[0, 0, 0]]))
caught(lambda: m.add_rotation_clip("x", b, [0, 1], [[0, 0, 0]]))
caught(lambda: m.add_scale_clip("x", 3, [0], [[1, 1, 1]]))
caught(lambda: m.add_scale_clip("x", b, 5, [[1, 1, 1]]))
caught(lambda: len(m))
print(m)

# Two actions of equal weight give the mean; weight 0 removes one; paused and stopped actions
# keep posing at their own times.
print(m.play(0, "once"), m.play(1, "once"))
m.update(0.5, w)
print(r4(w.world_position(b)))
m.setWeight(1, 0)
m.update(0, w)
print(r4(w.world_position(b)))
m.pause(0)
m.update(0.25, w)
print(r4(w.world_position(b)))
m.stop(0)
m.set_weight(1, -3)
m.update(1, w)
print(r4(w.world_position(b)))
m.set_speed(0, -1)
m.play(0, None)
for i in [2, 3, 99]:
    m.set_weight(i, 1)
    m.setSpeed(i, 1)
    m.pause(i)
    m.stop(i)
caught(lambda: m.stop(-1))
caught(lambda: m.set_weight(0, "a"))

# A Once action ends at its duration and keeps posing there; rotation and scale clips.
w = vesk3d.World3D()
b = w.draw_box([1, 1, 1])
m = vesk3d.AnimationMixer()
m.add_scale_clip("grow", b, [0, 2], [[1, 1, 1], [3, 3, 3]])
m.add_rotation_clip("turn", b, [0, 1], [[0, 0, 0], [0, 0, 90]])
c = w.draw_box([1, 1, 1])
w.set_position(c, [1, 0, 0])
w.add_child(b, c)
m.play(0, "once")
m.play(1, "once")
m.update(5, w)
m.update(1, w)
print(r4(w.world_position(c)))
w.dispose(b)
m.update(1, w)
caught(lambda: m.update(1, None))
caught(lambda: m.update("a", w))
