// UiRenderer: draws the screen-space UI over the world: the canvases bottom first, each in its
// drawing order (UiTree), with fade-group opacity. Images draw their picture stretched over
// their rect (whole, from the left for a horizontal fill, clockwise from the top for a radial
// one); an image without a picture is a rounded panel in its colour, with a raised look when a
// button tints it. Buttons show their state (normal, pressed, disabled: StateTint, a pressed
// button sinks a little, a disabled one dims what is on it), their shortcut key as a small
// badge, and the gamepad focus as a yellow frame. Labels are single or '\n'-split lines, fitted
// into their rect's width.
#pragma once

#include <SDL2/SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "platform/sdl/art_library.h"
#include "platform/sdl/panel_art.h"
#include "platform/sdl/screen_mapping.h"
#include "platform/sdl/text_renderer.h"

class Button;
class Canvas;
class Label;
class SceneObject;
class UiImage;

class UiRenderer {
 public:
  UiRenderer(SDL_Renderer* renderer, ArtLibrary& art, TextRenderer& text);

  void Draw(const ScreenMapping& mapping);
  // Once per frame, after its passes: ages the panel cache.
  void EndFrame();
  void DropUnused() { panels_.DropUnused(); }

  // Elements drawn by the last Draw (images, labels, badges).
  int ElementsDrawn() const { return elementsDrawn_; }

  // Buttons a player could press (focusable ones) are not drawn: a recording being watched,
  // where no input reaches the game, shows no controls that would not act.
  bool hideControls = false;
  // Key badges on the buttons (off while the player plays by touch).
  bool showBadges = true;
  // A banner along the bottom of the view over everything ("" for none): what is being shown.
  std::string caption;

 private:
  struct Pending {
    const SceneObject* object;
    const Button* button;
    float alpha;
  };

  void DrawCanvas(const Canvas& canvas);
  void DrawObject(const SceneObject& o);
  void DrawImage(const UiImage& image, const SceneObject& o, SDL_FRect r, float alpha, Color dim);
  void DrawPanel(const UiImage& image, const Button* owner, SDL_FRect r, Color c, float alpha);
  void DrawFan(SDL_Texture* texture, SDL_FRect r, float fill, SDL_Color c);
  void DrawLabel(const Label& label, SDL_FRect r, float alpha, Color dim);
  void DrawBadge(const Button& button, std::string_view text, float alpha);
  // The key shown on a button's badge, "" for none.
  std::string_view BadgeOf(const Button& button) const;
  void DrawFocus(const Button& button);
  void DrawCaption();
  void FlushPending(const SceneObject* next);
  SDL_FRect PixelRect(const SceneObject& o) const;

  SDL_Renderer* renderer_;
  ArtLibrary& art_;
  TextRenderer& text_;
  PanelArt panels_;
  int lip_ = 6;  // a raised button's lip in output pixels
  ScreenMapping mapping_;
  const SceneObject* pressed_ = nullptr;
  const Button* focused_ = nullptr;
  bool startsPending_ = false;
  std::vector<Pending> pending_;
  std::vector<SDL_Vertex> fan_;
  int elementsDrawn_ = 0;
};
