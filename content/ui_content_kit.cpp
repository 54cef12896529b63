/*
 * Builds screen-space UI in layers: a rect builder creates the child and places it, a label or
 * image builder then adds one component to that child, and a button is put together from these
 * pieces. The rect builders return the object so that more can be hung on it, while the others
 * hand back the component for later changes. Nothing is kept between calls.
 */
#include "content/ui_content_kit.h"

#include "engine/picture.h"

namespace ui_kit {

SceneObject& Rect(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size,
                  Vec2 offset) {
  SceneObject& o = parent.CreateChild(name);
  o.AddComponent<UiRect>()->Place(anchor, size, offset);
  return o;
}

SceneObject& Fill(SceneObject& parent, const std::string& name, float inset) {
  SceneObject& o = parent.CreateChild(name);
  o.AddComponent<UiRect>()->Stretch(inset);
  return o;
}

Label* AddLabel(SceneObject& o, const std::string& text, float fontSize, Color color, bool bold,
                Label::Align align) {
  auto* label = o.AddComponent<Label>();
  label->text = text;
  label->fontSize = fontSize;
  label->color = color;
  label->bold = bold;
  label->align = align;
  return label;
}

Label* Text(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset,
            const std::string& text, float fontSize, Color color, bool bold, Label::Align align) {
  return AddLabel(Rect(parent, name, anchor, size, offset), text, fontSize, color, bold, align);
}

UiImage* AddImage(SceneObject& o, const std::string& picture, Color color, bool catchesPointers) {
  auto* image = o.AddComponent<UiImage>();
  // An empty name skips the lookup and leaves the picture null.
  image->picture = picture.empty() ? nullptr : Pictures::Get(picture);
  image->color = color;
  image->raycastTarget = catchesPointers;
  return image;
}

UiImage* Image(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset,
               const std::string& picture, Color color, bool catchesPointers) {
  return AddImage(Rect(parent, name, anchor, size, offset), picture, color, catchesPointers);
}

void Backdrop(SceneObject& panel) { AddImage(Fill(panel, "Backdrop"), "", kBackdrop, true); }

Button* MakeButton(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size,
                   Vec2 offset, const ButtonStyle& params, std::function<void()> onClick) {
  SceneObject& o = Rect(parent, name, anchor, size, offset);
  UiImage* background = AddImage(o, "", params.color, true);
  auto* button = o.AddComponent<Button>();
  button->targetImage = background;
  button->shortcut = params.shortcut;
  // An empty handler is not registered, since calling an empty std::function throws.
  if (onClick) button->AddListener(button, std::move(onClick));

  const bool both = !params.icon.empty() && !params.caption.empty();
  if (!params.icon.empty()) {
    // The shorter side sets the icon's size, so it stays square and fits wide buttons: 320 x 90
    // with a caption gives 55.8.
    const float side = std::min(size.x, size.y) * (both ? 0.62f : 0.7f);
    // With a caption the icon sits at the left end, else in the middle.
    const Vec2 at = both ? Vec2{0, 0.5f} : Vec2{0.5f, 0.5f};
    const Vec2 off = both ? Vec2{size.y * 0.2f, 0} : Vec2{0, 0};
    // The icon keeps the default of not catching pointers, so presses on it are left to the
    // background.
    Image(o, "Icon", at, {side, side}, off, params.icon);
  }
  if (!params.caption.empty()) {
    const float left = both ? size.y * 0.75f : 0;
    SceneObject& caption = o.CreateChild("Caption");
    auto* rect = caption.AddComponent<UiRect>();
    rect->Stretch(8);
    rect->anchoredPosition = {left / 2, 0};
    // Overrides the even stretch to keep the text clear of the icon: at 320 x 90, left is 67.5, so
    // the caption is 236.5 wide and its centre moves right by 33.75, which leaves the right inset
    // at 8. Without an icon this equals the plain stretch.
    rect->sizeDelta = {-16 - left, -16};
    AddLabel(caption, params.caption, params.fontSize, kText, true);
  }
  return button;
}

}  // namespace ui_kit
