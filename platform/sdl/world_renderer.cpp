#include "platform/sdl/world_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/particle_emitter.h"
#include "engine/physics.h"
#include "engine/picture.h"
#include "engine/scene.h"
#include "engine/sprite_view.h"
#include "engine/view_pose.h"
#include "platform/sdl/draw_calls.h"

namespace {

constexpr float kRadToDeg = 57.29577951f;
// Particles of an object with no sprite on it or above it draw over the characters.
constexpr int kLooseParticleOrder = 15;
constexpr float kTrailMinSpeed = 0.5f;  // world units per second

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f)); }

Color Mix(Color a, Color b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

int SortOrderOf(const ParticleEmitter& e) {
  for (const SceneObject* o = &e.Object(); o; o = o->Parent())
    if (const auto* s = o->GetComponent<SpriteView>()) return s->order;
  return kLooseParticleOrder;
}

}  // namespace

WorldRenderer::WorldRenderer(SDL_Renderer* renderer, ArtLibrary& art)
    : renderer_(renderer), art_(art) {
  items_.reserve(512);
}

void WorldRenderer::Collect(const Scene& scene) {
  // Only then can an object still wait for the start-up that puts it in order.
  const bool startsPending = Engine::StartsPending();
  for (const auto& owned : scene.Objects()) {
    const SceneObject& o = *owned;
    if (!o.IsActive() || o.IsDestroyed() || (startsPending && o.AwaitsStart())) continue;
    int seq = 0;
    for (const auto& c : o.Components()) {
      ++seq;
      if (!c->IsActiveAndEnabled()) continue;
      if (const auto* s = dynamic_cast<const SpriteView*>(c.get())) {
        if (s->picture) items_.push_back({s->order, o.Id(), seq, s, false});
      } else if (const auto* p = dynamic_cast<const ParticleEmitter*>(c.get())) {
        if (!p->Particles().empty()) items_.push_back({SortOrderOf(*p), o.Id(), seq, p, true});
      }
    }
  }
}

Vec2 WorldRenderer::ToPixels(Vec3 world) const {
  if (!cameraTurnShown_) world = cameraCentre_ + cameraTurn_.Rotate(world - cameraCentre_);
  const SDL_FPoint p = mapping_.ToPixels(camera_->WorldToScreen(world));
  return {p.x, p.y};
}

WorldRenderer::Quad WorldRenderer::QuadFrom(SDL_FPoint p00, SDL_FPoint p10, SDL_FPoint p01) {
  const float ux = p10.x - p00.x, uy = p10.y - p00.y;  // along the art's width
  const float vx = p01.x - p00.x, vy = p01.y - p00.y;  // along its height, upwards
  Quad q;
  q.w = std::sqrt(ux * ux + uy * uy);
  q.h = std::sqrt(vx * vx + vy * vy);
  q.centre = {p00.x + (ux + vx) * 0.5f, p00.y + (uy + vy) * 0.5f};
  q.angle = std::atan2(uy, ux) * kRadToDeg;
  // Pixel rows grow downwards, so an unmirrored quad has "up" turned anticlockwise from
  // "along": a positive cross product means the transform mirrors the art.
  const bool mirrored = ux * vy - uy * vx > 0;
  q.flip = SDL_FLIP_NONE;
  if (mirrored) {
    // Upside down along the width is the same as a side flip turned half round.
    q.flip = SDL_FLIP_HORIZONTAL;
    q.angle += 180;
  }
  if (q.angle > 180) q.angle -= 360;
  if (q.angle <= -180) q.angle += 360;
  return q;
}

