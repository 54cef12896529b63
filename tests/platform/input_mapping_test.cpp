// SDL events reach the game the way a player means them: a click on a button presses it and
// does not also tap, a click elsewhere taps, keys and gamepad buttons act through the same
// UI, and losing the window's focus during a run pauses it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/ui/controller_ui.h"
#include "game/ui/menu_manager.h"
#include "engine/app_focus.h"
#include "platform/sdl/desktop_app.h"
#include "platform/sdl/input_mapper.h"
#include "tests/support/game_fixture.h"

namespace {

class InputMappingTest : public GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    ControllerUI::onClick->Add(this, [this] { ++taps; });
    input.SetMapping(ScreenMapping::Letterbox(1280, 720));
  }
  void TearDown() override {
    ControllerUI::onClick->Remove(this);
    AppFocus::Reset();
    GameSceneTest::TearDown();
  }

  // A left click at a point of the reference screen, in the window's pixels.
  void Click(Vec2 reference) {
    const SDL_FPoint p = input.Mapping().ToPixels(reference);
    SDL_Event e{};
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Sint32>(p.x);
    e.button.y = static_cast<Sint32>(p.y);
    e.type = SDL_MOUSEBUTTONDOWN;
    input.Handle(e);
    e.type = SDL_MOUSEBUTTONUP;
    input.Handle(e);
    RunFrames(1);
  }
  void Key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    input.Handle(e);
    RunFrames(1);
  }
  void Pad(Uint8 button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = button;
    input.Handle(e);
    RunFrames(1);
  }
  void Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    input.Handle(e);
  }
  static Vec2 CentreOf(const std::string& name) {
    SceneObject* o = Scene::FindByName(name, false);
    EXPECT_NE(o, nullptr) << name;
    return o ? UiRect::RectOf(*o).Center() : Vec2{};
  }
  void StartRun() {
    Click(CentreOf("PlayButton"));
    ASSERT_EQ(Gm().State, GameState::Playing);
    RunSeconds(1.2f);  // the glide; the character runs
    taps = 0;
  }

  InputMapper input;
  int taps = 0;
};

TEST_F(InputMappingTest, AClickOnAButtonPressesItAndDoesNotTap) {
  Click(CentreOf("PlayButton"));
  EXPECT_EQ(Gm().State, GameState::Playing);
  EXPECT_EQ(taps, 0);
  RunSeconds(1.2f);
  Click(CentreOf("PauseButton"));
  EXPECT_EQ(Gm().State, GameState::Pause);
  EXPECT_EQ(taps, 0);
}

TEST_F(InputMappingTest, AClickOutsideEveryButtonTaps) {
  StartRun();
  Click({960, 700});  // the open sky in the middle of the field
  EXPECT_EQ(taps, 1);
  Click({300, 500});
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(Gm().State, GameState::Playing);
}

TEST_F(InputMappingTest, ClicksOnTheLetterboxBarsAreIgnored) {
  // A tall window: bars above and below the 16:9 view.
  input.SetMapping(ScreenMapping::Letterbox(1280, 1000));
  StartRun();
  SDL_Event e{};
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 640;
  e.button.y = 20;  // on the top bar
  e.type = SDL_MOUSEBUTTONDOWN;
  EXPECT_FALSE(input.Handle(e));
  e.type = SDL_MOUSEBUTTONUP;
  EXPECT_FALSE(input.Handle(e));
  RunFrames(1);
  EXPECT_EQ(taps, 0);
  // The same click inside the view taps, at the mapped point.
  Click({960, 700});
  EXPECT_EQ(taps, 1);
}

// A finger on the screen means touch play (the key badges go); a key or a pad button brings
// them back. The mouse leaves it as it was.
TEST_F(InputMappingTest, TouchPlayIsTheLastFingerNotKeyOrPad) {
  EXPECT_FALSE(input.PlayingByTouch());
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.x = finger.tfinger.y = 0.5f;
  input.Handle(finger);
  EXPECT_TRUE(input.PlayingByTouch());
  Click({100, 100});
  EXPECT_TRUE(input.PlayingByTouch());
  Key(SDLK_s);
  EXPECT_FALSE(input.PlayingByTouch());
  input.Handle(finger);
  Pad(SDL_CONTROLLER_BUTTON_B);
  EXPECT_FALSE(input.PlayingByTouch());
}

