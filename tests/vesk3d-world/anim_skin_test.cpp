// The animation mixer (clip times, sampling, blending) and skeletons with CPU skinning.
#include "vesk3d/geom/quat.h"
#include "vesk3d/world/anim.h"
#include "vesk3d/world/skin.h"
#include "world_support.h"

namespace {

using namespace vesk3d_test;

// Builds small worlds, clips, skeletons and meshes by hand, advances them by chosen time steps and
// compares the result with values worked out on paper. A mixer keeps clips made of tracks and
// actions that play them; update moves the action times, samples the tracks, blends by weight and
// writes into the world's objects. Skeletons turn bone rotations into matrices, and skinning
// blends such matrices per vertex. Much of the input is deliberately incomplete, such as
// mismatched lists, stale targets and zero weights, and has to be passed over without disturbing
// the rest.
TEST(Mixer, ClipTimes) {
  struct Case {
    float time, duration;
    LoopMode mode;
    float clip;
  };
  // PingPong has a period of twice the duration: 3 in a 2 s clip is 1 s past the turn, so it reads
  // 2 - 1 = 1, and 5 is one period later than 1. Repeat wraps negative times up into the clip,
  // -0.5 to 1.5, and Once clamps to 0 and 2. A zero or nearly zero duration gives 0 in each mode
  // instead of a division by it.
  const Case cases[] = {
      {3.0f, 2, LoopMode::PingPong, 1.0f},   {-0.5f, 2, LoopMode::PingPong, 0.5f},
      {5.0f, 2, LoopMode::PingPong, 1.0f},   {2.5f, 2, LoopMode::Repeat, 0.5f},
      {-0.5f, 2, LoopMode::Repeat, 1.5f},    {3.0f, 2, LoopMode::Once, 2.0f},
      {-1.0f, 2, LoopMode::Once, 0.0f},      {7.0f, 0, LoopMode::Repeat, 0.0f},
      {7.0f, 1e-7f, LoopMode::PingPong, 0.0f}, {7.0f, 0, LoopMode::Once, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(clip_time(c.time, c.duration, c.mode), c.clip) << c.time << " " << int(c.mode);
  }
  EXPECT_EQ(loop_mode_from_name("PingPong"), LoopMode::PingPong);
  // Letter case does not matter, and "loop" is another name for Repeat.
  EXPECT_EQ(loop_mode_from_name("LOOP"), LoopMode::Repeat);
  EXPECT_EQ(loop_mode_from_name("once"), LoopMode::Once);
  EXPECT_FALSE(loop_mode_from_name("bounce"));
}

// Sets no property, kind or interpolation, so the result relies on the defaults: a linear vector
// track of the position. The two lists are not checked against each other, which lets a test build
// a mismatched track.
AnimationTrack position_track(ObjectId target, std::vector<float> times, std::vector<Vec3> values) {
  AnimationTrack t;
  t.target = target;
  t.times = std::move(times);
  t.vectors = std::move(values);
  return t;
}

TEST(Mixer, WeightsBlendAndTimesAdvance) {
  World3D w;
  ObjectId box = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  AnimationMixer m;
  size_t still = m.add_clip("origin", position_track(box, {0}, {{0, 0, 0}}));
  size_t far = m.add_clip("far", position_track(box, {0}, {{4, 0, 0}}));
  m.play(still);
  size_t heavy = m.play(far);
  m.actions[heavy].weight = 3;
  m.update(0.1f, w);
  // Weights 1 and 3 are normalized by their sum: (1 * 0 + 3 * 4) / 4 = 3.
  EXPECT_EQ(w.object(box)->position, (Vec3{3, 0, 0}));

  // Weight 0: time still advances, but the action gives nothing.
  m.actions[heavy].weight = 0;
  m.update(0.1f, w);
  EXPECT_FLOAT_EQ(m.actions[heavy].time, 0.2f);
  EXPECT_EQ(w.object(box)->position, (Vec3{0, 0, 0}));

  // Linear keys, a once-action stopping on its end pose, a stale target passed over.
  AnimationMixer slide;
  size_t clip = slide.add_clip("slide", position_track(box, {0, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}));
  // The duration comes from the last key time.
  EXPECT_EQ(slide.clips[clip].duration, 2.0f);
  size_t a = slide.play(clip, LoopMode::Once);
  slide.update(1.5f, w);
  // Time 1.5 is halfway between the keys at 1 and 2, so y is half of 2.
  expect_near(w.object(box)->position, {1, 1, 0});
  slide.update(1.0f, w);
  EXPECT_FALSE(slide.actions[a].playing);
  // The time would be 2.5; it is stored clamped to the end, unlike the repeat action further down,
  // whose time stays unwrapped.
  EXPECT_EQ(slide.actions[a].time, 2.0f);
  EXPECT_EQ(w.object(box)->position, (Vec3{1, 2, 0}));
  slide.clips[clip].tracks[0].interpolation = 0;  // step
  slide.actions[a].time = 1.9f;
  // The action has stopped and the time step is 0, yet its pose is still sampled and written. Step
  // interpolation holds the key at 1 until 2 is reached, so 1.9 gives (1, 0, 0).
  slide.update(0, w);
  EXPECT_EQ(w.object(box)->position, (Vec3{1, 0, 0}));
  ASSERT_TRUE(w.dispose(box));
  // Nothing is checked after this call: it has only to return although the track's object is gone.
  slide.update(0.1f, w);

  // Speed −1 on a repeat action wraps backwards into the clip.
  ObjectId g = w.create_group("g");
  AnimationMixer back;
  size_t act = back.play(back.add_clip("c", position_track(g, {0, 2}, {{0, 0, 0}, {2, 0, 0}})));
  back.actions[act].speed = -1;
  back.update(0.5f, w);
  EXPECT_FLOAT_EQ(back.actions[act].time, -0.5f);
  expect_near(w.object(g)->position, {1.5f, 0, 0});
}

TEST(Mixer, TracksOfEveryKind) {
  World3D w;
  ObjectId box = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  AnimationMixer m;
  AnimationTrack scale = position_track(box, {0, 1}, {{1, 1, 1}, {3, 3, 3}});
  scale.property = track_property::kScale;
  AnimationTrack glow;
  glow.kind = TrackKind::Scalar;
  glow.property = track_property::kEmissive;
  glow.target = box;
  glow.times = {0, 1};
  glow.scalars = {-2, -1};  // written as at least 0
  AnimationTrack turn = rotation_track_from_euler_deg(box, {0, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 90, 0}});
  AnimationTrack broken = position_track(box, {0, 1}, {{9, 9, 9}});  // lengths differ: unused
  AnimationTrack wrong = position_track(box, {0}, {{9, 9, 9}});
  wrong.property = track_property::kEmissive;  // a vector track of emissive: ignored
  for (AnimationTrack* t : {&scale, &glow, &turn, &broken, &wrong}) m.play(m.add_clip("t", *t));
  m.update(0.5f, w);
  const WorldObject& o = *w.object(box);
  expect_near(o.scale, {2, 2, 2});
  // Neither the default position nor the blend may pick up the 9s of the two unusable tracks.
  EXPECT_EQ(o.position, (Vec3{0, 0, 0}));
  // Halfway the track is at -1.5, which is raised to 0 on writing.
  EXPECT_EQ(o.mesh->material.emissive, 0.0f);
  Quat half = quat_from_euler_xyz({0, 45 * kDegToRad, 0});
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(o.rotation[i], half[i], 1e-5f);

  // Two rotation actions blend by weight: 1 and 1 halfway between.
  AnimationMixer two;
  two.play(two.add_clip("a", rotation_track_from_euler_deg(box, {0}, std::vector<Vec3>{{0, 0, 0}})));
  two.play(two.add_clip("b", rotation_track_from_euler_deg(box, {0}, std::vector<Vec3>{{0, 90, 0}})));
  // A step of 0 samples the tracks without advancing the actions.
  two.update(0, w);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(w.object(box)->rotation[i], half[i], 1e-5f);
}

TEST(Quaternions, EulerTracksAndProducts) {
  AnimationTrack t = rotation_track_from_euler_deg({}, {0, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 360, 0}});
  EXPECT_EQ(t.kind, TrackKind::Rotation);
  EXPECT_EQ(t.interpolation, 1);
  EXPECT_EQ(t.rotations[0], (Quat{0, 0, 0, 1}));
  // The quaternion holds half the angle, so 360 degrees gives sin(pi) and cos(pi) = -1. That is
  // the same rotation as the first key with the opposite sign, and the track keeps the sign as
  // computed.
  EXPECT_NEAR(t.rotations[1][1], -8.7e-8f, 1e-8f);
  EXPECT_NEAR(t.rotations[1][3], -1, 1e-6f);
  // Times are kept as given, even when they do not match the keys.
  EXPECT_EQ(rotation_track_from_euler_deg({}, {3, 1, 2}, std::vector<Vec3>{{0, 0, 0}}).times.size(), 3u);

