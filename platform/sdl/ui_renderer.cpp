#include "platform/sdl/ui_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/picture.h"
#include "engine/ui.h"

namespace {

constexpr float kPi = 3.14159265f;

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f)); }
SDL_Color ToSdl(Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

bool IsWithin(const SceneObject* o, const SceneObject* ancestor) {
  for (; o; o = o->Parent())
    if (o == ancestor) return true;
  return false;
}

const Button* EnabledButton(const SceneObject& o) {
  for (const auto& c : o.Components())
    if (const auto* b = dynamic_cast<const Button*>(c.get()); b && b->IsActiveAndEnabled())
      return b;
  return nullptr;
}

// The nearest enabled button on `o` or above it, within its canvas.
const Button* EnclosingButton(const SceneObject& o) {
  for (const SceneObject* p = &o; p; p = p->Parent()) {
    if (const Button* b = EnabledButton(*p)) return b;
    if (p->GetComponent<Canvas>()) break;
  }
  return nullptr;
}

bool CoversScreen(const UiRect::Rect& r) {
  return r.min.x <= 0.5f && r.min.y <= 0.5f && r.max.x >= 1919.5f && r.max.y >= 1079.5f;
}

}  // namespace

UiRenderer::UiRenderer(SDL_Renderer* renderer, ArtLibrary& art, TextRenderer& text)
    : renderer_(renderer), art_(art), text_(text) {
  pending_.reserve(32);
  fan_.reserve(16);
}

SDL_FRect UiRenderer::PixelRect(const SceneObject& o) const {
  const UiRect::Rect r = UiRect::RectOf(o);
  SDL_FRect p = mapping_.ToPixels(r.min, r.max);
  if (pressed_ && IsWithin(&o, pressed_)) p.y += 4 * mapping_.scale;  // a pressed button sinks
  return p;
}

