# Batches and particle systems: bulk byte-buffer setters with their length and range checks,
# element setters, counts, aliases, the refused sizes, and the emitter's counts over time.
import struct
import vesk3d
from _checks import caught


b = vesk3d.InstancedBatch(3)
print(b, len(b), b.set_positions_bytes(0, struct.pack("<6f", 1, 2, 3, 4, 5, 6)))
print(b.set_colors_bytes(3, b""), b.setPositionsBytes(1, bytearray(24)))
caught(lambda: b.set_positions_bytes(4, b""))
caught(lambda: b.set_positions_bytes(4, b"x" * 13))  # the length is judged before the range
caught(lambda: b.set_scales_bytes(2, bytes(8)))
caught(lambda: b.set_packed_instances_bytes(0, "abc"))
caught(lambda: b.set_emissive_bytes(-1, b""))
caught(lambda: b.set_instance(3, [0, 0, 0]))
caught(lambda: b.set_instance(0, [0, 0, 0], color=[1, 1]))
caught(lambda: b.set_visible(5, True))
caught(lambda: b.setVisible(None, True))
b.resize(0)
print(b.visible_count(), len(b))
b.resize(1)
b.resize(3)
b.set_visible(1, False)
print(b.visibleCount(), b.set_packed_instances_bytes(1, struct.pack("<16f", *range(16))))
caught(lambda: b.resize(2**24 + 1))
caught(lambda: b.Resize(2))
caught(lambda: b.set_point_size(1))

p = vesk3d.PointBatch(4, 0.1)
print(p, len(p), p.set_sizes_bytes(0, struct.pack("<4f", 0, -1, 2, 3)), p.setColorsBytes(2, bytes(32)))
p.set_point_size(-5)
p.setPoint(3, [1, 1, 1], [1, 0, 0])
caught(lambda: p.set_point(4, [0, 0, 0]))
caught(lambda: p.set_positions_bytes(0, bytes(60)))

l = vesk3d.LineBatch(2, on_top=True)
print(l, len(l), l.vertex_count(), l.set_vertices_bytes(1, bytes(56)), l.setColorsBytes(0, bytes(64)))
caught(lambda: l.set_segment(2, [0, 0, 0], [1, 1, 1]))
caught(lambda: l.set_positions_bytes(0, bytes(14)))
l.clear()
print(l.segment_count(), l.vertexCount(), repr(l))
caught(lambda: l.set_vertices_bytes(0, bytes(28)))
l.pushSegment([0, 0, 0], [1, 1, 1])
l.push_segment([0, 0, 0], [1, 1, 1], (1, 0, 0, 0.5))
print(l, l.segmentCount(), l.set_positions_bytes(3, bytes(12)))
caught(lambda: l.Clear())

for make in [lambda: vesk3d.InstancedBatch(-1), lambda: vesk3d.InstancedBatch(2, "Box"),
             lambda: vesk3d.LineBatch(-2), lambda: vesk3d.InstancedBatch(10**12),
             lambda: vesk3d.PointBatch(2**24 + 1), lambda: vesk3d.LineBatch(2**24 + 1),
             lambda: vesk3d.InstancedBatch(None)]:
    caught(make)
print(vesk3d.InstancedBatch(2, "sphere", 0.5), vesk3d.InstancedMesh(1, "cylinder"))

# Particle systems.
ps = vesk3d.ParticleSystem()
print(ps, len(ps))
ps.burst(0)
ps.burst(5000)
print(ps, ps.active_count())
caught(lambda: ps.burst(-1))
ps.update(0)
ps.update(-1)
print(ps.activeCount())
ps.update(2.0)
print(ps.active_count())
r = vesk3d.ParticleSystem(emit_rate=10)
r.update(0.25)
print(r.active_count(), end=" ")
r.update(0.25)
print(r.active_count())
r.update(0.25)  # half a particle carried
r.clear()
r.update(0.05)
print(r.active_count())  # the carried half went with clear
r.setOrigin([1, 2, 3])
caught(lambda: r.set_origin([1, 2]))
caught(lambda: vesk3d.ParticleSystem(-1))
caught(lambda: vesk3d.ParticleSystem(emit_rate="x"))
caught(lambda: r.update("x"))
none = vesk3d.ParticleSystem(max_particles=0)
none.burst(3)
print(none)
