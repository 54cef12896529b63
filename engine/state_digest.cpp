/*
 * Folds the simulation's state into one running FNV-1a hash. Compute feeds a Hasher value by
 * value, and each write continues from the hash the last one left. Two digests are therefore
 * comparable only when the same values went in, in the same order; adding or moving a write
 * changes the result.
 */
#include "engine/state_digest.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/local_prefs.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/time.h"

namespace {

class Hasher {
 public:
  template <class T>
  void Raw(const T& v) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    hash_ = StateDigest::Fnv1a(std::string_view(reinterpret_cast<const char*>(bytes), sizeof(T)),
                               hash_);
  }
  // Length first, so ("ab", "c") and ("a", "bc") differ.
  void Text(std::string_view s) {
    Raw(static_cast<uint64_t>(s.size()));
    hash_ = StateDigest::Fnv1a(s, hash_);
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = StateDigest::kFnvOffset;
};

void AddScene(Hasher& h, const Scene& scene) {
  h.Raw(static_cast<uint64_t>(scene.ObjectCount()));
  for (const auto& owned : scene.Objects()) {
    const SceneObject& o = *owned;
    if (o.IsDestroyed()) continue;
    h.Text(o.Name());
    h.Text(o.tag);
    h.Raw(o.layer);
    // Bit 0 is the object's own switch, bit 1 is IsActive: own switch on with IsActive false gives
    // 1, both true give 3.
    h.Raw(static_cast<uint8_t>(o.IsActiveSelf() | (o.IsActive() << 1)));
    const Vec3 p = o.localPosition, s = o.localScale;
    const Quat q = o.localRotation;
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z}) h.Raw(f);
  }
}

}  // namespace

uint64_t StateDigest::Fnv1a(std::string_view bytes, uint64_t hash) {
  for (const char c : bytes) {
    // Plain char may be signed: without the cast a byte such as 0xE9 would sign-extend and flip
    // the upper 56 bits too.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

uint64_t StateDigest::Compute() {
  Hasher h;
  h.Raw(Time::Frame());
  h.Raw(Time::Now());
  h.Raw(Time::UnscaledNow());
  h.Raw(Time::Scale());
  h.Raw(Random::State());
  h.Text(LocalPrefs::Contents());
  h.Text(Engine::ActiveScene().Name());
  AddScene(h, Engine::ActiveScene());
  AddScene(h, Engine::KeptScene());
  return h.Value();
}

std::string StateDigest::Hex(uint64_t digest) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(digest));
  return buf;
}
