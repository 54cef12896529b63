// InputMapper: turns SDL events into the UI's input queue (UiInput), so that every device
// plays through the same buttons a finger does.
//   mouse / touch   a left press and release at the point under it (touches arrive as the
//                   mouse events SDL makes of them, or with fingersAsPointers each finger as a
//                   pointer of its own); the UI routes it to the button there or, outside
//                   every button, to the full-screen tap area
//   Space / Enter   the tap key: the button with that shortcut (Play on the start menu, the
//                   tap area in a run), else a tap on the tap area where no panel covers it;
//                   Enter first activates the focused button, if any
//   Esc, P          KeyPressed("Esc") / KeyPressed("P") (P where no P button can be reached
//                   is Esc: it resumes from the pause panel); other keys KeyPressed(their name)
//   A key never reaches a button that a full-screen panel (a dialog's backdrop, an ad) covers:
//   Space on the privacy dialog does not start the game behind it.
//   arrows          move the focus between buttons
//   gamepad         A activates the focus or taps (on a panel that takes no tap, it puts the
//                   focus on the panel's first button), X and Y tap, Start and B are "Esc", the
//                   D-pad and left stick move the focus, shoulders are "1" and "2"
//   window          losing the focus, minimising or hiding reports AppFocus::Lost, coming
//                   back AppFocus::Gained
#pragma once

#include <SDL2/SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl/screen_mapping.h"

class Button;

class InputMapper {
 public:
  InputMapper() = default;
  ~InputMapper();
  InputMapper(const InputMapper&) = delete;
  InputMapper& operator=(const InputMapper&) = delete;

  // Touch as finger events (SDL's copy of the first finger as the mouse switched off): every
  // finger's tap is a tap, also while another finger rests on the screen.
  bool fingersAsPointers = false;

  // Where the reference screen lies in the output, and output pixels per window point (they
  // differ on high-DPI displays, where the output is rendered at the drawable size).
  void SetMapping(const ScreenMapping& mapping, float pixelsPerPointX = 1,
                  float pixelsPerPointY = 1);
  const ScreenMapping& Mapping() const { return mapping_; }
  // A reference point in window points (where a pointer must go to reach it).
  Vec2 ToPoints(Vec2 reference) const;

  // Queues what the event means for the UI. Returns whether the event was used.
  bool Handle(const SDL_Event& e);
  // Whether the player last played by touch (a finger, not a key or a pad button): the key
  // badges on the buttons then name keys they do not use.
  bool PlayingByTouch() const { return playingByTouch_; }

  // The tap key (Space): its shortcut button, else a tap on the tap area. False when it
  // reached neither (a panel without that key covers the field).
  bool TapKey(std::string_view key = "Space");
  // Queues a tap on the tap area (UiInput::TapArea) at a point no other element covers; false
  // when every point of it is covered (a panel is open) or there is no tap area.
  bool TapTheTapArea();

  // The key name buttons use for a key: "Space", "Enter", "Esc", "A".."Z", "0".."9", else
  // SDL's name; "" for keys that name nothing (modifiers).
  static std::string KeyName(SDL_Keycode key);
  // The button KeyPressed(key) would click (the topmost clickable one with that shortcut), or
  // null.
  static Button* ShortcutTarget(std::string_view key);
  // Whether an element that catches pointers over the whole screen lies above `button` in
  // drawing order: a modal panel that keeps it from the player.
  static bool UnderModal(const Button& button);
  // Queues KeyPressed(key) when its button is there and not under a modal panel.
  static bool PressKey(std::string_view key);

  // Closes the game controllers opened so far (before SDL shuts down).
  void ReleaseControllers();

 private:
  void OnKey(const SDL_KeyboardEvent& k);
  void OnPadButton(Uint8 button);
  void OnPadAxis(const SDL_ControllerAxisEvent& a);
  void OnWindow(const SDL_WindowEvent& w);
  void OnFinger(const SDL_TouchFingerEvent& f);
  void ReleasePointer();
  Vec2 ToReference(int x, int y) const;

  ScreenMapping mapping_ = ScreenMapping::Letterbox(1920, 1080);
  float pixelsPerPointX_ = 1, pixelsPerPointY_ = 1;
  bool pointerDown_ = false;
  bool playingByTouch_ = false;
  struct Finger {
    SDL_FingerID id;
    Vec2 down;  // reference point where it touched
  };
  std::vector<Finger> fingers_;  // on the screen, the one pressing first
  std::vector<SDL_GameController*> pads_;
  int stickX_ = 0, stickY_ = 0;  // latched stick direction, so one push moves once
};
