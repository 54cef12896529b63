/*
 * Draws the canvases of the UI tree into the letterboxed viewport. Draw first captures the
 * mapping, the pressed and focused buttons and the lip height, which the other methods read, so
 * they make sense only during a Draw. Each canvas is walked object by object: DrawObject decides
 * whether an object shows, works out its rect, opacity and dimming, and hands its images and
 * labels to their own methods. Badges and focus frames are held on a stack until the walk leaves
 * their button. The caption goes over everything.
 */
#include "platform/sdl/ui_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/ui.h"
#include "platform/sdl/draw_calls.h"

namespace {

constexpr float kPi = 3.14159265f;

// Clamped first, so the cast cannot wrap; 0.5 becomes 128.
Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f)); }
SDL_Color ToSdl(Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// An object counts as within itself.
bool IsWithin(const SceneObject* o, const SceneObject* ancestor) {
  for (; o; o = o->Parent())
    if (o == ancestor) return true;
  return false;
}

// The first one in component order, or null when there is none.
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
    // Tested after the button, so a button on the canvas object itself still counts.
    if (p->GetComponent<Canvas>()) break;
  }
  return nullptr;
}

// In reference units, with half a unit of slack for rounding in the layout.
bool CoversScreen(const UiRect::Rect& r) {
  return r.min.x <= 0.5f && r.min.y <= 0.5f && r.max.x >= 1919.5f && r.max.y >= 1079.5f;
}

}  // namespace

UiRenderer::UiRenderer(SDL_Renderer* renderer, ArtLibrary& art, TextRenderer& text)
    : renderer_(renderer), art_(art), text_(text), panels_(renderer) {
  pending_.reserve(32);
  fan_.reserve(16);
}

// With a lip of 6 pixels, a label on the pressed button moves down by 4.
SDL_FRect UiRenderer::PixelRect(const SceneObject& o) const {
  const UiRect::Rect r = UiRect::RectOf(o);
  SDL_FRect p = mapping_.ToPixels(r.min, r.max);
  // What is on a pressed button sinks with its face (the face itself is drawn sunk).
  if (pressed_ && &o != pressed_ && IsWithin(&o, pressed_))
    p.y += static_cast<float>(std::max(0, lip_ - 2));
  return p;
}

void UiRenderer::DrawFan(SDL_Texture* texture, SDL_FRect r, float fill, SDL_Color c) {
  // Clockwise from the top, out to the rect's edge; the rect's corners are vertices of their
  // own, so the straight runs between them follow the edges exactly.
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, hw = r.w / 2, hh = r.h / 2;
  // The angle from straight up to the top right corner: 45 degrees for a square, more for a wide
  // rect.
  const float corner = std::atan2(hw, hh);
  const float end = Clamp01(fill) * 2 * kPi;
  // At most six are used: the start, four corners and the end.
  float angles[8];
  int n = 0;
  angles[n++] = 0;
  // A square at fill 0.5 gets the angles 0, 45, 135 and 180 degrees, hence three triangles.
  for (float a : {corner, kPi - corner, kPi + corner, 2 * kPi - corner})
    if (a < end) angles[n++] = a;
  angles[n++] = end;
  const auto vertexAt = [&](float a) {
    const float dx = std::sin(a), dy = -std::cos(a);  // pixel rows grow downwards
    // The ray stops at whichever edge it meets first. A direction almost parallel to an edge gets
    // a huge distance for it, so the other edge decides and nothing is divided by zero.
    const float t = std::min(std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f,
                             std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f);
    const float x = cx + dx * t, y = cy + dy * t;
    // SDL refuses texture coordinates even a rounding error outside 0..1.
    return SDL_Vertex{{x, y}, c, {Clamp01((x - r.x) / r.w), Clamp01((y - r.y) / r.h)}};
  };
  // SDL takes separate triangles rather than a fan, so the centre is repeated for each one.
  fan_.clear();
  const SDL_Vertex centre{{cx, cy}, c, {0.5f, 0.5f}};
  for (int i = 0; i + 1 < n; ++i) {
    fan_.push_back(centre);
    fan_.push_back(vertexAt(angles[i]));
    fan_.push_back(vertexAt(angles[i + 1]));
  }
  if (!fan_.empty())
    draw_calls::RenderGeometry(renderer_, texture, fan_.data(), static_cast<int>(fan_.size()), nullptr, 0);
}

