// The shop popup (a character page with one slot per roster entry, and a gem page), the
// rewarded-ad prompt and the not-enough-gems message.
#include <string>
#include <utility>
#include <vector>

#include "content/content.h"
#include "content/ui_content_kit.h"
#include "engine/audio.h"
#include "engine/picture.h"
#include "game/core/global_value.h"
#include "game/ui/main_menu_chracter_choose.h"
#include "game/ui/menu_manager.h"
#include "game/ui/not_enough_coins.h"
#include "game/ui/oravo_ad_ui.h"
#include "game/ui/shop_manager.h"
#include "game/ui/shop_menu_popup_ui.h"
#include "game/ui/update_gem_ui.h"

namespace ui_kit {

namespace {

constexpr Vec2 kSlotSize{300, 500};

// Shows which page is open: its tab in the accent colour, the others dark.
class TabHighlight : public Component {
 public:
  std::vector<std::pair<const FadeGroup*, UiImage*>> tabs;  // page, its tab's background

  void OnFrame() override {
    for (const auto& [page, background] : tabs)
      if (page && background) background->color = page->alpha > 0.5f ? kButton : kButtonDark;
  }
};

// "Character Dash" shows as "Dash".
std::string DisplayName(const std::string& templateName) {
  const std::string prefix = "Character ";
  return templateName.rfind(prefix, 0) == 0 ? templateName.substr(prefix.size()) : templateName;
}

// The slot tints its card white, and yellow once picked, so the card is light and what is on
// it dark; the state word (white, or yellow while locked) sits on a dark pill of its own.
constexpr Color kCardText{0.12f, 0.13f, 0.18f, 1};
constexpr Color kCardCaption{0.12f, 0.13f, 0.18f, 0.72f};

void BuildSlot(SceneObject& page, const Template& character, const Picture* head, float x) {
  SceneObject& slotObj =
      Rect(page, "SlotPlace_" + character.Name(), {0.5f, 0.5f}, kSlotSize, {x, 10});
  auto* slot = slotObj.AddComponent<MainMenu_ChracterChoose>();
  Button* button = MakeButton(slotObj, "Slot_" + character.Name(), {0.5f, 0.5f}, kSlotSize, {0, 0},
                              {.color = Color::White()}, [slot] { slot->OnClick(); });
  SceneObject& o = button->Object();
  slot->CharacterPrefab = &character;
  slot->ButImage = button->targetImage;

  UiImage* portrait = Image(o, "Portrait", {0.5f, 1}, {170, 170}, {0, -20}, "");
  portrait->picture = head;
  Text(o, "Name", {0.5f, 1}, {280, 56}, {0, -196}, DisplayName(character.Name()), 38, kCardText,
       true);

  Image(o, "GemIcon", {0.5f, 1}, {44, 44}, {-40, -262}, "ui_gem");
  slot->pricetxt = Text(o, "Price", {0.5f, 1}, {140, 52}, {64, -258}, "0", 40, kCardText, true,
                        Label::Align::Left);
  Text(o, "SpeedCaption", {0, 1}, {140, 44}, {24, -320}, "SPEED", 30, kCardCaption, false,
       Label::Align::Left);
  slot->speedTxt = Text(o, "Speed", {1, 1}, {110, 44}, {-24, -320}, "0", 32, kCardText, true,
                        Label::Align::Right);
  Text(o, "ShieldCaption", {0, 1}, {140, 44}, {24, -366}, "SHIELD", 30, kCardCaption, false,
       Label::Align::Left);
  slot->shieldTxt = Text(o, "Shield", {1, 1}, {110, 44}, {-24, -366}, "0", 32, kCardText, true,
                         Label::Align::Right);
  Image(o, "StatePill", {0.5f, 0}, {240, 64}, {0, 22}, "", kButtonDark);
  slot->state = Text(o, "State", {0.5f, 0}, {240, 64}, {0, 22}, "UNLOCK", 40, kText, true);

  // Over the portrait while the character is locked; the slot button still takes the tap.
  SceneObject& locked = Rect(o, "Locked", {0.5f, 1}, {180, 180}, {0, -15});
  AddImage(locked, "", {0, 0, 0, 0.6f}, false);
  Image(locked, "LockIcon", {0.5f, 0.5f}, {100, 100}, {0, 0}, "ui_lock");
  slot->Locked = &locked;
}

FadeGroup* BuildCharactersPage(SceneObject& box) {
  SceneObject& page = Fill(box, "CharactersPage", 20);
  auto* group = page.AddComponent<FadeGroup>();
  const std::vector<const Template*> roster = CharacterRoster();
  const std::vector<const Picture*> heads = CharacterHeadPictures();
  const float step = kSlotSize.x + 40;
  const float first = -step * (static_cast<float>(roster.size()) - 1) / 2;
  for (size_t i = 0; i < roster.size(); ++i)
    if (roster[i])
      BuildSlot(page, *roster[i], i < heads.size() ? heads[i] : nullptr,
                first + step * static_cast<float>(i));
  return group;
}

FadeGroup* BuildGemsPage(SceneObject& box) {
  SceneObject& page = Fill(box, "GemsPage", 20);
  auto* group = page.AddComponent<FadeGroup>();
  auto* gems = page.AddComponent<UpdateGemUI>();

  Image(page, "GemIcon", {0.5f, 0.5f}, {120, 120}, {-140, 150}, "ui_gem");
  gems->priceTxt = Text(page, "GemBalanceText", {0.5f, 0.5f}, {300, 110}, {80, 150}, "x0", 84,
                        kText, true, Label::Align::Left);
  Text(page, "Offer", {0.5f, 0.5f}, {1000, 60}, {0, 40},
       fmt::format("Watch an ad and get {} gems", GlobalValue::rewardedVideoAd), 44);

  // The prompt subscribes its reward before the gem page shows the ad; the gem page adds its
  // own handler (cap and readiness checks) when it starts, so it runs second.
  Button* watch = MakeButton(page, "WatchAdGemsButton", {0.5f, 0.5f}, {520, 130}, {0, -90},
                             {.caption = fmt::format("WATCH AD +{}", GlobalValue::rewardedVideoAd),
                              .icon = "ui_ad",
                              .shortcut = "W"},
                             [] {
                               if (OravoAdUI::Instance) OravoAdUI::Instance->ShowRewardAd();
                             });
  gems->adsWatchButton = watch;
  // The page writes the count each time it shows (the daily cap is made after the UI).
  gems->remainingAdsText = Text(page, "RemainingAdsText", {0.5f, 0.5f}, {800, 60}, {0, -210}, "",
                                40, {1, 1, 1, 0.8f});
  Text(page, "GemsPageNoAdText", {0.5f, 0.5f}, {1000, 50}, {0, -280}, "", 36, Color::Yellow());
  return group;
}

}  // namespace

SceneObject& BuildShop(SceneObject& canvas, MenuManager& menu) {
  SceneObject& shop = Fill(canvas, "Shop");
  shop.AddComponent<FadeGroup>();
  shop.AddComponent<ShopMenuPopupUI>();
  auto* tabs = shop.AddComponent<ShopManager>();
  Backdrop(shop);

  SceneObject& box = Rect(shop, "Box", {0.5f, 0.5f}, {1560, 900});
  AddImage(box, "", kPanel);
  Text(box, "Title", {0, 1}, {330, 100}, {40, -20}, "SHOP", 80, Color::Yellow(), true,
       Label::Align::Left);
  SceneObject& pages = Fill(box, "Pages");
  auto* pagesRect = pages.GetComponent<UiRect>();
  pagesRect->sizeDelta = {-40, -180};
  pagesRect->anchoredPosition = {0, -70};
  FadeGroup* characters = BuildCharactersPage(pages);
  FadeGroup* gems = BuildGemsPage(pages);
  // The first page shows until the tabs start (the frame after the shop first opens).
  gems->alpha = 0;
  gems->interactable = false;
  gems->blocksInput = false;
  tabs->canvasGroups = {characters, gems};

  Button* charactersTab =
      MakeButton(box, "CharactersTab", {0.5f, 1}, {320, 90}, {-170, -25},
                 {.caption = "CHARACTERS", .color = kButtonDark, .fontSize = 36},
                 [tabs, characters] { tabs->SwichPanel(characters); });
  Button* gemsTab =
      MakeButton(box, "GemsTab", {0.5f, 1}, {320, 90}, {170, -25},
                 {.caption = "GEMS", .icon = "ui_gem", .color = kButtonDark, .fontSize = 36},
                 [tabs, gems] { tabs->SwichPanel(gems); });
  shop.AddComponent<TabHighlight>()->tabs = {{characters, charactersTab->targetImage},
                                             {gems, gemsTab->targetImage}};
  MenuManager* m = &menu;
  MakeButton(box, "CloseShopButton", {1, 1}, {100, 100}, {-25, -25},
             {.icon = "ui_close", .shortcut = "Esc", .color = kButtonDark},
             [m] { m->CloseShop(); });
  shop.SetActive(false);
  return shop;
}

SceneObject& BuildAdPrompt(SceneObject& canvas) {
  SceneObject& root = Fill(canvas, "OravoAds");
  auto* prompt = root.AddComponent<OravoAdUI>();
  prompt->sound = SoundRole("OravoAdUI", "sound");

  const auto panel = [&](const std::string& name, const std::string& title,
                         const std::string& line) -> SceneObject& {
    SceneObject& p = Fill(root, name);
    Backdrop(p);
    SceneObject& box = Rect(p, "Box", {0.5f, 0.5f}, {860, 560});
    AddImage(box, "", kPanel);
    Text(box, "Title", {0.5f, 1}, {800, 100}, {0, -30}, title, 72, Color::Yellow(), true);
    Text(box, "Line", {0.5f, 1}, {800, 60}, {0, -140}, line, 42);
    Image(box, "GemIcon", {0.5f, 1}, {90, 90}, {-55, -230}, "ui_gem");
    // Its scene text gets the gems of one ad appended; it starts just right of the gem.
    prompt->rewardedTxts.push_back(Text(box, "Reward", {0.5f, 1}, {200, 100}, {100, -225}, "+", 72,
                                        kText, true, Label::Align::Left));
    return box;
  };

  SceneObject& ask = panel("AskWatch", "MORE GEMS", "Watch a short ad to get");
  SceneObject* askPanel = ask.Parent();
  prompt->noAdTxts.push_back(
      Text(ask, "NoAdText", {0.5f, 0}, {820, 50}, {0, 175}, "", 32, Color::Yellow()));
  // The shop is built first; its gem page asks through this prompt too.
  if (SceneObject* onPage = canvas.FindChild("GemsPageNoAdText"))
    prompt->noAdTxts.push_back(onPage->GetComponent<Label>());
  MakeButton(ask, "WatchAdButton", {0.5f, 0}, {440, 120}, {-130, 40},
             {.caption = "WATCH AD", .icon = "ui_ad", .shortcut = "Enter"},
             [prompt] { prompt->ShowRewardAd(); });
  MakeButton(ask, "AskCloseButton", {0.5f, 0}, {220, 120}, {230, 40},
             {.caption = "LATER", .shortcut = "Esc", .color = kButtonDark, .fontSize = 40},
             [askPanel] { askPanel->SetActive(false); });
  prompt->AskWatch = askPanel;

  SceneObject& reward = panel("RewardMessage", "THANK YOU", "You got");
  SceneObject* rewardPanel = reward.Parent();
  MakeButton(reward, "RewardOkButton", {0.5f, 0}, {320, 120}, {0, 40},
             {.caption = "OK", .shortcut = "Enter"},
             [rewardPanel] { rewardPanel->SetActive(false); });
  prompt->RewardMessage = rewardPanel;

  // The menu manager switches the prompt on when it is created.
  root.SetActive(false);
  return root;
}

void BuildNotEnoughCoins(SceneObject& canvas) {
  SceneObject& root = Fill(canvas, "NotEnoughCoins");
  auto* message = root.AddComponent<NotEnoughCoins>();
  SceneObject& panel = Fill(root, "Panel");
  Backdrop(panel);
  SceneObject& box = Rect(panel, "Box", {0.5f, 0.5f}, {760, 420});
  AddImage(box, "", kPanel);
  Text(box, "Title", {0.5f, 1}, {700, 100}, {0, -40}, "NOT ENOUGH GEMS", 64, Color::Yellow(), true);
  Text(box, "Line", {0.5f, 1}, {700, 60}, {0, -150}, "Carry more gems home first.", 40);
  MakeButton(box, "NotEnoughCoinsCloseButton", {0.5f, 0}, {300, 110}, {0, 40},
             {.caption = "OK", .shortcut = "Enter"}, [message] { message->Close(); });
  message->Panel = &panel;
}

}  // namespace ui_kit