void UiRenderer::FillRounded(SDL_FRect r, float radius, SDL_Color c) {
  if (c.a == 0 || r.w <= 0 || r.h <= 0) return;
  // Whole pixels, so the corner pieces and the bands meet without seams.
  const float x0 = std::round(r.x), y0 = std::round(r.y);
  const float x1 = std::round(r.x + r.w), y1 = std::round(r.y + r.h);
  const float w = x1 - x0, h = y1 - y0;
  const int rad = static_cast<int>(std::clamp(std::round(radius), 0.0f, std::floor(std::min(w, h) / 2)));
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  if (rad < 2) {
    const SDL_FRect all{x0, y0, w, h};
    SDL_RenderFillRectF(renderer_, &all);
    return;
  }
  const float fr = static_cast<float>(rad);
  const SDL_FRect bands[3] = {{x0 + fr, y0, w - 2 * fr, fr},
                              {x0, y0 + fr, w, h - 2 * fr},
                              {x0 + fr, y1 - fr, w - 2 * fr, fr}};
  SDL_RenderFillRectsF(renderer_, bands, 3);
  const ArtLibrary::Art& disc = art_.Disc(rad);
  if (!disc.texture) return;
  SDL_SetTextureColorMod(disc.texture, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(disc.texture, c.a);
  SDL_SetTextureBlendMode(disc.texture, SDL_BLENDMODE_BLEND);
  const int d = disc.width / 2;
  const SDL_Rect src[4] = {{0, 0, d, d}, {d, 0, d, d}, {0, d, d, d}, {d, d, d, d}};
  const SDL_FRect dst[4] = {{x0, y0, fr, fr},
                            {x1 - fr, y0, fr, fr},
                            {x0, y1 - fr, fr, fr},
                            {x1 - fr, y1 - fr, fr, fr}};
  for (int i = 0; i < 4; ++i) SDL_RenderCopyF(renderer_, disc.texture, &src[i], &dst[i]);
}

void UiRenderer::DrawFan(SDL_Texture* texture, SDL_FRect r, float fill, SDL_Color c) {
  // Clockwise from the top, out to the rect's edge; the rect's corners are vertices of their
  // own, so the straight runs between them follow the edges exactly.
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, hw = r.w / 2, hh = r.h / 2;
  const float corner = std::atan2(hw, hh);
  const float end = Clamp01(fill) * 2 * kPi;
  float angles[8];
  int n = 0;
  angles[n++] = 0;
  for (float a : {corner, kPi - corner, kPi + corner, 2 * kPi - corner})
    if (a < end) angles[n++] = a;
  angles[n++] = end;
  const auto vertexAt = [&](float a) {
    const float dx = std::sin(a), dy = -std::cos(a);  // pixel rows grow downwards
    const float t = std::min(std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f,
                             std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f);
    const float x = cx + dx * t, y = cy + dy * t;
    return SDL_Vertex{{x, y}, c, {(x - r.x) / r.w, (y - r.y) / r.h}};
  };
  fan_.clear();
  const SDL_Vertex centre{{cx, cy}, c, {0.5f, 0.5f}};
  for (int i = 0; i + 1 < n; ++i) {
    fan_.push_back(centre);
    fan_.push_back(vertexAt(angles[i]));
    fan_.push_back(vertexAt(angles[i + 1]));
  }
  if (!fan_.empty())
    SDL_RenderGeometry(renderer_, texture, fan_.data(), static_cast<int>(fan_.size()), nullptr, 0);
}

void UiRenderer::DrawPanel(const UiImage& image, const Button* owner, SDL_FRect r, Color c) {
  const float s = mapping_.scale;
  const UiRect::Rect ref = UiRect::RectOf(image.Object());
  if (CoversScreen(ref) && !owner) {
    // A backdrop: a plain fill.
    FillRounded(r, 0, ToSdl(c));
    return;
  }
  const float radius = std::min(owner ? r.h * 0.28f : 28 * s, std::min(r.w, r.h) * 0.5f);
  if (image.fill == UiImage::Fill::Radial) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    DrawFan(nullptr, r, image.fillAmount, ToSdl(c));
    return;
  }
  SDL_FRect face = r;
  if (image.fill == UiImage::Fill::Horizontal) face.w = r.w * Clamp01(image.fillAmount);
  if (owner) {
    // Raised: a darker lip under the face; pressed, the face sits lower on a thinner lip.
    const bool down = owner->State() == Button::VisualState::Pressed;
    const float lip = (down ? 2.0f : 6.0f) * s;
    SDL_FRect under = face;
    under.y += lip;
    FillRounded(under, radius, ToSdl({c.r * 0.55f, c.g * 0.55f, c.b * 0.55f, c.a}));
    FillRounded(face, radius, ToSdl(c));
    // A soft sheen over the upper half.
    SDL_FRect sheen{face.x + radius * 0.5f, face.y + 3 * s, face.w - radius, face.h * 0.42f};
    FillRounded(sheen, radius * 0.7f, ToSdl({1, 1, 1, 0.10f * c.a}));
    return;
  }
  // A plain panel: a faint lighter rim around it.
  const float rim = 3 * s;
  if (r.w > 200 * s && r.h > 120 * s) {
    SDL_FRect outer{face.x - rim, face.y - rim, face.w + 2 * rim, face.h + 2 * rim};
    FillRounded(outer, radius + rim,
                ToSdl({std::min(1.0f, c.r + 0.22f), std::min(1.0f, c.g + 0.22f),
                       std::min(1.0f, c.b + 0.28f), c.a * 0.9f}));
  }
  FillRounded(face, radius, ToSdl(c));
}