// Draws an image that has no picture. `owner` is the button whose face this is, or null; it
// decides the corner radius and the look. `c` is already tinted, and `alpha` is the fade alone.
void UiRenderer::DrawPanel(const UiImage& image, const Button* owner, SDL_FRect r, Color c,
                           float alpha) {
  const float s = mapping_.scale;
  const UiRect::Rect ref = UiRect::RectOf(image.Object());
  if (CoversScreen(ref) && !owner) {
    // A backdrop: a plain fill.
    Color faded = c;
    faded.a *= alpha;
    panels_.FillRect({static_cast<int>(std::round(r.x)), static_cast<int>(std::round(r.y)),
                      static_cast<int>(std::round(r.w)), static_cast<int>(std::round(r.h))},
                     ToSdl(faded));
    return;
  }
  // A button 100 pixels high gets a radius of 28; other panels get 28 reference units. Half the
  // shorter side is the limit, where the corners meet.
  const float radius = std::min(owner ? r.h * 0.28f : 28 * s, std::min(r.w, r.h) * 0.5f);
  if (image.fill == UiImage::Fill::Radial) {
    Color faded = c;
    faded.a *= alpha;
    draw_calls::SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    DrawFan(nullptr, r, image.fillAmount, ToSdl(faded));
    return;
  }
  // Only the width shrinks. The radius and the choice of look go by the full rect, so a bar does
  // not change style as it drains.
  float w = r.w;
  if (image.fill == UiImage::Fill::Horizontal) w = r.w * Clamp01(image.fillAmount);
  PanelArt::Look look = PanelArt::Look::Flat;
  if (owner)
    look = owner->State() == Button::VisualState::Pressed ? PanelArt::Look::Pressed
                                                          : PanelArt::Look::Raised;
  else if (r.w > 200 * s && r.h > 120 * s)
    look = PanelArt::Look::Rimmed;
  const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(r.h));
  // A bar that has run down to less than half a pixel draws nothing.
  if (iw < 1 || ih < 1) return;
  const PanelArt::Panel* panel =
      panels_.Get(iw, ih, static_cast<int>(std::lround(radius)), ToSdl(c), look, lip_);
  if (!panel) return;
  // The panel comes from a cache and may have been drawn with another opacity before, so this is
  // set on each draw.
  draw_calls::SetTextureAlphaMod(panel->texture, Byte(alpha));
  const SDL_Rect dst{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                     panel->width, panel->height};
  draw_calls::RenderCopy(renderer_, panel->texture, nullptr, &dst);
}

void UiRenderer::DrawImage(const UiImage& image, const SceneObject& o, SDL_FRect r, float alpha,
                           Color dim) {
  const Button* owner = nullptr;
  // Only the image that the button names as its target is its face and takes the state tint;
  // others on the same object are dimmed like the rest.
  if (const Button* b = EnabledButton(o); b && b->targetImage == &image) owner = b;
  Color c = image.color;
  c = owner ? Times(c, owner->StateTint()) : Times(c, dim);
  // 0.004 is about one step of an 8-bit alpha (1/255), so less would hardly show.
  if (c.a * alpha < 0.004f || r.w < 0.5f || r.h < 0.5f) return;
  ++elementsDrawn_;
  if (!image.picture) {
    // The panel's own colour is baked into its texture; the fade only sets its opacity.
    DrawPanel(image, owner, r, c, alpha);
    return;
  }
  // With a picture, the fade and the image's own alpha are combined into one texture alpha.
  c.a *= alpha;
  const ArtLibrary::Art& art = art_.Get(image.picture->name, r.w, r.h);
  if (!art.texture) return;
  const SDL_Color sc = ToSdl(c);
  // The modulation stays on a texture between draws, and pictures share art by name, so it is set
  // each time.
  draw_calls::SetTextureColorMod(art.texture, sc.r, sc.g, sc.b);
  draw_calls::SetTextureAlphaMod(art.texture, sc.a);
  draw_calls::SetTextureBlendMode(art.texture, SDL_BLENDMODE_BLEND);
  switch (image.fill) {
    case UiImage::Fill::Radial:
      if (image.fillAmount > 0) {
        // The fan carries the tint and opacity in its vertex colours, so the texture's own are put
        // back to neutral and cannot count twice.
        draw_calls::SetTextureColorMod(art.texture, 255, 255, 255);
        draw_calls::SetTextureAlphaMod(art.texture, 255);
        DrawFan(art.texture, r, image.fillAmount, sc);
      }
      break;
    case UiImage::Fill::Horizontal: {
      const float f = Clamp01(image.fillAmount);
      // The source is cut along with the target, which uncovers the picture from the left instead
      // of squeezing it: art 200 pixels wide at fill 0.25 shows its first 50 columns. At least one
      // column is kept, so the source is not empty.
      const SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(art.width * f))),
                         art.height};
      const SDL_FRect dst{r.x, r.y, r.w * f, r.h};
      if (f > 0) draw_calls::RenderCopyF(renderer_, art.texture, &src, &dst);
      break;
    }
    case UiImage::Fill::None:
      draw_calls::RenderCopyF(renderer_, art.texture, nullptr, &r);
      break;
  }
}