void WorldRenderer::DrawArt(const ArtLibrary::Art& art, const Quad& turnedQuad, Color tint) {
  Quad q = turnedQuad;
  if (software_ && !art.pixels) {
    // Large art stays upright in software (see the header); a half turn is a flip both ways.
    if (std::abs(q.angle) > 90)
      q.flip = static_cast<SDL_RendererFlip>(q.flip ^ (SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL));
    q.angle = 0;
  }
  if (tint.a < 0.004f || q.w < 0.5f || q.h < 0.5f || !art.texture) return;
  // Off screen: the quad's circle misses the viewport.
  const float r = 0.5f * std::sqrt(q.w * q.w + q.h * q.h);
  const float vx0 = mapping_.left, vy0 = mapping_.top;
  const float vx1 = vx0 + ScreenMapping::kWidth * mapping_.scale;
  const float vy1 = vy0 + ScreenMapping::kHeight * mapping_.scale;
  if (q.centre.x + r < vx0 || q.centre.x - r > vx1 || q.centre.y + r < vy0 || q.centre.y - r > vy1)
    return;

  SDL_FRect dst{q.centre.x - q.w * 0.5f, q.centre.y - q.h * 0.5f, q.w, q.h};
  const bool upright = std::abs(q.angle) < 0.05f;
  if (upright && std::abs(art.width - q.w) <= 1.5f && std::abs(art.height - q.h) <= 1.5f) {
    // Pixel for pixel: the renderer copies rows instead of resampling (the software one by far
    // the most); the art moves by at most a pixel.
    dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(art.width),
           static_cast<float>(art.height)};
  }
  if (art.solid && upright) {
    // One colour throughout (a flash, a fill): a filled rect is far cheaper than a blit.
    const Uint8 a = Byte(art.solidColor.a / 255.0f * tint.a);
    draw_calls::SetRenderDrawBlendMode(renderer_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    draw_calls::SetRenderDrawColor(renderer_, Byte(art.solidColor.r / 255.0f * tint.r),
                           Byte(art.solidColor.g / 255.0f * tint.g),
                           Byte(art.solidColor.b / 255.0f * tint.b), a);
    draw_calls::RenderFillRectF(renderer_, &dst);
    return;
  }
  draw_calls::SetTextureColorMod(art.texture, Byte(tint.r), Byte(tint.g), Byte(tint.b));
  draw_calls::SetTextureAlphaMod(art.texture, Byte(tint.a));
  const bool plain = tint.a >= 0.999f;
  draw_calls::SetTextureBlendMode(art.texture,
                          art.opaque && plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const bool pixelForPixel = upright && q.flip == SDL_FLIP_NONE &&
                             dst.w == static_cast<float>(art.width) &&
                             dst.h == static_cast<float>(art.height);
  if (pixelForPixel && plain && !art.opaque && art.opaqueBottom - art.opaqueTop > 8) {
    // Mostly opaque art (the ground): its opaque rows are copied, only the rest is blended.
    const int top = art.opaqueTop, bottom = art.opaqueBottom;
    const auto part = [&](int y0, int y1, SDL_BlendMode mode) {
      if (y1 <= y0) return;
      draw_calls::SetTextureBlendMode(art.texture, mode);
      const SDL_Rect src{0, y0, art.width, y1 - y0};
      const SDL_FRect d{dst.x, dst.y + static_cast<float>(y0), dst.w, static_cast<float>(y1 - y0)};
      draw_calls::RenderCopyF(renderer_, art.texture, &src, &d);
    };
    part(0, top, SDL_BLENDMODE_BLEND);
    part(top, bottom, SDL_BLENDMODE_NONE);
    part(bottom, art.height, SDL_BLENDMODE_BLEND);
    return;
  }
  if ((!upright || q.flip != SDL_FLIP_NONE) && software_ && std::abs(art.width - q.w) <= 1.5f &&
      std::abs(art.height - q.h) <= 1.5f) {
    // Turning or mirroring at every draw is the software renderer's slowest copy; a turned
    // raster is not.
    if (const ArtLibrary::Art* turned = art_.Turned(art, q.angle, q.flip != SDL_FLIP_NONE)) {
      draw_calls::SetTextureColorMod(turned->texture, Byte(tint.r), Byte(tint.g), Byte(tint.b));
      draw_calls::SetTextureAlphaMod(turned->texture, Byte(tint.a));
      const SDL_FRect t{std::round(q.centre.x - turned->width * 0.5f),
                        std::round(q.centre.y - turned->height * 0.5f),
                        static_cast<float>(turned->width), static_cast<float>(turned->height)};
      draw_calls::RenderCopyF(renderer_, turned->texture, nullptr, &t);
      return;
    }
  }
  SDL_Rect src{0, 0, art.width, art.height};
  // An unscaled copy is clipped by SDL itself, without a temporary surface.
  const bool scaled =
      dst.w != static_cast<float>(art.width) || dst.h != static_cast<float>(art.height);
  if (software_ && upright && scaled && !ClipToViewport(art, q.flip, dst, src)) return;
  if (upright && q.flip == SDL_FLIP_NONE)
    draw_calls::RenderCopyF(renderer_, art.texture, &src, &dst);
  else
    draw_calls::RenderCopyExF(renderer_, art.texture, &src, &dst, upright ? 0.0 : q.angle, nullptr, q.flip);
}

bool WorldRenderer::ClipToViewport(const ArtLibrary::Art& art, SDL_RendererFlip flip,
                                   SDL_FRect& dst, SDL_Rect& src) const {
  const float vx0 = mapping_.left, vy0 = mapping_.top;
  const float vx1 = vx0 + ScreenMapping::kWidth * mapping_.scale;
  const float vy1 = vy0 + ScreenMapping::kHeight * mapping_.scale;
  if (dst.x >= vx0 && dst.y >= vy0 && dst.x + dst.w <= vx1 && dst.y + dst.h <= vy1) return true;
  // One axis: the visible share [a, b] of the destination to whole source pixels that cover
  // it, and back to the share of the destination they fill.
  const auto clip = [](float a, float b, bool mirrored, int size, int& s0, int& s1, float& d0,
                       float& d1) {
    const float from = mirrored ? 1 - b : a, to = mirrored ? 1 - a : b;
    s0 = std::clamp(static_cast<int>(std::floor(from * size)), 0, size);
    s1 = std::clamp(static_cast<int>(std::ceil(to * size)), 0, size);
    const float f0 = static_cast<float>(s0) / size, f1 = static_cast<float>(s1) / size;
    d0 = mirrored ? 1 - f1 : f0;
    d1 = mirrored ? 1 - f0 : f1;
  };
  const float u0 = (std::max(dst.x, vx0) - dst.x) / dst.w;
  const float u1 = (std::min(dst.x + dst.w, vx1) - dst.x) / dst.w;
  const float v0 = (std::max(dst.y, vy0) - dst.y) / dst.h;
  const float v1 = (std::min(dst.y + dst.h, vy1) - dst.y) / dst.h;
  if (u1 <= u0 || v1 <= v0) return false;
  int sx0, sx1, sy0, sy1;
  float dx0, dx1, dy0, dy1;
  clip(u0, u1, flip & SDL_FLIP_HORIZONTAL, art.width, sx0, sx1, dx0, dx1);
  clip(v0, v1, flip & SDL_FLIP_VERTICAL, art.height, sy0, sy1, dy0, dy1);
  src = {sx0, sy0, sx1 - sx0, sy1 - sy0};
  dst = {dst.x + dx0 * dst.w, dst.y + dy0 * dst.h, (dx1 - dx0) * dst.w, (dy1 - dy0) * dst.h};
  return src.w > 0 && src.h > 0;
}

const std::string& WorldRenderer::TrailOf(const Picture& picture) {
  auto it = trails_.find(&picture);
  if (it != trails_.end()) return it->second;
  std::string name = picture.name + "_trail";
  if (!art_.Has(name)) name.clear();
  return trails_.emplace(&picture, std::move(name)).first->second;
}

void WorldRenderer::DrawTrail(const SpriteView& sprite, const Picture& picture) {
  const std::string& trail = TrailOf(picture);
  if (trail.empty()) return;
  const SceneObject& o = sprite.Object();
  const Body* body = o.GetComponent<Body>();
  if (!body) return;
  const Vec2 v = body->Velocity();
  const float speed = v.Length();
  if (speed < kTrailMinSpeed) return;
  // The trail art stands upright with its head at the bottom; its up follows the motion back.
  const Vec3 scale = o.LossyScale();
  const float width = picture.size.x * std::abs(scale.x);
  const float length = width * 2;  // the art's own shape, so it draws pixel for pixel
  const Vec2 back{-v.x / speed, -v.y / speed};
  const Vec2 side{back.y, -back.x};  // the art's x axis, a quarter turn clockwise of up
  const Vec3 head = ViewPose::Position(o);
  const auto at = [&](float x, float y) {
    const Vec2 p =
        ToPixels(Vec3{head.x + side.x * x + back.x * y, head.y + side.y * x + back.y * y, 0});
    return SDL_FPoint{p.x, p.y};
  };
  const float hw = width * 0.5f, tail = length - width * 0.25f;
  const Quad q = QuadFrom(at(-hw, -width * 0.25f), at(hw, -width * 0.25f), at(-hw, tail));
  DrawArt(art_.Get(trail, q.w, q.h), q, {1, 1, 1, sprite.color.a});
}

void WorldRenderer::DrawStreak(const SpriteView& sprite, const Picture& picture) {
  if (!art_.Has(sprite.streak)) return;
  // Drawn for moving right (bright end at the right, behind the sprite) and mirrored when it
  // moves left.
  const Vec3 p = ViewPose::Position(sprite.Object());
  const float h = picture.size.y * 0.8f, w = h * 1.6f;
  const float dir = sprite.streakDirection < 0 ? -1.0f : 1.0f;
  const float cx = p.x - dir * (w * 0.5f + picture.size.x * 0.1f),
              cy = p.y - picture.size.y * 0.05f;
  const auto at = [&](float x, float y) {
    const Vec2 q = ToPixels(Vec3{cx + x * dir, cy + y, 0});
    return SDL_FPoint{q.x, q.y};
  };
  const Quad q =
      QuadFrom(at(-w * 0.5f, -h * 0.5f), at(w * 0.5f, -h * 0.5f), at(-w * 0.5f, h * 0.5f));
  DrawArt(art_.Get(sprite.streak, q.w, q.h), q, {1, 1, 1, sprite.streakAlpha});
}

WorldRenderer::Quad WorldRenderer::SpriteQuad(const SpriteView& sprite) const {
  const Picture& picture = *sprite.picture;
  const SceneObject& o = sprite.Object();
  const float sx = sprite.flipX ? -1.0f : 1.0f, sy = sprite.flipY ? -1.0f : 1.0f;
  const float x0 = -picture.pivot.x * picture.size.x, x1 = x0 + picture.size.x;
  const float y0 = -picture.pivot.y * picture.size.y, y1 = y0 + picture.size.y;
  const ViewPose::Shift drawn = ViewPose::Of(o);
  const auto at = [&](float x, float y) {
    const Vec2 p = ToPixels(drawn.Apply(o.LocalToWorld(Vec3{x * sx, y * sy, 0})));
    return SDL_FPoint{p.x, p.y};
  };
  return QuadFrom(at(x0, y0), at(x1, y0), at(x0, y1));
}

bool WorldRenderer::CoversViewport(const SpriteView& sprite) {
  if (sprite.color.a < 0.999f || sprite.Object().GetComponent<Animator>()) return false;
  const Quad q = SpriteQuad(sprite);
  const ArtLibrary::Art& art = art_.Get(sprite.picture->name, q.w, q.h);
  if (std::abs(q.angle) > 0.05f && !(software_ && !art.pixels)) return false;
  const SDL_Rect v = mapping_.Viewport();
  return art.opaque && q.centre.x - q.w / 2 <= v.x && q.centre.y - q.h / 2 <= v.y &&
         q.centre.x + q.w / 2 >= v.x + v.w && q.centre.y + q.h / 2 >= v.y + v.h;
}

void WorldRenderer::DrawSprite(const SpriteView& sprite) {
  const Picture& picture = *sprite.picture;
  const std::string& name =
      !sprite.pose.empty() && art_.Has(sprite.pose) ? sprite.pose : picture.name;
  if (!sprite.streak.empty()) DrawStreak(sprite, picture);
  DrawTrail(sprite, picture);
  const Quad q = SpriteQuad(sprite);
  DrawArt(art_.Get(name, q.w, q.h), q, sprite.color);
  ++spritesDrawn_;
}

void WorldRenderer::DrawParticles(const ParticleEmitter& e) {
  const Picture* picture = e.picture;
  const float aspect = picture && picture->size.y > 0 ? picture->size.x / picture->size.y : 1;
  for (const ParticleEmitter::Particle& p : e.Particles()) {
    const float t = p.life > 0 ? Clamp01(p.age / p.life) : 1;
    const float size = Lerp(e.sizeStart, e.sizeEnd, t) * pixelsPerUnit_;
    if (size < 0.75f) continue;
    const Color c = Mix(e.colorStart, e.colorEnd, t);
    const Vec2 at = ToPixels(Vec3{p.position.x, p.position.y, 0});
    Quad q{{at.x, at.y}, size * aspect, size, 0, SDL_FLIP_NONE};
    if (picture) {
      DrawArt(art_.Get(picture->name, q.w, q.h), q, c);
    } else {
      // Whole-pixel dots draw pixel for pixel; bigger ones scale the largest.
      const int px = static_cast<int>(std::lround(size));
      const ArtLibrary::Art& dot = art_.Dot(px);
      q.w = q.h = static_cast<float>(px);
      q.centre = {std::round(at.x - px * 0.5f) + px * 0.5f,
                  std::round(at.y - px * 0.5f) + px * 0.5f};
      if (dot.width != px) q.w = q.h = size;
      DrawArt(dot, q, c);
    }
    ++particlesDrawn_;
  }
}

void WorldRenderer::Draw(const Camera& camera, const ScreenMapping& mapping) {
  camera_ = &camera;
  mapping_ = mapping;
  SDL_RendererInfo info;
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  cameraTurnShown_ = !software_;
  cameraCentre_ = camera.Object().Position();
  cameraTurn_ = Quat::FromZ(camera.Object().Rotation().ZDegrees());
  pixelsPerUnit_ = mapping.scale * ScreenMapping::kHeight / (2 * std::max(camera.size, 1e-4f));
  spritesDrawn_ = particlesDrawn_ = 0;

  items_.clear();
  Collect(Engine::ActiveScene());
  Collect(Engine::KeptScene());
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.objectId != b.objectId) return a.objectId < b.objectId;
    return a.seq < b.seq;
  });

  const SDL_Rect viewport = mapping.Viewport();
  // The camera's background only shows where no opaque backdrop covers the view.
  const bool covered = !items_.empty() && !items_.front().particles &&
                       CoversViewport(*static_cast<const SpriteView*>(items_.front().component));
  if (!covered) {
    draw_calls::SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    draw_calls::SetRenderDrawColor(renderer_, Byte(camera.background.r), Byte(camera.background.g),
                           Byte(camera.background.b), 255);
    draw_calls::RenderFillRect(renderer_, &viewport);
  }
  draw_calls::RenderSetClipRect(renderer_, &viewport);
  for (const Item& item : items_) {
    if (item.particles)
      DrawParticles(*static_cast<const ParticleEmitter*>(item.component));
    else
      DrawSprite(*static_cast<const SpriteView*>(item.component));
  }
  draw_calls::RenderSetClipRect(renderer_, nullptr);
}
