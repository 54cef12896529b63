// The game scene's screen-space UI: the canvas with the menu manager, the tap area, the HUD and
// the power-up panel, the start menu, and the pause, continue and game-over panels. The shop and
// the ad prompt are in ui_content_shop.cpp.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/ui_content_kit.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/numbers.h"
#include "engine/picture.h"
#include "engine/ui.h"
#include "game/services/best_run_replay.h"
#include "game/presentation/floating_text.h"
#include "game/presentation/sound_manager.h"
#include "game/ui/action_ui.h"
#include "game/ui/ask_continue_ui.h"
#include "game/ui/controller_ui.h"
#include "game/ui/data_notice.h"
#include "game/ui/focus_pause.h"
#include "game/ui/menu_manager.h"
#include "game/ui/shop_manager.h"
#include "game/ui/timer_ui.h"

using namespace ui_kit;

namespace {

constexpr Vec2 kActionPanelSize{460, 120};

// The game-over panel offers the best run only while there is one to watch and a way to watch
// it, checked each time the panel shows: the run's recording is saved at its death, seconds
// before the panel. (Each check is an answer a replay reads back, so it is not polled.)
class ReplayOffer : public Component {
 public:
  Button* button = nullptr;

  void OnEnable() override {
    if (button) button->interactable = BestRunReplay::Available();
  }
};

// The power-up price lists (assets/prices.json): entry n is the price of purchase n + 1, the
// last one holds for every later purchase.
struct PowerUpPrices {
  std::vector<int32_t> speed{5};
  std::vector<int32_t> shield{5};
};

void ReadPriceList(const nlohmann::json& j, const char* field, std::vector<int32_t>& out) {
  const nlohmann::json& list = j.at(field);
  if (!list.is_array())
    throw std::invalid_argument(fmt::format("(/{}) must be a list of prices", field));
  out.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    // nlohmann would cast a float unchecked.
    const std::optional<int32_t> price = Numbers::JsonToInt<int32_t>(list[i]);
    if (!price)
      throw std::invalid_argument(
          fmt::format("(/{}/{}) must be a whole number, but is {}", field, i, list[i].dump()));
    out.push_back(*price);
  }
  if (out.empty())
    throw std::invalid_argument(fmt::format("(/{}) must hold at least one price", field));
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] < 0)
      throw std::invalid_argument(
          fmt::format("(/{}/{}) must not be negative, but is {}", field, i, out[i]));
}

void from_json(const nlohmann::json& j, PowerUpPrices& p) {
  ReadPriceList(j, "price_speed", p.speed);
  ReadPriceList(j, "price_shield", p.shield);
}

// A bad or missing file has been logged by the loader; the panel then sells at the defaults.
PowerUpPrices LoadPrices() {
  PowerUpPrices prices;
  Assets::Load("prices", prices);
  return prices;
}

const std::vector<std::string> kUiPictures = {
    "ui_gem",        "ui_pause",       "ui_play", "ui_music",   "ui_sound",  "ui_shop",
    "ui_characters", "ui_leaderboard", "ui_home", "ui_restart", "ui_speed",  "ui_shield",
    "ui_close",      "ui_lock",        "ui_ad",   "ui_clock",   "ui_circle", "ui_resume",
    "ui_off"};

// --- pieces of BuildUi

void BuildTapArea(SceneObject& canvas, MenuManager& menu) {
  SceneObject& area = Fill(canvas, "TapArea");
  auto* button = area.AddComponent<Button>();
  button->focusable = false;
  button->tapArea = true;
  button->shortcut = "Space";  // below the Play button, which takes Space on the start menu
  auto* controller = area.AddComponent<ControllerUI>();
  button->AddListener(controller, [controller] { controller->Turn(); });
  // High in the sky, under the clock: the character never goes there, also while the camera
  // pulls back from it at the start of a run.
  SceneObject& hint = Rect(area, "TapHint", {0.5f, 0.75f}, {900, 90});
  AddLabel(hint, "TAP TO TURN", 56, {1, 1, 1, 0.85f}, true);
  controller->txt = &hint;
  menu.Controller = &area;
}