void UiRenderer::DrawLabel(const Label& label, SDL_FRect r, float alpha, Color dim) {
  // The tint is part of the text's colour and so of its cache key: a dimmed label has a texture of
  // its own.
  Color c = Times(label.color, dim);
  c.a *= alpha;
  if (c.a < 0.004f || label.text.empty()) return;
  TextRenderer::Style style;
  style.pixelSize = static_cast<int>(std::lround(label.fontSize * mapping_.scale));
  style.bold = label.bold;
  style.color = ToSdl(c);
  // Light text gets a soft drop shadow, so it reads over bright skies too.
  if (0.3f * c.r + 0.59f * c.g + 0.11f * c.b > 0.5f)
    style.shadowOffset = std::max(1, static_cast<int>(std::lround(3 * mapping_.scale)));
  const TextRenderer::Text* t = text_.Get(label.text, style);
  if (!t) return;
  // Text 300 pixels wide at size 30 in a rect of 200 is asked for again at size 20. There is one
  // such try, and a rect without width skips it.
  if (r.w > 0 && t->width > r.w + 0.5f && style.pixelSize > TextRenderer::kMinSize) {
    // Too long for its rect: a smaller size that fits (sharper than shrinking the texture).
    style.pixelSize =
        std::max(TextRenderer::kMinSize, static_cast<int>(style.pixelSize * r.w / t->width));
    // If the smaller text cannot be had, the first one is drawn, too wide.
    if (const TextRenderer::Text* smaller = text_.Get(label.text, style)) t = smaller;
  }
  const float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
  // Centred by the height without the shadow, so light and dark labels sit at the same level.
  const float glyphs = h - static_cast<float>(t->shadowOffset);
  float x = r.x + (r.w - w) * 0.5f;
  if (label.align == Label::Align::Left) x = r.x;
  if (label.align == Label::Align::Right) x = r.x + r.w - w;
  const float y = r.y + (r.h - glyphs) * 0.5f;
  // Whole pixels and the texture's own size, so the glyphs are not resampled.
  const SDL_FRect dst{std::round(x), std::round(y), w, h};
  draw_calls::SetTextureColorMod(t->texture, 255, 255, 255);
  // The colour is already in the texture; only the opacity is applied here.
  draw_calls::SetTextureAlphaMod(t->texture, Byte(c.a));
  draw_calls::RenderCopyF(renderer_, t->texture, nullptr, &dst);
  ++elementsDrawn_;
}

std::string_view UiRenderer::BadgeOf(const Button& button) const {
  // Enter presses the focused button (see InputMapper), so the Enter badge goes with the focus:
  // a button with Enter as its shortcut gives it up while another holds the focus.
  const std::string_view shortcut = button.shortcut;
  // With no focus, buttons show their own shortcuts. With one, the focused button shows its
  // shortcut, or Enter if it has none, and another button loses its badge only if that says Enter.
  if (!focused_) return shortcut;
  if (&button == focused_) return shortcut.empty() ? std::string_view("Enter") : shortcut;
  return shortcut == "Enter" ? std::string_view() : shortcut;
}