// Every finger's tap is a tap, also while another finger rests on the screen (the browser on a
// phone; SDL's copy of the first finger as the mouse is off there).
TEST_F(InputMappingTest, EveryFingersTapIsATap) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1280, 720, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  input.fingersAsPointers = true;
  StartRun();
  const auto finger = [&](Uint32 type, SDL_FingerID id, float x) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.windowID = SDL_GetWindowID(window);
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = 0.5f;
    input.Handle(e);
    RunFrames(1);
  };
  finger(SDL_FINGERDOWN, 1, 0.3f);  // rests
  finger(SDL_FINGERDOWN, 2, 0.6f);
  finger(SDL_FINGERUP, 2, 0.6f);
  EXPECT_EQ(taps, 1);
  finger(SDL_FINGERDOWN, 3, 0.7f);
  finger(SDL_FINGERUP, 3, 0.7f);
  EXPECT_EQ(taps, 2);
  finger(SDL_FINGERUP, 1, 0.3f);
  EXPECT_EQ(taps, 3);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(InputMappingTest, KeysPlayTapAndPause) {
  Key(SDLK_SPACE);  // the start menu's Play
  ASSERT_EQ(Gm().State, GameState::Playing);
  EXPECT_EQ(taps, 0);
  RunSeconds(1.2f);
  taps = 0;
  Key(SDLK_SPACE);
  Key(SDLK_RETURN);
  EXPECT_EQ(taps, 2);
  Key(SDLK_ESCAPE);
  EXPECT_EQ(Gm().State, GameState::Pause);
  Key(SDLK_ESCAPE);  // the pause panel's resume
  EXPECT_EQ(Gm().State, GameState::Playing);
  Key(SDLK_p);
  EXPECT_EQ(Gm().State, GameState::Pause);
  Key(SDLK_p);
  EXPECT_EQ(Gm().State, GameState::Playing);
}

TEST_F(InputMappingTest, GamepadTapsPausesAndMovesTheFocus) {
  Pad(SDL_CONTROLLER_BUTTON_A);  // no focus yet: the tap key, Play on the start menu
  ASSERT_EQ(Gm().State, GameState::Playing);
  RunSeconds(1.2f);
  taps = 0;
  Pad(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(taps, 1);
  Pad(SDL_CONTROLLER_BUTTON_START);
  EXPECT_EQ(Gm().State, GameState::Pause);
  Pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  Button* focused = UiInput::Focused();
  ASSERT_NE(focused, nullptr);
  // With a focus, A clicks the focused button instead of tapping.
  int clicks = 0;
  focused->AddListener(&clicks, [&clicks] { ++clicks; });
  Pad(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(taps, 1);
}

TEST_F(InputMappingTest, LosingTheFocusDuringARunPauses) {
  InstallFocusHandlers(nullptr);
  Window(SDL_WINDOWEVENT_FOCUS_LOST);  // on the start menu: nothing to pause
  EXPECT_EQ(Gm().State, GameState::Menu);
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);

  StartRun();
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(Gm().State, GameState::Pause);
  EXPECT_EQ(Time::Scale(), 0);
  Window(SDL_WINDOWEVENT_MINIMIZED);  // still away: no second toggle
  EXPECT_EQ(Gm().State, GameState::Pause);
  // Coming back leaves the run paused until the player resumes it.
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  RunFrames(2);
  EXPECT_EQ(Gm().State, GameState::Pause);
  EXPECT_TRUE(MenuManager::Instance->Pause->IsActive());
}

// A gamepad through SDL itself: a virtual controller, so the events the mapper sees are SDL's
// own (device added, buttons, the stick's axis), as from a real pad.
class VirtualPadTest : public InputMappingTest {
 protected:
  void SetUp() override {
    InputMappingTest::SetUp();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
    sdl = true;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual pad";
    index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) GTEST_SKIP() << SDL_GetError();
    joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (joystick) SDL_JoystickClose(joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    input.ReleaseControllers();
    if (sdl) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    InputMappingTest::TearDown();
  }
  // Hands the events SDL made to the mapper, then runs a frame; counts those of `type`.
  int Deliver(Uint32 type = 0) {
    SDL_PumpEvents();
    int seen = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == type) ++seen;
      input.Handle(e);
    }
    RunFrames(1);
    return seen;
  }
  void Press(SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(joystick, b, 1);
    EXPECT_EQ(Deliver(SDL_CONTROLLERBUTTONDOWN), 1) << SDL_GameControllerGetStringForButton(b);
    SDL_JoystickSetVirtualButton(joystick, b, 0);
    Deliver();
  }
  void Stick(Sint16 y) {
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, y);
    Deliver();
  }

  bool sdl = false;
  int index = -1;
  SDL_Joystick* joystick = nullptr;
};