void BuildHud(SceneObject& canvas, MenuManager& menu) {
  SceneObject& hud = Fill(canvas, "HUD");
  menu.UI = &hud;

  menu.headImg = Image(hud, "HeadImage", {0, 1}, {120, 120}, {30, -30}, "", kText);
  menu.headImages = CharacterHeadPictures();
  if (!menu.headImages.empty()) menu.headImg->picture = menu.headImages.front();

  Image(hud, "GemIcon", {0, 1}, {64, 64}, {175, -58}, "ui_gem");
  menu.gemsTxt = Text(hud, "GemsText", {0, 1}, {260, 80}, {250, -50}, "x0", 56, kText, true,
                      Label::Align::Left);

  menu.waveTxt =
      Text(hud, "WaveText", {0.5f, 1}, {420, 80}, {0, -24}, "Wave 1", 56, Color::Yellow(), true);

  SceneObject& timerPanel = Rect(hud, "TimerPanel", {0.5f, 1}, {300, 70}, {0, -104});
  Image(timerPanel, "ClockIcon", {0, 0.5f}, {56, 56}, {20, 0}, "ui_clock");
  Label* clock = Text(timerPanel, "TimerText", {0, 0.5f}, {200, 70}, {90, 0}, "00:00", 50);
  clock->align = Label::Align::Left;
  // The clock runs on an object of its own beside the HUD: the menu hides the HUD at every
  // level change and death, and a component of a hidden object would stop counting.
  auto* timer = canvas.CreateChild("RunClock").AddComponent<TimerUI>();
  timer->timerText = clock;
  timer->timerPanel = &timerPanel;
  timer->startTime = 0;
  timer->countDown = false;
  timer->showMinutesSeconds = true;
  menu.timerUI = timer;

  MenuManager* m = &menu;
  MakeButton(hud, "PauseButton", {1, 1}, {120, 120}, {-30, -30},
             {.icon = "ui_pause", .shortcut = "Esc", .color = kButtonDark},
             [m] { m->PauseGame(); });
  // P pauses too; a button of no size that only the key reaches.
  Button* pKey = MakeButton(hud, "PauseKeyButton", {1, 1}, {0, 0}, {0, 0}, {.shortcut = "P"},
                            [m] { m->PauseGame(); });
  pKey->focusable = false;
  pKey->targetImage->color = {0, 0, 0, 0};
}

void BuildActionPanel(SceneObject& canvas, MenuManager& menu) {
  const PowerUpPrices prices = LoadPrices();
  // Along the top, beside the pause button: the field below stays clear (the right turn at
  // the far end included) and the buttons are big enough for a thumb on a phone.
  SceneObject& panel = Rect(canvas, "ActionUI", {1, 1}, kActionPanelSize, {-170, -30});
  panel.AddComponent<FadeGroup>();
  panel.AddComponent<Animator>();
  auto* action = panel.AddComponent<ActionUI>();
  action->price_speed = prices.speed;
  action->price_shield = prices.shield;
  action->speedItemPrefab = SpeedItemTemplate();
  action->shieldItemPrefab = ShieldItemTemplate();

  const auto powerUp = [&](const std::string& name, Vec2 anchor, const std::string& icon,
                           std::function<void()> buy, Label*& priceLabel) {
    Button* b = MakeButton(panel, name, anchor, {220, kActionPanelSize.y}, {0, 0},
                           {.color = kButtonDark}, std::move(buy));
    Image(b->Object(), "Icon", {0, 0.5f}, {84, 84}, {16, 0}, icon);
    Image(b->Object(), "GemIcon", {0, 0.5f}, {36, 36}, {108, 0}, "ui_gem");
    priceLabel = Text(b->Object(), "Price", {0, 0.5f}, {64, 60}, {148, 0}, "0", 44, kText, true,
                      Label::Align::Left);
    return b;
  };
  action->but_speed = powerUp(
      "SpeedButton", {0, 0.5f}, "ui_speed", [action] { action->BuySpeed(); },
      action->price_speed_txt);
  action->but_shield = powerUp(
      "ShieldButton", {1, 0.5f}, "ui_shield", [action] { action->BuyShield(); },
      action->price_shield_txt);
  action->but_speed->shortcut = "1";
  action->but_shield->shortcut = "2";
  menu.ActionUI = &panel;
}

