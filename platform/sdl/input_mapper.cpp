/*
 * Translates SDL mouse, touch, keyboard, controller and window events into calls on UiInput and
 * AppFocus. Handle picks the path by event type: pointer positions go from window points through
 * the mapping to reference coordinates, while keys and pad buttons are first checked against the
 * UI tree to see that their button can be reached. SetMapping has to be called again when the
 * output changes, or presses land in the wrong place. pointerDown_ is shared by the mouse, finger
 * and focus-loss paths, so that a release is passed on only after a press that was accepted.
 */
#include "platform/sdl/input_mapper.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/ui.h"
#include "engine/app_focus.h"

namespace {

// Two thresholds keep a stick that trembles around one value from moving the focus again and
// again: it counts as pushed from 16000 and as let go only below 8000.
constexpr Sint16 kStickPush = 16000, kStickRelease = 8000;


// Disabled buttons are passed over, so an object with a disabled button followed by an enabled one
// yields the second.
const Button* EnabledButtonOn(const SceneObject& o) {
  for (const auto& c : o.Components())
    if (const auto* b = dynamic_cast<const Button*>(c.get()); b && b->IsActiveAndEnabled())
      return b;
  return nullptr;
}

}  // namespace

InputMapper::~InputMapper() { ReleaseControllers(); }

// SDL must still be running when the pads are closed, so call this before shutting it down. The
// list is emptied as well, which leaves the destructor nothing to close a second time.
void InputMapper::ReleaseControllers() {
  for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
  pads_.clear();
}

void InputMapper::SetMapping(const ScreenMapping& mapping, float pixelsPerPointX,
                             float pixelsPerPointY) {
  mapping_ = mapping;
  // ToPoints divides by these factors, so a zero or negative one becomes 1.
  pixelsPerPointX_ = pixelsPerPointX > 0 ? pixelsPerPointX : 1;
  pixelsPerPointY_ = pixelsPerPointY > 0 ? pixelsPerPointY : 1;
}

Vec2 InputMapper::ToReference(int x, int y) const {
  return mapping_.ToReference(static_cast<float>(x) * pixelsPerPointX_,
                              static_cast<float>(y) * pixelsPerPointY_);
}

Vec2 InputMapper::ToPoints(Vec2 reference) const {
  const SDL_FPoint p = mapping_.ToPixels(reference);
  return {p.x / pixelsPerPointX_, p.y / pixelsPerPointY_};
}

// Ends a press whose real release will not arrive. The fingers are forgotten first, so a late
// finger-up finds no entry in OnFinger and is ignored; clearing pointerDown_ does the same for a
// late mouse release.
void InputMapper::ReleasePointer() {
  fingers_.clear();
  if (!pointerDown_) return;
  pointerDown_ = false;
  UiInput::PointerUp({-1, -1});
}

// Turns several fingers into the single pointer the UI follows. fingers_.front() is the one being
// pressed; later fingers only wait in the list with the point where they touched, and are reported
// when they lift.
void InputMapper::OnFinger(const SDL_TouchFingerEvent& f) {
  int w = 0, h = 0;
  if (SDL_Window* window = SDL_GetWindowFromID(f.windowID)) SDL_GetWindowSize(window, &w, &h);
  // SDL gives finger positions as fractions of the window: 0.5 in a window 800 points wide is
  // point 400.
  const int x = static_cast<int>(f.x * static_cast<float>(w));
  const int y = static_cast<int>(f.y * static_cast<float>(h));
  if (f.type == SDL_FINGERDOWN) {
    if (!mapping_.InViewport(static_cast<float>(x) * pixelsPerPointX_,
                             static_cast<float>(y) * pixelsPerPointY_))
      return;  // on a letterbox bar
    fingers_.push_back({f.fingerId, ToReference(x, y)});
    if (fingers_.size() == 1) {
      pointerDown_ = true;
      UiInput::PointerDown(fingers_.front().down);
    }
    return;
  }
  auto it = std::find_if(fingers_.begin(), fingers_.end(),
                         [&](const Finger& finger) { return finger.id == f.fingerId; });
  // A finger that came down on a bar, or before ReleasePointer cleared the list, has no entry, so
  // its lift means nothing.
  if (it == fingers_.end()) return;
  // Both values are read before the erase, which invalidates the iterator.
  const bool pressing = it == fingers_.begin();
  const Vec2 down = it->down;
  fingers_.erase(it);
  // The UI follows one pointer: a finger that lifts while another presses is a tap of its own,
  // after which the pressing one presses again; when the pressing one lifts, the next takes over.
  if (pressing) {
    pointerDown_ = false;
    UiInput::PointerUp(ToReference(x, y));
  } else {
    UiInput::PointerDown(down);
    UiInput::PointerUp(ToReference(x, y));
  }
  if (!fingers_.empty()) {
    pointerDown_ = true;
    UiInput::PointerDown(fingers_.front().down);
  }
}