TEST_F(VirtualPadTest, APadPlaysPausesNavigatesAndResumes) {
  EXPECT_EQ(Deliver(SDL_CONTROLLERDEVICEADDED), 1);
  Press(SDL_CONTROLLER_BUTTON_A);  // the start menu's Play
  ASSERT_EQ(Gm().State, GameState::Playing);
  RunSeconds(1.2f);
  taps = 0;
  Press(SDL_CONTROLLER_BUTTON_X);
  EXPECT_EQ(taps, 1);
  Press(SDL_CONTROLLER_BUTTON_START);
  ASSERT_EQ(Gm().State, GameState::Pause);
  const auto focus = [] { return UiInput::Focused() ? UiInput::Focused()->Object().Name() : ""; };
  // A on a panel that takes no tap puts the focus on its first button.
  EXPECT_EQ(focus(), "");
  Press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(focus(), "ResumeButton");
  EXPECT_EQ(Gm().State, GameState::Pause);
  // One push of the stick moves the focus once, however far it goes; back to the middle and
  // down again moves it on.
  Stick(20000);
  EXPECT_EQ(focus(), "RestartButton");
  Stick(32000);
  EXPECT_EQ(focus(), "RestartButton");
  Stick(0);
  Stick(20000);
  EXPECT_EQ(focus(), "HomeButton");
  Press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  Press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_EQ(focus(), "ResumeButton");
  Press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(Gm().State, GameState::Playing);
  // Back in the run no button holds the focus, so A taps again.
  RunFrames(2);
  EXPECT_EQ(UiInput::Focused(), nullptr);
  taps = 0;
  Press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(taps, 1);
  // The pause panel, opened again, takes the focus by itself now that the player navigates.
  Press(SDL_CONTROLLER_BUTTON_START);
  ASSERT_EQ(Gm().State, GameState::Pause);
  EXPECT_EQ(focus(), "ResumeButton");
}

TEST(KeyNameTest, NamesMatchTheButtonsShortcuts) {
  struct Case {
    SDL_Keycode key;
    const char* name;
  } cases[] = {{SDLK_SPACE, "Space"}, {SDLK_RETURN, "Enter"}, {SDLK_KP_ENTER, "Enter"},
               {SDLK_ESCAPE, "Esc"},  {SDLK_p, "P"},          {SDLK_r, "R"},
               {SDLK_1, "1"},         {SDLK_KP_2, "2"},       {SDLK_LSHIFT, ""}};
  for (const Case& c : cases) EXPECT_EQ(InputMapper::KeyName(c.key), c.name) << c.name;
}

}  // namespace

namespace {

class ModalKeysTest : public InputMappingTest {
 protected:
  void BeforeBoot() override { LocalPrefs::SetInt("GemsAll", 100); }
};

// A key never reaches a button hidden under a full-screen panel: on the pause panel the HUD's
// power-up keys and the tap key do nothing, and P resumes like Esc.
TEST_F(ModalKeysTest, KeysDoNotReachButtonsUnderAPanel) {
  StartRun();
  Key(SDLK_ESCAPE);
  ASSERT_EQ(Gm().State, GameState::Pause);
  const int gems = LocalPrefs::GetInt("GemsAll");
  Key(SDLK_1);  // the speed boost's key, on the HUD under the pause panel
  Key(SDLK_2);
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), gems);
  Key(SDLK_SPACE);
  EXPECT_EQ(taps, 0);
  Key(SDLK_p);
  EXPECT_EQ(Gm().State, GameState::Playing);
  // Back in the run the same key buys the boost.
  Key(SDLK_1);
  EXPECT_LT(LocalPrefs::GetInt("GemsAll"), gems);
}

}  // namespace
