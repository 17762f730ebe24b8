// ParticleSystem: an emitter of simple ballistic particles simulated on the CPU and drawn through
// its own instanced batch. Its random numbers are a seeded xorshift64, so a seed replays exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk3d/world/batch.h"

namespace vesk3d {

struct Particle {
  Vec3 position;
  Vec3 velocity;
  float age;
  float lifetime;  // seconds
};
static_assert(sizeof(Particle) == 32);

// The emitter's settings; the defaults are those of the systems scripts make (max_particles,
// start_size, end_size and emit_rate are the script's arguments there).
struct ParticleSettings {
  Vec4 start_color{1.0f, 0.7f, 0.2f, 1.0f};
  Vec4 end_color{0.9f, 0.15f, 0.05f, 0.0f};
  uint64_t max_particles = 1000;
  uint64_t seed = 0x5EEDCAFE12345678ULL;
  Vec3 origin{0, 0, 0};
  float emit_radius = 0.1f;
  Vec3 velocity_min{-0.5f, 1.5f, -0.5f};
  Vec3 velocity_max{0.5f, 3.0f, 0.5f};
  Vec3 acceleration{0, -4.5f, 0};
  float lifetime_min = 0.8f;  // seconds
  float lifetime_max = 1.6f;
  float start_size = 0.1f;
  float end_size = 0.02f;
  float emissive_strength = 1.2f;
  float emit_rate = 0;  // particles per second
};

// Live particles never exceed this many, whatever max_particles says: 4 Mi particles and their
// instances already take 300 MB.
constexpr uint64_t kMaxLiveParticles = uint64_t{1} << 22;

class ParticleSystem {
 public:
  // No particles; the random state starts at the seed, or 0x9E3779B97F4A7C15 for seed 0.
  explicit ParticleSystem(const ParticleSettings& settings = {});

  // Scripts move the origin and may change the other settings between updates.
  ParticleSettings settings;

  // Spawns up to `count` particles, stopping at max_particles.
  void burst(uint64_t count);
  // Emits at the emit rate and ages, accelerates and moves every particle; a particle at the end
  // of its life is replaced by the last one. A dt that is not a positive finite number does
  // nothing.
  void update(float dt);
  // No particles and no carried emission; the random state goes on.
  void clear() {
    particles_.clear();
    emit_accumulator_ = 0;
  }
  size_t active_count() const { return particles_.size(); }
  const std::vector<Particle>& particles() const { return particles_; }
  uint64_t rng_state() const { return rng_state_; }
  float emit_accumulator() const { return emit_accumulator_; }

  // The own batch set from the live particles: colour and size lerped over the life fraction,
  // size at least 0.001, emissive (1 − t/2) × emissive_strength.
  InstancedBatch& draw_batch();
  // The union of position ± max(start size, end size, 0.05) over the live particles.
  Aabb bounds() const;

 private:
  float draw();  // in [0, 1)
  float uniform(float a, float b) { return a + draw() * (b - a); }
  void spawn();
  uint64_t limit() const;

  std::vector<Particle> particles_;
  InstancedBatch batch_{MeshKey::Box{1, 1, 1}, 0};
  uint64_t rng_state_;
  float emit_accumulator_ = 0;
};

inline ParticleSystem particle_system_new(const ParticleSettings& settings) {
  return ParticleSystem(settings);
}

}  // namespace vesk3d
