// Particle emission, ballistic update and the instances a frame draws.
#include "vesk3d/world/particles.h"

#include <algorithm>
#include <cmath>

namespace vesk3d {

// Simulates particles on the CPU and rewrites them as instances for drawing. An update emits first
// and then ages and moves the whole list, so new particles already live through that step; bursts
// add to the same list under the same cap. Drawing and bounds only read the list, and both take
// sizes from the current settings.
ParticleSystem::ParticleSystem(const ParticleSettings& s)
    : settings(s), rng_state_(s.seed ? s.seed : 0x9E3779B97F4A7C15ULL) {
  // Room for the usual system at once; a huge max_particles grows the list only as it fills.
  particles_.reserve(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(s.max_particles, 1), 4096)));
}

float ParticleSystem::draw() {
  uint64_t x = rng_state_;
  // A xorshift step: a state of zero would stay zero for good, which is why the constructor
  // replaces a zero seed.
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  rng_state_ = x;
  // The top 24 bits fit a float exactly, so the result is in [0, 1) and never rounds up to 1.
  return static_cast<float>(x >> 40) * 0x1p-24f;
}

uint64_t ParticleSystem::limit() const { return std::min(settings.max_particles, kMaxLiveParticles); }

void ParticleSystem::spawn() {
  const ParticleSettings& s = settings;
  Vec3 offset{0, 0, 0};
  float r = s.emit_radius;
  if (r > 0.0f) {
    float angle = draw() * 6.2831855f;
    // The square root spreads points evenly over the disc's area: a draw of 0.25 lands at half the
    // radius, which encloses a quarter of the area.
    float distance = std::sqrt(draw()) * r;
    offset = {std::cos(angle) * distance, uniform(-r / 4, r / 4), std::sin(angle) * distance};
  }
  Vec3 velocity{uniform(s.velocity_min[0], s.velocity_max[0]),
                uniform(s.velocity_min[1], s.velocity_max[1]),
                uniform(s.velocity_min[2], s.velocity_max[2])};
  // The floors keep the lifetime above zero, as draw_batch divides by it.
  float lifetime = uniform(std::max(s.lifetime_min, 0.01f), std::max(s.lifetime_max, 0.02f));
  particles_.push_back({s.origin + offset, velocity, 0.0f, lifetime});
}

void ParticleSystem::burst(uint64_t count) {
  uint64_t max = limit();
  for (uint64_t i = 0; i < count && particles_.size() < max; ++i) spawn();
}

void ParticleSystem::update(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  const ParticleSettings& s = settings;
  if (s.emit_rate > 0.0f) {
    emit_accumulator_ += s.emit_rate * dt;
    if (std::isfinite(emit_accumulator_)) {
      // The fraction is carried over: a rate of 24 with dt 0.0625 adds 1.5, so one step emits 1
      // and the next, starting from 0.5, emits 2.
      float whole = std::floor(emit_accumulator_);
      emit_accumulator_ -= whole;
      // Counts past the cap all mean "as many as fit".
      burst(whole >= 0x1p63f ? UINT64_MAX : static_cast<uint64_t>(whole));
    } else {
      emit_accumulator_ = 0;
      burst(UINT64_MAX);
    }
  }
  Vec3 dv = s.acceleration * dt;
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // Removal fills the gap with the last particle, so it is cheap but does not keep the list's
      // order.
      p = particles_.back();
      particles_.pop_back();
      continue;  // the moved particle is updated at this index
    }
    p.velocity = p.velocity + dv;
    p.position = p.position + p.velocity * dt;
    ++i;
  }
}

InstancedBatch& ParticleSystem::draw_batch() {
  const ParticleSettings& s = settings;
  batch_.resize(particles_.size());
  for (size_t j = 0; j < particles_.size(); ++j) {
    const Particle& p = particles_[j];
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    Vec4 color;
    for (size_t c = 0; c < 4; ++c) color[c] = s.start_color[c] + (s.end_color[c] - s.start_color[c]) * t;
    float size = std::max(s.start_size + (s.end_size - s.start_size) * t, 0.001f);
    (void)batch_.set_instance(j, p.position, size, color, (1.0f - 0.5f * t) * s.emissive_strength);
  }
  return batch_;
}

Aabb ParticleSystem::bounds() const {
  Aabb box;
  // The larger of both end sizes covers a particle at any age.
  float r = std::max({settings.start_size, settings.end_size, 0.05f});
  for (const Particle& p : particles_) {
    aabb_extend_point(box, p.position - Vec3{r, r, r});
    aabb_extend_point(box, p.position + Vec3{r, r, r});
  }
  return box;
}

}  // namespace vesk3d