  // Tells the order of the turns apart. The y turn acts on the vector first, taking (1, 0, 0) to
  // (0, 0, -1), and the x turn then takes that to (0, 1, 0). In the other order x would change
  // nothing and the result would be (0, 0, -1).
  Quat q = quat_from_euler_xyz({1.5707964f, 1.5707964f, 0});
  expect_near(mat4_transform_dir(quat_matrix(q), {1, 0, 0}), {0, 1, 0});
  Quat x90 = quat_from_euler_xyz({1.5707964f, 0, 0});
  EXPECT_NEAR(x90[0], 0.70710677f, 1e-6f);
  EXPECT_NEAR(x90[3], 0.70710677f, 1e-6f);
  Quat id{0, 0, 0, 1};
  EXPECT_EQ(quat_mul(id, x90), x90);
  EXPECT_EQ(quat_mul(x90, id), x90);
  // A zero quaternion has no direction to normalize and becomes the identity.
  EXPECT_EQ(quat_unit({0, 0, 0, 0}), id);
  EXPECT_EQ(quat_unit({0, 0, 0, 2}), id);
  EXPECT_EQ(quat_from_axis_angle({0, 0, 0}, 1)[0], 0.0f);
  EXPECT_FLOAT_EQ(quat_dot(x90, x90), 1);
  Quat a = quat_from_axis_angle({0, 2, 0}, 1);
  // The axis of length 2 is normalized first; otherwise this would be twice sin(0.5).
  EXPECT_NEAR(a[1], std::sin(0.5f), 1e-6f);