// The music and sound toggles. The menu manager greys an icon that is off and lays a slash
// over it: a tint alone was hard to read.
void Toggles(SceneObject& parent, MenuManager& menu, const std::string& prefix, Vec2 anchor,
             Vec2 offset) {
  MenuManager* m = &menu;
  Button* music =
      MakeButton(parent, prefix + "MusicToggle", anchor, {110, 110}, offset,
                 {.icon = "ui_music", .shortcut = "M", .color = kButtonDark},
                 [m] { m->TurnMusic(); });
  Button* sound =
      MakeButton(parent, prefix + "SoundToggle", anchor, {110, 110}, {offset.x - 130, offset.y},
                 {.icon = "ui_sound", .shortcut = "S", .color = kButtonDark},
                 [m] { m->TurnSound(); });
  menu.Music.push_back(music->Object().FindChild("Icon")->GetComponent<UiImage>());
  menu.Sound.push_back(sound->Object().FindChild("Icon")->GetComponent<UiImage>());
  const auto offMark = [](Button* toggle) {
    return &Image(toggle->Object(), "OffMark", {0.5f, 0.5f}, {88, 88}, {0, 0}, "ui_off")->Object();
  };
  menu.musicOffMarks.push_back(offMark(music));
  menu.soundOffMarks.push_back(offMark(sound));
}

void BuildStartMenu(SceneObject& canvas, MenuManager& menu, SceneObject*& charactersButton,
                    SceneObject*& shopButton) {
  SceneObject& start = Fill(canvas, "StartUI");
  menu.StartUI = &start;
  Text(start, "Title", {0.5f, 1}, {1100, 190}, {0, -60}, "ROCKFALL", 150, Color::Yellow(), true);
  Text(start, "Subtitle", {0.5f, 1}, {1400, 70}, {0, -250}, "Carry the gems home. Dodge the rocks.",
       44, {1, 1, 1, 0.85f});
  // Left of the character, over the hills: a damaged or unreadable file, said once.
  auto* notice = start.AddComponent<DataNotice>();
  SceneObject& panel = Rect(start, "DataNotice", {0, 1}, {1170, 228}, {40, -340});
  AddImage(panel, "", {0.1f, 0.1f, 0.14f, 0.82f}, false);
  for (int i = 0; i < 6; ++i)
    notice->lines.push_back(Text(panel, "Line" + std::to_string(i), {0.5f, 1}, {1130, 34},
                                 {0, -12.f - 34.f * static_cast<float>(i)}, "", 26,
                                 {1, 0.93f, 0.7f, 1}, false, Label::Align::Left));
  notice->panel = &panel;
  notice->lineHeight = 34;
  notice->panelPadding = 24;
  panel.SetActive(false);

  MenuManager* m = &menu;
  MakeButton(start, "PlayButton", {0.5f, 0}, {460, 150}, {0, 250},
             {.caption = "PLAY", .icon = "ui_play", .shortcut = "Space", .fontSize = 64},
             [m] { m->Play(); });
  // Enter plays too; a button of no size that only the key reaches.
  Button* enterKey = MakeButton(start, "PlayKeyButton", {0.5f, 0}, {0, 0}, {0, 0},
                                {.shortcut = "Enter"}, [m] { m->Play(); });
  enterKey->focusable = false;
  enterKey->targetImage->color = {0, 0, 0, 0};
  // The shop buttons switch the page as well; BuildUi adds that once the shop exists.
  shopButton =
      &MakeButton(start, "ShopButton", {0.5f, 0}, {340, 110}, {-370, 90},
                  {.caption = "SHOP", .icon = "ui_shop", .shortcut = "G", .color = kButtonDark},
                  [m] { m->ShowShop(); })
           ->Object();
  charactersButton = &MakeButton(start, "CharactersButton", {0.5f, 0}, {340, 110}, {0, 90},
                                 {.caption = "CHARACTERS",
                                  .icon = "ui_characters",
                                  .shortcut = "C",
                                  .color = kButtonDark,
                                  .fontSize = 34},
                                 [m] { m->ShowShop(); })
                          ->Object();
  MakeButton(start, "MenuLeaderboardButton", {0.5f, 0}, {340, 110}, {370, 90},
             {.caption = "BEST", .icon = "ui_leaderboard", .shortcut = "L", .color = kButtonDark},
             [m] { m->ShowTimeLeaderboard(); });
  Toggles(start, menu, "", {1, 1}, {-30, -30});
}

void BuildPausePanel(SceneObject& canvas, MenuManager& menu) {
  SceneObject& pause = Fill(canvas, "Pause");
  menu.Pause = &pause;
  Backdrop(pause);
  SceneObject& box = Rect(pause, "Box", {0.5f, 0.5f}, {760, 760});
  AddImage(box, "", kPanel);
  Text(box, "Title", {0.5f, 1}, {700, 110}, {0, -30}, "PAUSED", 84, Color::Yellow(), true);
  MenuManager* m = &menu;
  MakeButton(box, "ResumeButton", {0.5f, 1}, {520, 110}, {0, -170},
             {.caption = "RESUME", .icon = "ui_resume", .shortcut = "Esc"},
             [m] { m->PauseGame(); });
  MakeButton(box, "RestartButton", {0.5f, 1}, {520, 110}, {0, -300},
             {.caption = "RESTART", .icon = "ui_restart", .shortcut = "R", .color = kButtonDark},
             [m] { m->Restart(); });
  MakeButton(box, "HomeButton", {0.5f, 1}, {520, 110}, {0, -430},
             {.caption = "HOME", .icon = "ui_home", .shortcut = "H", .color = kButtonDark},
             [m] { m->Home(); });
  // A row of their own under the HOME button.
  Toggles(box, menu, "Pause", {0.5f, 0}, {65, 40});
  pause.SetActive(false);
}