// The badge takes the button's fade, halved when the button cannot be used.
void UiRenderer::DrawBadge(const Button& button, std::string_view text, float alpha) {
  const float s = mapping_.scale;
  const SDL_FRect r = PixelRect(button.Object());
  TextRenderer::Style style;
  style.pixelSize = static_cast<int>(std::lround(24 * s));
  style.bold = true;
  style.color = {255, 240, 170, 255};
  const TextRenderer::Text* t = text_.Get(text, style);
  if (!t) return;
  const bool enabled = button.IsInteractableInHierarchy();
  const float a = alpha * (enabled ? 1.0f : 0.5f);
  // At least as wide as high: at scale 1, text 10 pixels wide gets a 36 x 36 badge, and text 30
  // wide gets 46 x 36.
  const float h = 36 * s, w = std::max(h, t->width + 16 * s);
  // Straddling the button's top-right corner.
  const SDL_FRect badge{r.x + r.w - w + 8 * s, r.y - 8 * s, w, h};
  // If no panel comes back, the text is still drawn.
  if (const PanelArt::Panel* p = panels_.Get(
          static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)),
          static_cast<int>(h * 0.3f), ToSdl({0.06f, 0.06f, 0.1f, 0.85f}), PanelArt::Look::Flat)) {
    draw_calls::SetTextureAlphaMod(p->texture, Byte(a));
    const SDL_Rect at{static_cast<int>(std::lround(badge.x)),
                      static_cast<int>(std::lround(badge.y)), p->width, p->height};
    draw_calls::RenderCopy(renderer_, p->texture, nullptr, &at);
  }
  const SDL_FRect dst{std::round(badge.x + (w - t->width) * 0.5f),
                      std::round(badge.y + (h - t->height) * 0.5f), static_cast<float>(t->width),
                      static_cast<float>(t->height)};
  draw_calls::SetTextureColorMod(t->texture, 255, 255, 255);
  draw_calls::SetTextureAlphaMod(t->texture, Byte(0.95f * a));
  draw_calls::RenderCopyF(renderer_, t->texture, nullptr, &dst);
  ++elementsDrawn_;
}

// At scale 1, t is 5 and the gap 6: the dark ring reaches from 1 to 16 pixels outside the button
// and the yellow one from 6 to 11, which leaves 5 dark pixels on either side of it.
void UiRenderer::DrawFocus(const Button& button) {
  const float s = mapping_.scale;
  const SDL_FRect r = PixelRect(button.Object());
  const float t = std::max(2.0f, std::round(5 * s));
  // Two rings: yellow on a dark one, so the frame reads on the light consent form as well as on
  // the dark panels.
  const auto ring = [&](float gap, float width, Color color) {
    const SDL_FRect o{r.x - gap, r.y - gap, r.w + 2 * gap, r.h + 2 * gap};
    // The top and bottom strips own the corners; the side strips fit between them.
    const SDL_FRect edges[4] = {{o.x, o.y, o.w, width},
                                {o.x, o.y + o.h - width, o.w, width},
                                {o.x, o.y + width, width, o.h - 2 * width},
                                {o.x + o.w - width, o.y + width, width, o.h - 2 * width}};
    const SDL_Color c = ToSdl(color);
    draw_calls::SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    draw_calls::RenderFillRectsF(renderer_, edges, 4);
  };
  // The rings are opaque, so they replace what is under them.
  draw_calls::SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  const float gap = 6 * s;
  ring(gap + 2 * t, 3 * t, {0.06f, 0.06f, 0.1f, 1});
  ring(gap + t, t, Color::Yellow());
}

// `next` is the object about to be drawn, or null at the end of a canvas, which empties the stack.
// The innermost button is on top, so buttons nested in one another finish from the inside out.
void UiRenderer::FlushPending(const SceneObject* next) {
  // A button's badge and focus frame go over everything on it, so they wait until the walk has
  // left its subtree.
  while (!pending_.empty() && (!next || !IsWithin(next, pending_.back().object))) {
    // Copied, because the pop destroys the entry.
    const Pending p = pending_.back();
    pending_.pop_back();
    // Before the badge, which overlaps the same corner and must end up on top. The frame is drawn
    // even when badges are switched off.
    if (p.button == focused_) DrawFocus(*p.button);
    if (!showBadges) continue;
    if (const std::string_view badge = BadgeOf(*p.button); !badge.empty() && p.alpha > 0.05f)
      DrawBadge(*p.button, badge, p.alpha);
  }
}