void UiRenderer::DrawImage(const UiImage& image, const SceneObject& o, SDL_FRect r, float alpha,
                           Color dim) {
  const Button* owner = nullptr;
  if (const Button* b = EnabledButton(o); b && b->targetImage == &image) owner = b;
  Color c = image.color;
  c = owner ? Times(c, owner->StateTint()) : Times(c, dim);
  c.a *= alpha;
  if (c.a < 0.004f || r.w < 0.5f || r.h < 0.5f) return;
  ++elementsDrawn_;
  if (!image.picture) {
    DrawPanel(image, owner, r, c);
    return;
  }
  const ArtLibrary::Art& art = art_.Get(image.picture->name, r.w, r.h);
  if (!art.texture) return;
  const SDL_Color sc = ToSdl(c);
  SDL_SetTextureColorMod(art.texture, sc.r, sc.g, sc.b);
  SDL_SetTextureAlphaMod(art.texture, sc.a);
  SDL_SetTextureBlendMode(art.texture, SDL_BLENDMODE_BLEND);
  switch (image.fill) {
    case UiImage::Fill::Radial:
      if (image.fillAmount > 0) {
        SDL_SetTextureColorMod(art.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(art.texture, 255);
        DrawFan(art.texture, r, image.fillAmount, sc);
      }
      break;
    case UiImage::Fill::Horizontal: {
      const float f = Clamp01(image.fillAmount);
      const SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(art.width * f))),
                         art.height};
      const SDL_FRect dst{r.x, r.y, r.w * f, r.h};
      if (f > 0) SDL_RenderCopyF(renderer_, art.texture, &src, &dst);
      break;
    }
    case UiImage::Fill::None:
      SDL_RenderCopyF(renderer_, art.texture, nullptr, &r);
      break;
  }
}

void UiRenderer::DrawLabel(const Label& label, SDL_FRect r, float alpha, Color dim) {
  Color c = Times(label.color, dim);
  c.a *= alpha;
  if (c.a < 0.004f || label.text.empty()) return;
  const int px = static_cast<int>(std::lround(label.fontSize * mapping_.scale));
  const TextRenderer::Text* t = text_.Get(label.text, px, label.bold);
  if (!t) return;
  float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
  if (r.w > 0 && w > r.w) {  // too long for its rect: shrink to fit
    h *= r.w / w;
    w = r.w;
  }
  float x = r.x + (r.w - w) * 0.5f;
  if (label.align == Label::Align::Left) x = r.x;
  if (label.align == Label::Align::Right) x = r.x + r.w - w;
  const float y = r.y + (r.h - h) * 0.5f;
  SDL_FRect dst{std::round(x), std::round(y), w, h};
  SDL_SetTextureBlendMode(t->texture, SDL_BLENDMODE_BLEND);
  // Light text gets a soft drop shadow, so it reads over bright skies too.
  if (0.3f * c.r + 0.59f * c.g + 0.11f * c.b > 0.5f) {
    const float off = std::max(1.0f, std::round(3 * mapping_.scale));
    SDL_FRect shadow{dst.x, dst.y + off, w, h};
    SDL_SetTextureColorMod(t->texture, 0, 0, 0);
    SDL_SetTextureAlphaMod(t->texture, Byte(c.a * 0.45f));
    SDL_RenderCopyF(renderer_, t->texture, nullptr, &shadow);
  }
  const SDL_Color sc = ToSdl(c);
  SDL_SetTextureColorMod(t->texture, sc.r, sc.g, sc.b);
  SDL_SetTextureAlphaMod(t->texture, sc.a);
  SDL_RenderCopyF(renderer_, t->texture, nullptr, &dst);
  ++elementsDrawn_;
}

void UiRenderer::DrawBadge(const Button& button, float alpha) {
  const float s = mapping_.scale;
  const SDL_FRect r = PixelRect(button.Object());
  const int px = static_cast<int>(std::lround(24 * s));
  const TextRenderer::Text* t = text_.Get(button.shortcut, px, true);
  if (!t) return;
  const bool enabled = button.IsInteractableInHierarchy();
  const float a = alpha * (enabled ? 1.0f : 0.5f);
  const float h = 36 * s, w = std::max(h, t->width + 16 * s);
  // Straddling the button's top-right corner.
  const SDL_FRect badge{r.x + r.w - w + 8 * s, r.y - 8 * s, w, h};
  FillRounded(badge, h * 0.3f, ToSdl({0.06f, 0.06f, 0.1f, 0.85f * a}));
  SDL_FRect dst{std::round(badge.x + (w - t->width) * 0.5f),
                std::round(badge.y + (h - t->height) * 0.5f), static_cast<float>(t->width),
                static_cast<float>(t->height)};
  SDL_SetTextureColorMod(t->texture, 255, 240, 170);
  SDL_SetTextureAlphaMod(t->texture, Byte(0.95f * a));
  SDL_RenderCopyF(renderer_, t->texture, nullptr, &dst);
  ++elementsDrawn_;
}

