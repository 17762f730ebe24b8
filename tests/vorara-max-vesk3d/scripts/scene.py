# World3D as a whole: camera and picking, the scene-tree dump, counts, lights, attached copies
# of batches and particle systems; then the looks: materials, shaders, textures, post-processing,
# fog, uniforms and the render report.
import struct
import vesk3d
from _checks import caught


w = vesk3d.World3D()
print(w.raycast(0, 0), w.alive_count(), w.draw_count(), w.inspect())
box = w.draw_box([1, 1, 1])
hit = w.raycast(0, 0)
print(list(hit), hit["name"], hit["distance"] > 0, hit["id"] == box, w.pick(0, 0)["id"] == box)
n = hit["normal"]
print(abs(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] - 1) < 1e-6)
w.set_pickable(box, False)
print(w.raycast(0, 0))
w.set_pickable(box, True)
g = w.create_group("holder")
w.add_root(g)
w.add_child(g, box)
w.set_visible(g, False)
print(w.raycast(0, 0), w.draw_count())
w.set_visible(g, True)
gone = w.draw_box([1, 1, 1])
w.add_child(g, gone)
w.dispose(gone)
print(w.inspect())
w.look_at([0, 0, 10], [0, 0, 0])
print(w.raycast(0, 0)["point"], w.raycast(0.99, 0.99), w.raycast(0, 0, 2.0)["name"])
caught(lambda: w.look_at([0, 0], [0, 0, 0]))
caught(lambda: w.raycast("x", 0))
caught(lambda: w.raycast(0, 0, "wide"))

print([w.add_point_light([0, 3, 0]) for _ in range(9)], w.addSpotLight([0, 3, 0], [0, -1, 0]))
w.clear_lights()
print(w.add_point_light([0, 3, 0], color=[1, 0, 0, 0.5], intensity=2), w.add_spot_light([0, 1, 0], [0, -1, 0]))
caught(lambda: w.add_point_light([0, 3, 0], color=[1]))
caught(lambda: w.add_spot_light([0, 3, 0], None))

ib = vesk3d.InstancedBatch(3)
ib.set_visible(2, False)
pb = vesk3d.PointBatch(4)
lb = vesk3d.LineBatch(5)
ps = vesk3d.ParticleSystem(emit_rate=0)
ps.burst(7)
print(w.add_instanced_batch(ib), w.addInstancedBatch(ib), w.add_point_batch(pb), w.add_line_batch(lb),
      w.add_line_batch(vesk3d.LineBatch()), w.add_particle_system(ps))
ib.resize(0)  # the world keeps its copies
ps.clear()
print(w.batch_counts())
w.update_particles(0)
w.updateParticles(-1)
print(w.batchCounts()["total_instances"])
w.update_particles(5.0)
print(w.batch_counts(aspect=2.0), ps.active_count())
for bad in [lambda: w.add_instanced_batch(pb), lambda: w.add_line_batch(5), lambda: w.add_point_batch(None),
            lambda: w.add_particle_system(ib), lambda: w.update_particles(None)]:
    caught(bad)

# Looks.
v = vesk3d.World3D()
box = v.draw_box([1, 1, 1])
v.set_post_process(hdr=None, bloom_intensity=0.5)
v.set_fog("EXP2")
print(v.render_info())
v.set_post_process(hdr=False, tone_mapping="Linear")
v.set_fog(mode="off", color=[1, 0, 0, 0.5])
v.set_skybox()
v.set_time(2.5)
v.set_user_uniform(0, [1, 2, 3])
v.add_spot_light([0, 1, 0], [0, -1, 0])
print(v.renderInfo())
v.setPostProcess(fxaa=1, tone_mapping="none", hdr=0)
v.set_skybox(False)
print(v.render_info(aspect=0.5))
glow = vesk3d.CustomShader("glow", "return float4(1,0.5,0,1);")
v.set_custom_shader(box, glow)
print(v.render_info()["custom_shader_draws"])
v.setCustomShader(box)
print(v.render_info()["custom_shader_draws"])
group = v.create_group()
v.set_material(group, color=[1, 0, 0])
v.set_wireframe(group)
v.set_clearcoat(group, 0.3)
v.set_uv_scale(group, 2, 2)
dead = v.draw_box([1, 1, 1])
v.dispose(dead)
for bad in [lambda: v.set_material(box, model="bogus"), lambda: v.set_material(box, model="pbr "),
            lambda: v.set_material(box, color="red"), lambda: v.set_material(box, metalness="x"),
            lambda: v.set_material(dead), lambda: v.set_material(5),
            lambda: v.set_custom_shader(box, "glow"), lambda: v.set_custom_shader(group, glow),
            lambda: v.set_post_process(tone_mapping="Filmic"), lambda: v.set_post_process(tone_mapping=3),
            lambda: v.set_fog("fog"), lambda: v.set_fog(near="x"),
            lambda: v.set_wireframe(dead), lambda: v.set_uv_scale(box, 1),
            lambda: v.set_uv_scale(box, "a", 1), lambda: v.set_clearcoat(dead),
            lambda: v.set_texture_rgba(box, "t", bytes(63), 4, 4),
            lambda: v.set_texture_rgba(box, "t", bytes(0), 0, 4),
            lambda: v.set_texture_rgba(box, "t", bytes(64), 2**32, 4),
            lambda: v.set_texture_rgba(box, "t", bytes(64), 4, 2**40),
            lambda: v.set_texture_rgba(box, "t", bytes(8), 2**31, 2**31),
            lambda: v.set_texture_rgba(box, "t", [0] * 64, 4, 4),
            lambda: v.set_texture_rgba(box, 5, bytes(64), 4, 4),
            lambda: v.set_texture_rgba(box, "t", bytes(64), -4, 4),
            lambda: v.set_texture_rgba(group, "t", bytes(64), 4, 4),
            lambda: v.set_user_uniform(4, [1, 2, 3]), lambda: v.set_user_uniform(-1, [1, 2, 3]),
            lambda: v.set_user_uniform(0, [1, 2]), lambda: v.set_user_uniform(0, None),
            lambda: v.set_time(None)]:
    caught(bad)
v.set_texture_rgba(box, "t", bytearray(16), 2, 2)
v.setTextureRgba(box, "t", bytes(4), 1, 1)
v.set_material(box, color=[1, 0, 0, 0.5], metalness=2, roughness=0, emissive=-1, model="PBR")
print(v)
