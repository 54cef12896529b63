// Small builders for the game scene's screen-space panels: rects, labels, images and buttons
// laid out in the canvas's reference pixels (1920 x 1080, origin bottom-left).
#pragma once

#include <functional>
#include <string>

#include "engine/core.h"
#include "engine/ui.h"

namespace ui_kit {

inline constexpr Color kPanel{0.07f, 0.07f, 0.11f, 0.92f};
inline constexpr Color kBackdrop{0, 0, 0, 0.55f};
inline constexpr Color kButton{0.96f, 0.56f, 0.16f, 1};
inline constexpr Color kButtonDark{0.22f, 0.24f, 0.32f, 1};
inline constexpr Color kText{1, 1, 1, 1};

// A child with a fixed-size rect pinned to `anchor` of the parent (see UiRect::Place).
SceneObject& Rect(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size,
                  Vec2 offset = {0, 0});
// A child filling the parent, `inset` pixels in from each edge.
SceneObject& Fill(SceneObject& parent, const std::string& name, float inset = 0);

Label* AddLabel(SceneObject& o, const std::string& text, float fontSize, Color color = kText,
                bool bold = false, Label::Align align = Label::Align::Center);
Label* Text(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset,
            const std::string& text, float fontSize, Color color = kText, bool bold = false,
            Label::Align align = Label::Align::Center);
// An image of a registered picture ("" for a plain rounded panel).
UiImage* AddImage(SceneObject& o, const std::string& picture, Color color = kText,
                  bool catchesPointers = true);
UiImage* Image(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset,
               const std::string& picture, Color color = kText, bool catchesPointers = false);
// A dimmed full-screen layer that keeps taps from reaching what lies below.
void Backdrop(SceneObject& panel);

struct ButtonStyle {
  std::string caption{};   // "" for an icon-only button
  std::string icon{};      // picture name, "" for none
  std::string shortcut{};  // key name, "" for none
  Color color = kButton;
  float fontSize = 44;
};
// A button with a background image, an optional icon and caption, and one click handler.
Button* MakeButton(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size,
                   Vec2 offset, const ButtonStyle& params, std::function<void()> onClick);

}  // namespace ui_kit

class MenuManager;

namespace ui_kit {

// The shop popup with its character and gem pages (content/ui_content_shop.cpp).
SceneObject& BuildShop(SceneObject& canvas, MenuManager& menu);
// The rewarded-ad prompt and the not-enough-gems message (content/ui_content_shop.cpp).
SceneObject& BuildAdPrompt(SceneObject& canvas);
void BuildNotEnoughCoins(SceneObject& canvas);

}  // namespace ui_kit