void BuildContinuePanel(SceneObject& canvas, MenuManager& menu) {
  SceneObject& panel = Fill(canvas, "Continue");
  menu.Continue = &panel;
  Backdrop(panel);
  SceneObject& box = Rect(panel, "Box", {0.5f, 0.5f}, {900, 700});
  AddImage(box, "", kPanel);
  Text(box, "Title", {0.5f, 1}, {860, 110}, {0, -30}, "CONTINUE?", 84, Color::Yellow(), true);

  auto* offer = panel.AddComponent<AskContinueUI>();
  offer->circleImage =
      Image(box, "Circle", {0.5f, 1}, {220, 220}, {0, -150}, "ui_circle", Color::Yellow());
  offer->circleImage->fill = UiImage::Fill::Radial;
  offer->countdownTxt = Text(offer->circleImage->Object(), "CountdownText", {0.5f, 0.5f},
                             {220, 220}, {0, 0}, "", 110, kText, true);

  offer->ButAd = MakeButton(box, "ContinueAdButton", {0.5f, 0}, {380, 120}, {-205, 180},
                            {.caption = "WATCH AD", .icon = "ui_ad", .shortcut = "A"},
                            [offer] { offer->WatchAdForContinue(); });
  offer->ButGems = MakeButton(
      box, "ContinueGemsButton", {0.5f, 0}, {380, 120}, {205, 180},
      {.caption = fmt::format("{}", offer->useGemsCost), .icon = "ui_gem", .shortcut = "G"},
      [offer] { offer->UseGems(); });
  MakeButton(box, "ContinueSkipButton", {0.5f, 0}, {380, 100}, {0, 40},
             {.caption = "NO THANKS", .shortcut = "Esc", .color = kButtonDark, .fontSize = 40},
             [offer] { offer->Skip(); });
  panel.SetActive(false);
}

void BuildGameOverPanel(SceneObject& canvas, MenuManager& menu) {
  SceneObject& over = Fill(canvas, "GameOver");
  menu.GameOver = &over;
  Backdrop(over);
  SceneObject& box = Rect(over, "Box", {0.5f, 0.5f}, {900, 860});
  AddImage(box, "", kPanel);
  Text(box, "Title", {0.5f, 1}, {860, 120}, {0, -30}, "GAME OVER", 92, Color::Yellow(), true);

  // Two times, since they differ after a continue: the whole run as the HUD clock counted it
  // (the menu manager writes it), and the time up to the first death, the one a best time is
  // made of (the best-time display writes it and the record).
  constexpr Color kCaption{1, 1, 1, 0.7f};
  const auto row = [&](const char* name, const char* caption, float y, float height, float size,
                       Color color, bool bold) {
    Text(box, fmt::format("{}Caption", name), {0.5f, 1}, {380, height}, {-200, y}, caption,
         size * 0.8f, kCaption, false, Label::Align::Right);
    return Text(box, fmt::format("{}Text", name), {0.5f, 1}, {300, height}, {160, y}, "00:00",
                size, color, bold, Label::Align::Left);
  };
  menu.runTimeTxt = row("RunTime", "THIS RUN", -160, 64, 54, kText, true);
  row("CurrentTime", "FIRST LIFE", -228, 56, 44, kText, false);
  row("BestTime", "BEST", -288, 56, 44, {1, 1, 1, 0.85f}, false);
  SceneObject& note = Rect(box, "FirstLifeNote", {0.5f, 1}, {840, 40}, {0, -346});
  AddLabel(note, "A best time counts the first life only", 30, kCaption);
  note.SetActive(false);
  menu.firstLifeNote = &note;
  SceneObject& notice = Rect(box, "NewBestTimeNotice", {0.5f, 1}, {600, 60}, {0, -388});
  AddLabel(notice, "NEW RECORD!", 50, Color::Yellow(), true);
  notice.SetActive(false);

  // The buttons stack up from the bottom, clear of the texts above.
  MenuManager* m = &menu;
  MakeButton(box, "GameOverRestartButton", {0.5f, 0}, {520, 110}, {0, 300},
             {.caption = "PLAY AGAIN", .icon = "ui_restart", .shortcut = "R"},
             [m] { m->Restart(); });
  MakeButton(
      box, "GameOverHomeButton", {0.5f, 0}, {250, 110}, {-135, 170},
      {.caption = "HOME", .icon = "ui_home", .shortcut = "H", .color = kButtonDark, .fontSize = 40},
      [m] { m->Home(); });
  MakeButton(box, "LeaderboardButton", {0.5f, 0}, {250, 110}, {135, 170},
             {.caption = "BEST",
              .icon = "ui_leaderboard",
              .shortcut = "L",
              .color = kButtonDark,
              .fontSize = 40},
             [m] { m->ShowTimeLeaderboard(); });
  Button* replay = MakeButton(box, "ReplayButton", {0.5f, 0}, {520, 110}, {0, 40},
                              {.caption = "WATCH BEST RUN",
                               .icon = "ui_play",
                               .shortcut = "V",
                               .color = kButtonDark,
                               .fontSize = 40},
                              [] {
                                SoundManager::Click();
                                BestRunReplay::Watch();  // logs why when it cannot
                              });
  replay->Object().AddComponent<ReplayOffer>()->button = replay;
  over.SetActive(false);
}

}  // namespace

