// ParticleEmitter: a particle system as a model the renderer draws. Particles live in world
// space, simulate in the frame step on scaled time (they freeze while the game is paused) and
// draw their spread and speed from the game's seeded Random. The particle list is sized to
// maxParticles once, so playing never allocates; a freed emitter leaves its list to the next
// one that needs room, so a new copy of an effect made during play takes none from the heap.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/picture.h"

class ParticleEmitter : public Component {
 public:
  ~ParticleEmitter() override;

  // --- settings (recipes set them)
  const Picture* picture = nullptr;  // null: the renderer draws a soft dot
  float duration = 1;                // seconds of emission per play (per cycle when looping)
  bool loop = false;                 // a looping emitter bursts again at each cycle
  bool playOnEnable = true;
  float rate = 0;  // particles per second while playing
  int burst = 10;  // emitted at once when playing starts
  float lifetime = 0.6f;
  float speedMin = 1, speedMax = 3;
  float spreadDegrees = 360;    // full width of the cone around the direction
  float directionDegrees = 90;  // 90 is up; in `directionSpace`
  // Local: the direction turns and mirrors with the object (a spray that faces where its object
  // faces). World: it stays fixed in the world whatever the object's rotation (a trail behind
  // an object that spins). Emitted particles live in world space either way: turning the
  // object later moves none of them.
  enum class Space : uint8_t { Local, World };
  Space directionSpace = Space::Local;
  float gravity = 0;  // world units per second squared, pulling down
  float sizeStart = 0.15f, sizeEnd = 0;
  Color colorStart, colorEnd{1, 1, 1, 0};
  int maxParticles = 64;

  // (Re)starts emission: a burst now, then `rate` for `duration`. Live particles carry on.
  void Play();
  // Ends emission; live particles carry on to the end of their lives.
  void Stop();
  // Emits `count` particles now, as many as fit under maxParticles.
  void Emit(int count);
  // Emitting, or a finished non-looping play still has particles alive; false after Stop.
  bool IsPlaying() const;

  struct Particle {
    Vec2 position;
    Vec2 velocity;
    float age;
    float life;
  };
  // The live particles, in world space.
  const std::vector<Particle>& Particles() const { return particles_; }

  // Tops the world's spare lists up to `lists` lists of room for `particles` each, so that a
  // burst of new effects in play (every gem on the field popping at a level change) finds
  // room without the heap. Meant for a moment that may take memory, like a scene load.
  static void KeepSpare(size_t lists, size_t particles);

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void Reserve();

  std::vector<Particle> particles_;
  bool playing_ = false;
  float elapsed_ = 0;    // seconds into the current emission cycle
  float rateCarry_ = 0;  // fractional particles owed by `rate`
};