void UiRenderer::DrawObject(const SceneObject& o) {
  // Has to come before the early returns: an object that is itself skipped can still be the first
  // one outside a button whose badge is waiting.
  FlushPending(&o);
  // Not before the start-up that puts it in order (a panel it hides, the text it sets).
  if (startsPending_ && o.AwaitsStart()) return;
  if (hideControls) {
    // Takes away focusable buttons with everything on them; a tap target that is not focusable
    // stays.
    if (const Button* b = EnclosingButton(o); b && b->focusable) return;
  }
  const float alpha = FadeGroup::AlphaAt(o);
  if (alpha <= 0.004f) return;
  const SDL_FRect r = PixelRect(o);
  // What sits on a disabled button dims with it.
  Color dim = Color::White();
  if (const Button* b = EnclosingButton(o); b && !b->IsInteractableInHierarchy())
    dim = b->disabledTint;
  // Drawn in component order, so a later component covers an earlier one.
  for (const auto& c : o.Components()) {
    if (!c->IsActiveAndEnabled()) continue;
    if (const auto* image = dynamic_cast<const UiImage*>(c.get()))
      DrawImage(*image, o, r, alpha, dim);
    else if (const auto* label = dynamic_cast<const Label*>(c.get()))
      DrawLabel(*label, r, alpha, dim);
  }
  // Queued after the object's own components; the objects below it are still to come and go under
  // the badge.
  if (const Button* b = EnabledButton(o)) {
    const UiRect::Rect ref = UiRect::RectOf(o);
    // A button whose rect has collapsed to one unit or less would leave a badge floating on its
    // own.
    const bool visible = ref.max.x - ref.min.x > 1 && ref.max.y - ref.min.y > 1;
    // Full-screen tap targets are not focusable and carry no badge.
    if (visible && b->focusable && (!b->shortcut.empty() || b == focused_))
      pending_.push_back({&o, b, alpha});
  }
}

// FlushPending relies on the walk finishing an object's whole subtree before it goes on to the
// next one.
void UiRenderer::DrawCanvas(const Canvas& canvas) {
  pending_.clear();
  UiTree::Walk(canvas, [this](SceneObject& o) { DrawObject(o); });
  // Emptied per canvas, so a canvas drawn later also covers the badges of this one.
  FlushPending(nullptr);
}

void UiRenderer::Draw(const ScreenMapping& mapping) {
  mapping_ = mapping;
  elementsDrawn_ = 0;
  // Six reference units: 3 pixels at scale 0.5, and no less than 2 at small scales.
  lip_ = std::max(2, static_cast<int>(std::lround(6 * mapping.scale)));
  const Button* pressed = UiInput::Pressed();
  // Pressing a button that is not focusable, such as a full-screen tap target, must not make
  // everything on it sink.
  pressed_ = pressed && pressed->State() == Button::VisualState::Pressed && pressed->focusable
                 ? &pressed->Object()
                 : nullptr;
  focused_ = UiInput::Focused();
  startsPending_ = Engine::StartsPending();
  const SDL_Rect viewport = mapping.Viewport();
  // Keeps the UI off the letterbox bars. The clip stays set on the renderer, so it is lifted again
  // at the end.
  draw_calls::RenderSetClipRect(renderer_, &viewport);
  for (const Canvas* canvas : UiTree::Canvases()) DrawCanvas(*canvas);
  if (!caption.empty()) DrawCaption();
  draw_calls::RenderSetClipRect(renderer_, nullptr);
}

void UiRenderer::DrawCaption() {
  TextRenderer::Style style;
  style.pixelSize =
      std::max(TextRenderer::kMinSize, static_cast<int>(std::lround(40 * mapping_.scale)));
  style.bold = true;
  style.color = ToSdl(Color::White());
  const TextRenderer::Text* t = text_.Get(caption, style);
  if (!t) return;
  // A dark strip in the middle of the bottom edge, over the ground, clear of the HUD.
  const float pad = 24 * mapping_.scale;
  const float w = static_cast<float>(t->width) + 2 * pad;
  // Half a pad above and below the text, against a whole one at each side.
  const float h = static_cast<float>(t->height) + pad;
  // The strip is centred 70 units above the bottom edge: row 1010 of a 1920 x 1080 output.
  const SDL_FPoint centre = mapping_.ToPixels({ScreenMapping::kWidth * 0.5f, 70});
  const SDL_FRect strip{std::round(centre.x - w * 0.5f), std::round(centre.y - h * 0.5f), w, h};
  draw_calls::SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  draw_calls::SetRenderDrawColor(renderer_, 10, 12, 20, 200);
  draw_calls::RenderFillRectF(renderer_, &strip);
  const SDL_FRect dst{std::round(strip.x + pad), std::round(strip.y + pad * 0.5f),
                      static_cast<float>(t->width), static_cast<float>(t->height)};
  draw_calls::SetTextureColorMod(t->texture, 255, 255, 255);
  // A label with the same text and style would share this cached texture and may have left it
  // faded.
  draw_calls::SetTextureAlphaMod(t->texture, 255);
  draw_calls::RenderCopyF(renderer_, t->texture, nullptr, &dst);
  ++elementsDrawn_;
}

// Ages the panel cache only. The text renderer is borrowed, and its own EndFrame has to be called
// by whoever runs the frame.
void UiRenderer::EndFrame() { panels_.EndFrame(); }