void UiRenderer::DrawFocus(const Button& button) {
  const float s = mapping_.scale;
  const SDL_FRect r = PixelRect(button.Object());
  const float g = 8 * s, t = std::max(2.0f, std::round(5 * s));
  const SDL_FRect o{r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g};
  const SDL_FRect edges[4] = {{o.x, o.y, o.w, t},
                              {o.x, o.y + o.h - t, o.w, t},
                              {o.x, o.y + t, t, o.h - 2 * t},
                              {o.x + o.w - t, o.y + t, t, o.h - 2 * t}};
  const SDL_Color y = ToSdl(Color::Yellow());
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, y.r, y.g, y.b, 255);
  SDL_RenderFillRectsF(renderer_, edges, 4);
}

void UiRenderer::FlushPending(const SceneObject* next) {
  // A button's badge and focus frame go over everything on it, so they wait until the walk has
  // left its subtree.
  while (!pending_.empty() && (!next || !IsWithin(next, pending_.back().object))) {
    const Pending p = pending_.back();
    pending_.pop_back();
    if (p.button == focused_) DrawFocus(*p.button);
    if (!p.button->shortcut.empty() && p.alpha > 0.05f) DrawBadge(*p.button, p.alpha);
  }
}

void UiRenderer::DrawObject(const SceneObject& o) {
  FlushPending(&o);
  const float alpha = FadeGroup::AlphaAt(o);
  if (alpha <= 0.004f) return;
  const SDL_FRect r = PixelRect(o);
  // What sits on a disabled button dims with it.
  Color dim = Color::White();
  if (const Button* b = EnclosingButton(o); b && !b->IsInteractableInHierarchy())
    dim = b->disabledTint;
  for (const auto& c : o.Components()) {
    if (!c->IsActiveAndEnabled()) continue;
    if (const auto* image = dynamic_cast<const UiImage*>(c.get()))
      DrawImage(*image, o, r, alpha, dim);
    else if (const auto* label = dynamic_cast<const Label*>(c.get()))
      DrawLabel(*label, r, alpha, dim);
  }
  if (const Button* b = EnabledButton(o)) {
    const UiRect::Rect ref = UiRect::RectOf(o);
    const bool visible = ref.max.x - ref.min.x > 1 && ref.max.y - ref.min.y > 1;
    // Full-screen tap targets are not focusable and carry no badge.
    if (visible && b->focusable && (!b->shortcut.empty() || b == focused_))
      pending_.push_back({&o, b, alpha});
  }
}

void UiRenderer::DrawCanvas(const Canvas& canvas) {
  pending_.clear();
  UiTree::Walk(canvas, [this](SceneObject& o) { DrawObject(o); });
  FlushPending(nullptr);
}

void UiRenderer::Draw(const ScreenMapping& mapping) {
  mapping_ = mapping;
  elementsDrawn_ = 0;
  const Button* pressed = UiInput::Pressed();
  pressed_ = pressed && pressed->State() == Button::VisualState::Pressed && pressed->focusable
                 ? &pressed->Object()
                 : nullptr;
  focused_ = UiInput::Focused();
  const SDL_Rect viewport = mapping.Viewport();
  SDL_RenderSetClipRect(renderer_, &viewport);
  for (const Canvas* canvas : UiTree::Canvases()) DrawCanvas(*canvas);
  SDL_RenderSetClipRect(renderer_, nullptr);
}