  Aabb unit{{0, 0, 0}, {1, 1, 1}};
  // A default Aabb is empty and adds nothing to a union, so it can start an accumulation.
  EXPECT_EQ(aabb_union(Aabb{}, unit), unit);
  EXPECT_EQ(aabb_union(unit, Aabb{{2, 2, 2}, {3, 3, 3}}), (Aabb{{0, 0, 0}, {3, 3, 3}}));
  // Shrinking by 0.5 leaves the single point (0.5, 0.5, 0.5), which does not count as empty. By
  // 0.6 the minimum would be 0.6 and the maximum 0.4, which does.
  Aabb point = aabb_expand(unit, -0.5f);
  EXPECT_EQ(point.min, point.max);
  EXPECT_FALSE(point.empty());
  EXPECT_TRUE(aabb_expand(unit, -0.6f).empty());
}

TEST(Skeleton, BonesPosesAndErrors) {
  Skeleton s;
  ASSERT_EQ(*s.add_bone("root", std::nullopt, {0, 0, 0}), 0u);
  ASSERT_EQ(*s.add_bone("arm", 0, {0, 1, 0}), 1u);
  ASSERT_EQ(*s.add_bone("self", 2, {5, 0, 0}), 2u);  // its own parent: a root
  EXPECT_EQ(*s.bone_world_position(1), (Vec3{0, 1, 0}));
  EXPECT_EQ(*s.bone_world_position(2), (Vec3{5, 0, 0}));
  // At the bind pose the skinning matrices are identities.
  for (const Mat4& m : s.skin_matrices)
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(m[i], kIdentity[i], 1e-6f);

  auto bad = s.set_bone_rotation_euler_deg(5, {0, 0, 0});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "bone index 5 out of range (len=3)");
  ASSERT_TRUE(s.set_bone_rotation_euler_deg(0, {0, 0, 90}));
  s.update();
  // The root's quarter turn about z carries its child from (0, 1, 0) to (-1, 0, 0), so the
  // parent's rotation reaches the child's position.
  expect_near(*s.bone_world_position(1), {-1, 0, 0});
  EXPECT_FALSE(s.bone_world_position(3));

  Skeleton many;
  // The bones all share one name, so names need not be unique.
  for (size_t i = 0; i < kMaxBones; ++i) ASSERT_TRUE(many.add_bone("b", std::nullopt, {0, 0, 0}));
  auto over = many.add_bone("one more", std::nullopt, {0, 0, 0});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "too many bones (at most 1024)");
}

TEST(Skinning, WeightsNormalsAndShortLists) {
  // One vertex per case, each starting at (1, 0, 0), so a changed position shows which bones
  // reached it.
  SkinnedMesh sk;
  sk.mesh.positions = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  sk.mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};  // one short
  sk.mesh.indices = {0, 1, 2};
  sk.joints = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {7, 0, 0, 0}};  // one short
  sk.weights = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  // A translation moves positions but must leave normals alone; the quarter turn about z changes
  // both.
  Mat4 lift = mat4_translation({0, 2, 0});
  Mat4 turn = quat_matrix(quat_from_euler_xyz({0, 0, 1.5707964f}));
  std::vector<Mat4> same = {lift, lift};
  Mesh out = skin_mesh_cpu(sk, same, 2);
  EXPECT_EQ(out.positions[0], (Vec3{1, 2, 0}));
  EXPECT_EQ(out.positions[1], out.positions[0]);  // (0.5, 0.5) on equal bones: as (1, 0)
  EXPECT_EQ(out.positions[2], (Vec3{1, 0, 0}));  // no weight: unchanged
  EXPECT_EQ(out.positions[4], (Vec3{1, 0, 0}));  // its only joint is past the bones
  EXPECT_EQ(out.positions[5], (Vec3{1, 0, 0}));  // beyond the joint list
  // The sixth vertex has no normal in the source, yet the output has one, (0, 1, 0).
  EXPECT_EQ(out.normals[5], (Vec3{0, 1, 0}));
  EXPECT_EQ(out.indices, sk.mesh.indices);

  std::vector<Mat4> mixed = {lift, turn};
  Mesh blend = skin_mesh_cpu(sk, mixed, 2);
  // Weights (1, 1) are divided by their sum: halfway between (1, 2, 0) and (0, 1, 0).
  expect_near(blend.positions[3], {0.5f, 1.5f, 0});
  expect_near(blend.normals[3], normalize(Vec3{-0.5f, 0.5f, 0}));
  // A bone count past the matrices given uses only those.
  EXPECT_EQ(skin_mesh_cpu(sk, std::span(mixed).first(1), 9).positions[3], (Vec3{1, 2, 0}));
}

}  // namespace