std::string InputMapper::KeyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_SPACE:
      return "Space";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_ESCAPE:
      return "Esc";
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_MODE:
      return "";
    default:
      break;
  }
  // SDL's letter keycodes are the lower-case ASCII codes, so the offset from SDLK_a gives the
  // capital: SDLK_c is 2 further on and becomes "C".
  if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>('A' + key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>('0' + key - SDLK_0));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
    return std::string(1, static_cast<char>('1' + key - SDLK_KP_1));
  // The keypad's 0 comes after its 9 in SDL's numbering, so it falls outside the range above.
  if (key == SDLK_KP_0) return "0";
  return SDL_GetKeyName(key);
}

Button* InputMapper::ShortcutTarget(std::string_view key) {
  const auto& canvases = UiTree::Canvases();
  // Canvases are searched from the last to the first, and the first one with a match ends the
  // search. Inside a canvas a later match replaces an earlier one, so the button walked last wins.
  for (size_t i = canvases.size(); i-- > 0;) {
    Button* found = nullptr;
    UiTree::Walk(*canvases[i], [&](SceneObject& o) {
      Button* b = const_cast<Button*>(EnabledButtonOn(o));
      if (b && b->HasKey(key) && !o.IsDestroyed() && FadeGroup::AllowsInput(o) &&
          b->IsInteractableInHierarchy())
        found = b;
    });
    if (found) return found;
  }
  return nullptr;
}

bool InputMapper::UnderModal(const Button& button) {
  const SceneObject* target = &button.Object();
  // Neither flag is reset between canvases: once the button has been passed, the whole of each
  // later canvas counts as above it. A button that the walk never meets gives false.
  bool seen = false, covered = false;
  for (const Canvas* canvas : UiTree::Canvases()) {
    UiTree::Walk(*canvas, [&](SceneObject& o) {
      if (&o == target) seen = true;
      if (!seen || covered || &o == target || !FadeGroup::AllowsInput(o)) return;
      // What is on the button itself is part of it.
      for (const SceneObject* p = o.Parent(); p; p = p->Parent())
        if (p == target) return;
      // An element stops pointers if it has an enabled button or an active image marked as a
      // raycast target; other elements let the press through.
      bool catches = EnabledButtonOn(o) != nullptr;
      if (!catches)
        if (const auto* image = o.GetComponent<UiImage>())
          catches = image->IsActiveAndEnabled() && image->raycastTarget;
      if (!catches) return;
      const UiRect::Rect r = UiRect::RectOf(o);
      const UiRect::Rect screen = UiRect::Screen();
      // One unit of slack on each side absorbs rounding: on a screen from 0 to 1920, a panel from
      // 0.5 to 1919.5 still counts as covering it.
      covered = r.min.x <= screen.min.x + 1 && r.min.y <= screen.min.y + 1 &&
                r.max.x >= screen.max.x - 1 && r.max.y >= screen.max.y - 1;
    });
    if (covered) return true;
  }
  return false;
}

// The button is looked up only to decide whether the key may pass. What gets queued is the key
// name, not the button.
bool InputMapper::PressKey(std::string_view key) {
  const Button* b = ShortcutTarget(key);
  if (!b || UnderModal(*b)) return false;
  UiInput::KeyPressed(key);
  return true;
}

bool InputMapper::TapTheTapArea() {
  Button* area = UiInput::TapArea();
  if (!area || !area->IsActiveAndEnabled()) return false;
  const UiRect::Rect r = UiRect::RectOf(area->Object());
  // The middle first, then a grid over the rest: the first point where the tap reaches it.
  constexpr int kCols = 9, kRows = 7;
  // Rings are counted outwards from the middle cell, column 4 of row 3, whose point is 4.5/9 and
  // 3.5/7 of the way across, the exact centre. Ring 1 is the 8 cells around it; ring 4 holds only
  // the outermost columns, as the grid has just 3 rows on either side of the middle.
  for (int ring = 0; ring <= std::max(kCols, kRows) / 2; ++ring) {
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kCols; ++col) {
        if (std::max(std::abs(col - kCols / 2), std::abs(row - kRows / 2)) != ring) continue;
        const Vec2 p{r.min.x + (col + 0.5f) / kCols * (r.max.x - r.min.x),
                     r.min.y + (row + 0.5f) / kRows * (r.max.y - r.min.y)};
        if (UiInput::ButtonAt(p) == area) {
          UiInput::Tap(p);
          return true;
        }
      }
    }
  }
  return false;
}

// The tap area is tried only when the key reached no button, so one key press never does both.
bool InputMapper::TapKey(std::string_view key) { return PressKey(key) || TapTheTapArea(); }