void RegisterUiContent() {
  for (const std::string& name : kUiPictures) Pictures::Add({name, {1, 1}});

  // The floating label: pinned over a world point, it rises, fades and switches itself off.
  Templates::Add(kFloatingLabelTemplate, [](SceneObject& root) {
    root.AddComponent<UiRect>()->Place({0.5f, 0.5f}, {700, 90});
    Label* label = AddLabel(root, "", 52, kText, true);
    auto* text = root.AddComponent<FloatingText>();
    text->floatingText = label;
  });
}

void BuildUi(Scene& scene, DemoRefs& refs) {
  SceneObject& canvas = scene.CreateObject("Canvas");
  canvas.AddComponent<Canvas>()->sortOrder = 0;
  auto* menu = canvas.AddComponent<MenuManager>();
  menu->colorOff = {0.45f, 0.45f, 0.5f, 1};  // a toggle that is off greys out
  canvas.AddComponent<FocusPause>()->menu = menu;
  refs.canvas = &canvas;

  // Children draw in order: the tap area lowest, the prompts on top.
  BuildTapArea(canvas, *menu);
  BuildHud(canvas, *menu);
  BuildActionPanel(canvas, *menu);
  SceneObject* charactersButton = nullptr;
  SceneObject* shopButton = nullptr;
  BuildStartMenu(canvas, *menu, charactersButton, shopButton);
  BuildContinuePanel(canvas, *menu);
  BuildGameOverPanel(canvas, *menu);
  BuildPausePanel(canvas, *menu);

  SceneObject& shop = BuildShop(canvas, *menu);
  menu->Shop = &shop;
  // While the shop is open the start menu under it takes no keys (Space would start a run).
  auto* startGroup = menu->StartUI->AddComponent<FadeGroup>();
  const auto lockStart = [startGroup] { startGroup->interactable = false; };
  charactersButton->GetComponent<Button>()->AddListener(startGroup, lockStart);
  shopButton->GetComponent<Button>()->AddListener(startGroup, lockStart);
  shop.FindChild("CloseShopButton")->GetComponent<Button>()->AddListener(startGroup, [startGroup] {
    startGroup->interactable = true;
  });
  // Each start-menu shop button opens the shop on its page. The switch waits a frame: the
  // shop's tabs show their first page when they first start, which is the frame after opening.
  if (auto* tabs = shop.GetComponent<ShopManager>()) {
    const std::vector<FadeGroup*> pages = tabs->canvasGroups;
    const auto openOn = [tabs](FadeGroup* page) {
      return [tabs, page] {
        tabs->CallLater("OpenOnPage", 0, [tabs, page] { tabs->SwichPanel(page); });
      };
    };
    if (pages.size() >= 2) {
      charactersButton->GetComponent<Button>()->AddListener(tabs, openOn(pages[0]));
      shopButton->GetComponent<Button>()->AddListener(tabs, openOn(pages[1]));
    }
  }

  menu->OravoAds = &BuildAdPrompt(canvas);
  BuildNotEnoughCoins(canvas);
}
