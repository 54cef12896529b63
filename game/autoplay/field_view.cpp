/*
 * Sorts scene objects by component and tag into small lists, then turns the live ones into plain
 * positions, sizes and speeds. Control runs from Read through EnsureFresh, which decides whether a
 * Scan is due, and Scan hands new objects to Consider. Collider sizes and item values are kept
 * from the scan, while positions, active state and rock speed are read afresh. Pooled objects may
 * be listed while switched off, so Read checks that an entry still exists and is active before
 * using it.
 */
#include "game/autoplay/field_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core.h"
#include "engine/physics.h"
#include "game/core/game_manager.h"
#include "game/hazards/asteroid.h"
#include "game/hazards/block_rock_trigger.h"
#include "game/player/auto_disable.h"
#include "game/player/collect_item.h"
#include "game/player/deal_damage.h"
#include "game/player/player.h"
#include "game/player/shield_item.h"
#include "game/player/speed_item.h"

namespace {

// A scan follows the objects the scene gains later (sparkles, effects) at most this often.
constexpr double kRescanSeconds = 0.5;

// The larger scaled axis wins, so an unevenly scaled object is never taken for smaller than it is:
// radius 0.5 at scale (0.4, 0.6) gives 0.3. A box counts by its longer half side.
float CircleRadius(const SceneObject& o, float fallback) {
  const Collider* c = o.GetComponent<Collider>();
  if (!c) return fallback;
  const Vec3 s = o.LossyScale();
  const float scale = std::max(std::abs(s.x), std::abs(s.y));
  return c->shape == Collider::Shape::Circle
             ? c->radius * scale
             : 0.5f * std::max(c->size.x * std::abs(s.x), c->size.y * std::abs(s.y));
}

// Half extents of an object's collider box (a circle counts as its square).
Vec2 HalfExtents(const SceneObject& o, Vec2 fallback) {
  const Collider* c = o.GetComponent<Collider>();
  if (!c) return fallback;
  const Vec3 s = o.LossyScale();
  if (c->shape == Collider::Shape::Circle) {
    const float r = c->radius * std::max(std::abs(s.x), std::abs(s.y));
    return {r, r};
  }
  return {0.5f * c->size.x * std::abs(s.x), 0.5f * c->size.y * std::abs(s.y)};
}

}  // namespace

FieldView::FieldView() {
  rocks_.reserve(128);
  flames_.reserve(32);
  pickups_.reserve(64);
  blocks_.reserve(4);
}

// The anchor catches a scene change that the address alone could miss, since a new scene may sit
// where the old one was: its objects are gone, so the Ref is empty.
void FieldView::EnsureFresh() {
  const Scene& active = Engine::ActiveScene();
  if (!anchor_ || scene_ != &active) {
    Scan(true);
    return;
  }
  if (active.ObjectCount() == objectCount_) return;
  // Returning here leaves objectCount_ stale on purpose, so the difference is still seen once the
  // wait is over.
  if (Time::UnscaledNow() - scannedAt_ < kRescanSeconds) return;
  Scan(false);
}

void FieldView::Scan(bool fromScratch) {
  const Scene& active = Engine::ActiveScene();
  scene_ = &active;
  objectCount_ = active.ObjectCount();
  scannedAt_ = Time::UnscaledNow();
  if (fromScratch) {
    anchor_.Set(nullptr);
    rocks_.clear();
    flames_.clear();
    pickups_.clear();
    blocks_.clear();
    hasZone_ = hasLeftMarker_ = hasRightMarker_ = false;
    groundFound_ = false;
    lastSeenId_ = 0;
  }
  // Objects stand in creation order: the new ones are at the end.
  const auto& objects = active.Objects();
  // Walks back from the end to the first unseen object: with ids 3, 5, 8, 9 and lastSeenId_ 5 it
  // stops at index 2. After a reset lastSeenId_ is 0, which takes in the whole list.
  size_t first = objects.size();
  while (first > 0 && objects[first - 1]->Id() > lastSeenId_) --first;
  for (size_t i = first; i < objects.size(); ++i) {
    SceneObject& o = *objects[i];
    lastSeenId_ = std::max(lastSeenId_, o.Id());
    if (o.IsDestroyed()) continue;
    if (!anchor_) anchor_.Set(&o);
    Consider(o);
  }
  // Entries of objects that are gone make room for new ones.
  const auto gone = [](const auto& e) { return !e.object; };
  std::erase_if(rocks_, gone);
  std::erase_if(flames_, gone);
  std::erase_if(pickups_, gone);
}

