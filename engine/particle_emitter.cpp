#include "engine/particle_emitter.h"

#include <algorithm>
#include <cmath>

#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/world.h"

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Frame times summed in float land a hair short of the lifetime.
constexpr float kAgeEpsilon = 1e-5f;

using ParticleList = std::vector<ParticleEmitter::Particle>;

// Empty particle lists with room, left by freed emitters. It holds at most as many lists as
// emitters were ever freed and not yet replaced, so it stays within the emitters' high-water
// mark.
struct SpareList {
  // Beside the lists kept at scene loads, an emitter freed in play does not grow it.
  SpareList() { lists.reserve(128); }
  std::vector<ParticleList> lists;
};
std::vector<ParticleList>& SpareLists() { return World::Current().Get<SpareList>().lists; }
}  // namespace

ParticleEmitter::~ParticleEmitter() {
  if (particles_.capacity() == 0) return;
  particles_.clear();
  SpareLists().push_back(std::move(particles_));
}

void ParticleEmitter::KeepSpare(size_t lists, size_t particles) {
  std::vector<ParticleList>& spare = SpareLists();
  size_t roomy = 0;
  for (const ParticleList& l : spare) roomy += l.capacity() >= particles;
  for (; roomy < lists; ++roomy) {
    spare.emplace_back();
    spare.back().reserve(particles);
  }
}

void ParticleEmitter::Reserve() {
  const size_t cap = static_cast<size_t>(std::max(0, maxParticles));
  if (particles_.capacity() >= cap) return;
  // The smallest spare list with room, so that small effects leave the large lists to large ones.
  std::vector<ParticleList>& spare = SpareLists();
  size_t best = spare.size();
  for (size_t i = 0; i < spare.size(); ++i)
    if (spare[i].capacity() >= cap &&
        (best == spare.size() || spare[i].capacity() < spare[best].capacity()))
      best = i;
  if (best < spare.size()) {
    const size_t i = best;
    // Take the spare list, carry the live particles over and leave the old list in its place.
    std::swap(particles_, spare[i]);
    particles_.assign(spare[i].begin(), spare[i].end());
    spare[i].clear();
    if (spare[i].capacity() == 0) {
      std::swap(spare[i], spare.back());
      spare.pop_back();
    }
    return;
  }
  particles_.reserve(cap);
}

void ParticleEmitter::Play() {
  Reserve();
  playing_ = true;
  elapsed_ = 0;
  rateCarry_ = 0;
  Emit(burst);
}

void ParticleEmitter::Stop() { playing_ = false; }

bool ParticleEmitter::IsPlaying() const { return playing_; }

void ParticleEmitter::Emit(int count) {
  Reserve();
  const int room = std::max(0, maxParticles) - static_cast<int>(particles_.size());
  count = std::min(count, room);
  if (count <= 0) return;
  const SceneObject& o = Object();
  const Vec2 origin = o.Position().XY();
  const Quat rotation = directionSpace == Space::World ? Quat::Identity() : o.Rotation();
  for (int i = 0; i < count; ++i) {
    const float angle =
        (directionDegrees + Random::Float(-spreadDegrees * 0.5f, spreadDegrees * 0.5f)) * kDegToRad;
    const float speed = Random::Float(speedMin, speedMax);
    // In local space through the object's rotation, so a turned or mirrored effect sprays the
    // same way relative to it.
    const Vec3 dir = rotation.Rotate(Vec3{std::cos(angle), std::sin(angle), 0});
    particles_.push_back({origin, Vec2{dir.x, dir.y} * speed, 0.0f, lifetime});
  }
}

// Room is made when the emitter is created (with its scene, for a placed one), not at its first
// play in the middle of a run.
void ParticleEmitter::OnCreate() { Reserve(); }

void ParticleEmitter::OnEnable() {
  if (playOnEnable) Play();
}

void ParticleEmitter::OnDisable() {
  // A switched-off effect shows nothing; a pooled copy starts clean when it comes back.
  playing_ = false;
  particles_.clear();
}

void ParticleEmitter::OnFrame() {
  const float dt = Time::Delta();
  if (dt <= 0) return;

  // One pass: each particle ages and moves, and one past its life is replaced by the last one
  // (particles keep no order among themselves), which is then moved in its turn. Each particle
  // moves exactly once and the swaps are those of a move pass followed by a sweep.
  const float fall = gravity * dt;
  Particle* const first = particles_.data();
  size_t live = particles_.size();
  for (size_t i = 0; i < live;) {
    Particle& p = first[i];
    p.age += dt;
    p.velocity.y -= fall;
    p.position = p.position + p.velocity * dt;
    if (p.age + kAgeEpsilon >= p.life) {
      p = first[--live];
      continue;
    }
    ++i;
  }
  particles_.resize(live);

  if (!playing_) return;
  elapsed_ += dt;
  if (elapsed_ + kAgeEpsilon >= duration) {
    if (!loop) {
      // Emission is over; the play counts on while its particles live.
      if (particles_.empty()) playing_ = false;
      return;
    }
    elapsed_ = duration > 0 ? std::fmod(elapsed_, duration) : 0;
    Emit(burst);
  }
  rateCarry_ += rate * dt;
  const int n = static_cast<int>(rateCarry_);
  if (n > 0) {
    rateCarry_ -= static_cast<float>(n);
    Emit(n);
  }
}