void InputMapper::OnKey(const SDL_KeyboardEvent& k) {
  // A held key acts once; SDL's automatic repeats are dropped.
  if (k.repeat) return;
  switch (k.keysym.sym) {
    case SDLK_SPACE:
      TapKey("Space");
      return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // The focused button comes first, then a button with the Enter shortcut, and only then the
      // tap key.
      if (UiInput::Focused())
        UiInput::ActivateFocus();
      else if (!PressKey("Enter"))
        TapKey("Space");
      return;
    case SDLK_p:
      if (!PressKey("P")) PressKey("Esc");
      return;
    case SDLK_LEFT:
      UiInput::MoveFocus(-1, 0);
      return;
    case SDLK_RIGHT:
      UiInput::MoveFocus(1, 0);
      return;
    // Up is positive in MoveFocus, the opposite of the stick's axis, which OnPadAxis negates.
    case SDLK_UP:
      UiInput::MoveFocus(0, 1);
      return;
    case SDLK_DOWN:
      UiInput::MoveFocus(0, -1);
      return;
    default:
      break;
  }
  const std::string name = KeyName(k.keysym.sym);
  if (!name.empty()) PressKey(name);
}

void InputMapper::OnPadButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      if (UiInput::Focused())
        UiInput::ActivateFocus();
      else if (!TapKey("Space"))
        UiInput::MoveFocus(0, 0);  // a dialog over the field: its first button
      break;
    case SDL_CONTROLLER_BUTTON_X:
    case SDL_CONTROLLER_BUTTON_Y:
      TapKey("Space");
      break;
    case SDL_CONTROLLER_BUTTON_START:
    case SDL_CONTROLLER_BUTTON_B:
      PressKey("Esc");
      break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      PressKey("1");
      break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      PressKey("2");
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      UiInput::MoveFocus(-1, 0);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      UiInput::MoveFocus(1, 0);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      UiInput::MoveFocus(0, 1);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      UiInput::MoveFocus(0, -1);
      break;
    default:
      break;
  }
}

void InputMapper::OnPadAxis(const SDL_ControllerAxisEvent& a) {
  // Returns a direction only on the event that crosses the push threshold, otherwise 0. Values of
  // 17000, 20000, 12000, 7000 and 17000 give 1, 0, 0, 0 and 1: 12000 is still held, and 7000 arms
  // the stick again.
  const auto latch = [](int& state, Sint16 v) {
    if (state == 0 && std::abs(v) >= kStickPush) {
      state = v > 0 ? 1 : -1;
      return state;
    }
    if (state != 0 && std::abs(v) < kStickRelease) state = 0;
    return 0;
  };
  if (a.axis == SDL_CONTROLLER_AXIS_LEFTX) {
    if (int d = latch(stickX_, a.value)) UiInput::MoveFocus(d, 0);
  } else if (a.axis == SDL_CONTROLLER_AXIS_LEFTY) {
    if (int d = latch(stickY_, a.value)) UiInput::MoveFocus(0, -d);  // stick down is positive
  }
}

void InputMapper::OnWindow(const SDL_WindowEvent& w) {
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      // A press that was under way will never see its release.
      ReleasePointer();
      AppFocus::Lost();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      AppFocus::Gained();
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN: {
      // Back on screen; in the foreground only once it has the keyboard again.
      SDL_Window* window = SDL_GetWindowFromID(w.windowID);
      // Without a window to ask, the focus is taken as regained.
      if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS)) AppFocus::Gained();
      break;
    }
    default:
      break;
  }
}

bool InputMapper::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      const float px = static_cast<float>(e.button.x) * pixelsPerPointX_;
      const float py = static_cast<float>(e.button.y) * pixelsPerPointY_;
      // pointerDown_ stays false here, so the release that follows a press on a bar is ignored
      // too.
      if (!mapping_.InViewport(px, py)) return false;  // on a letterbox bar
      pointerDown_ = true;
      UiInput::PointerDown(ToReference(e.button.x, e.button.y));
      return true;
    }
    case SDL_MOUSEBUTTONUP:
      // The release is not tested against the viewport: a press that began inside must end even if
      // the mouse was dragged onto a bar.
      if (e.button.button != SDL_BUTTON_LEFT || !pointerDown_) return false;
      pointerDown_ = false;
      UiInput::PointerUp(ToReference(e.button.x, e.button.y));
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
      // Noted even when fingers are not handled as pointers, since the touch then arrives as a
      // mouse event that does not tell where it came from.
      if (e.type == SDL_FINGERDOWN) playingByTouch_ = true;
      if (!fingersAsPointers) return false;
      OnFinger(e.tfinger);
      return true;
    case SDL_KEYDOWN:
      playingByTouch_ = false;
      OnKey(e.key);
      return true;
    case SDL_CONTROLLERDEVICEADDED:
      // For an added device `which` is a device index, but for a removed one it is the instance
      // id, so removal compares the ids of the open pads.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_.push_back(pad);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto it = pads_.begin(); it != pads_.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
          SDL_GameControllerClose(*it);
          pads_.erase(it);
          break;
        }
      }
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
      playingByTouch_ = false;
      OnPadButton(e.cbutton.button);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      // Unlike a pad button, stick movement leaves playingByTouch_ as it was.
      OnPadAxis(e.caxis);
      return true;
    case SDL_WINDOWEVENT:
      OnWindow(e.window);
      return true;
    case SDL_APP_WILLENTERBACKGROUND:
      AppFocus::Lost();
      return true;
    case SDL_APP_DIDENTERFOREGROUND:
      AppFocus::Gained();
      return true;
    default:
      return false;
  }
}