// The first match wins, so a rock that also deals damage is listed as a rock and not as a flame.
// Active state is not tested here, because a pooled object may be switched on later without
// another scan.
void FieldView::Consider(SceneObject& o) {
  if (const Asteroid* a = o.GetComponent<Asteroid>()) {
    RockEntry e;
    e.object.Set(&o);
    // This plain pointer is only good while the entry's Ref is, so test the Ref before following
    // it.
    e.asteroid = a;
    e.radius = CircleRadius(o, 0.25f);
    e.leavesFlame = a->forceSpawnItem && a->forceSpawnItem->Get<DealDamage>();
    rocks_.push_back(std::move(e));
    return;
  }
  if (o.GetComponent<DealDamage>()) {
    FlameEntry e;
    e.object.Set(&o);
    e.halfWidth = HalfExtents(o, {0.225f, 0.3f}).x;
    // Also the width assumed for flames that falling rocks have yet to leave.
    flameHalfWidth_ = e.halfWidth;
    flames_.push_back(std::move(e));
    return;
  }
  if (const CollectItem* c = o.GetComponent<CollectItem>()) {
    PickupEntry e;
    e.object.Set(&o);
    e.pickup.kind = PickupKind::Gem;
    e.pickup.gems = c->gems;
    e.pickup.heavy = c->heavy > 0 ? c->heavy : 1;
    e.pickup.radius = CircleRadius(o, 0.28f);
    pickups_.push_back(std::move(e));
    return;
  }
  if (o.GetComponent<ShieldItem>() || o.GetComponent<SpeedItem>()) {
    PickupEntry e;
    e.object.Set(&o);
    e.pickup.kind = o.GetComponent<ShieldItem>() ? PickupKind::Shield : PickupKind::Speed;
    e.pickup.radius = CircleRadius(o, 0.3f);
    if (const SpeedItem* s = o.GetComponent<SpeedItem>()) {
      e.pickup.boost = s->mulSpeed;
      e.pickup.boostSeconds = s->time;
    }
    pickups_.push_back(std::move(e));
    return;
  }
  if (o.GetComponent<BlockRockTrigger>()) {
    const Vec2 h = HalfExtents(o, {0.6f, 0.5f});
    blocks_.push_back({Ref<SceneObject>(&o), h.x, h.y});
    return;
  }
  if (o.CompareTag("TriggerThrow")) {
    const Vec2 h = HalfExtents(o, {0.5f, 0.6f});
    zone_ = {Ref<SceneObject>(&o), h.x, h.y};
    hasZone_ = true;
  } else if (o.CompareTag("Turn")) {
    const float x = o.Position().x;
    const float hw = HalfExtents(o, {0.15f, 0.75f}).x;
    markerHalfWidth_ = hw;
    // The marker on the left turns a character running left, and the other way round.
    if (x < 0) {
      // With several markers on a side the innermost edge counts, as the character meets it first.
      leftMarkerEdge_ = hasLeftMarker_ ? std::max(leftMarkerEdge_, x + hw) : x + hw;
      hasLeftMarker_ = true;
    } else {
      rightMarkerEdge_ = hasRightMarker_ ? std::min(rightMarkerEdge_, x - hw) : x - hw;
      hasRightMarker_ = true;
    }
  } else if (o.CompareTag("Ground") && o.GetComponent<Collider>()) {
    const Collider* c = o.GetComponent<Collider>();
    const float top =
        o.Position().y + (c->offset.y + 0.5f * c->size.y) * std::abs(o.LossyScale().y);
    groundTop_ = groundFound_ ? std::max(groundTop_, top) : top;
    groundFound_ = true;
  }
}

// On false the lists are empty and hasPlayer is false, but the other fields keep their earlier
// values.
bool FieldView::Read(FieldSnapshot& out) {
  out.rocks.clear();
  out.flames.clear();
  out.pickups.clear();
  out.hasPlayer = false;
  const GameManager* gm = GameManager::Instance;
  const Player* p = gm ? gm->Player : nullptr;
  if (!p) return false;
  EnsureFresh();

  const SceneObject& po = p->Object();
  const Vec3 pos = po.Position();
  out.hasPlayer = true;
  out.playing = p->isPlaying && p->IsActiveAndEnabled();
  out.x = pos.x;
  out.vx = p->velocity.x;
  const Vec2 h = HalfExtents(po, {0.3f, 0.45f});
  float centreY = pos.y;
  if (const Collider* c = po.GetComponent<Collider>()) centreY += c->offset.y * po.LossyScale().y;
  out.halfWidth = h.x;
  out.bottom = centreY - h.y;
  out.top = centreY + h.y;
  out.holding = p->isHoldingItem;
  out.shield = p->usingShield;
  out.boosting = p->isBoostingSpeed;
  out.physicsStep = Time::FixedStep();
  // Speed 35 with multiplier 1 and a step of 0.02 gives 35 * 10 * 0.02 = 7 units per second.
  out.runSpeed = p->speed * 10 * p->multipleSpeed * out.physicsStep;
  out.itemHeavy = p->itemHeavy > 0 ? p->itemHeavy : 1;
  // smoothMove 1 gives 1/21 of the gap per physics step; 0 gives 1, an immediate change.
  out.smoothK = std::clamp(1.0f / (p->smoothMove * 20 + 1), 0.0f, 1.0f);
  out.flameHalfWidth = flameHalfWidth_;

  // Up to three steps of travel pass before a marker acts: the one that first touches, contact
  // begin and contact stay. The centre must not cross the marker's centre in that time, so (0.3 +
  // 0.15) / (3 * 0.02) = 7.5 is the limit.
  out.markerMissSpeed = (h.x + markerHalfWidth_) / (3 * out.physicsStep);
  // Edges are turned into centre positions of the character: -6.25 + 0.3 = -5.95. The marker
  // centre is then worked back from that, -5.95 - 0.3 - 0.15 = -6.4.
  out.leftTurnX = (hasLeftMarker_ ? leftMarkerEdge_ : -6.25f) + h.x;
  out.rightTurnX = (hasRightMarker_ ? rightMarkerEdge_ : 5.85f) - h.x;
  out.leftMarkerX = out.leftTurnX - h.x - markerHalfWidth_;
  out.rightMarkerX = out.rightTurnX + h.x + markerHalfWidth_;
  const SceneObject* zone = hasZone_ ? zone_.object.Get() : nullptr;
  out.zoneActive = zone && zone->IsActive();
  // A closed zone still reports its place, so a plan can wait near it; with no zone the left turn
  // stands in.
  out.zoneX = zone ? zone->Position().x + zone_.halfWidth + h.x : out.leftTurnX;

  for (const RockEntry& e : rocks_) {
    const SceneObject* o = e.object.Get();
    if (!o || !o->IsActive()) continue;
    const Vec3 rp = o->Position();
    FieldRock r;
    r.x = rp.x;
    r.y = rp.y;
    r.radius = e.radius;
    r.speed = e.asteroid->speed;
    r.leavesFlame = e.leavesFlame;
    r.endY = groundTop_;
    // A block counts only if the rock overlaps it sideways and its centre is above the block's.
    // The highest such top wins over the ground, so a block at y -1 with half height 0.5 ends the
    // fall at -0.5.
    for (const AreaEntry& b : blocks_) {
      const SceneObject* bo = b.object.Get();
      if (!bo || !bo->IsActive()) continue;
      const Vec3 bp = bo->Position();
      if (std::abs(rp.x - bp.x) < b.halfWidth + e.radius && rp.y > bp.y)
        r.endY = std::max(r.endY, bp.y + b.halfHeight);
    }
    out.rocks.push_back(r);
  }
  for (const FlameEntry& e : flames_) {
    const SceneObject* o = e.object.Get();
    if (!o || !o->IsActive()) continue;
    out.flames.push_back({o->Position().x, e.halfWidth});
  }
  for (const PickupEntry& e : pickups_) {
    const SceneObject* o = e.object.Get();
    if (!o || !o->IsActive()) continue;
    // Works on a copy, so the stored entry keeps only what the scan measured.
    FieldPickup pk = e.pickup;
    const Vec3 ip = o->Position();
    pk.x = ip.x;
    pk.y = ip.y;
    out.pickups.push_back(pk);
  }
  return true;
}
