/*
 * Builds the title sub-screen: a column of menu buttons, with the title picture and a row of link
 * icons beside it. Apart from Awards, a column button carries a MainMenu id, and its click goes to
 * the current menu's setState, which runs an action or slides in another sub-screen. A link icon
 * carries a link kind instead; its click stores the kind, and the page opens from the
 * confirmation's callback. A delayed call, scheduled in the constructor and cancelled in the
 * destructor, may show the menu's advert window.
 */
#include "game/app/MainMenuScreen.h"

#include "game/app/GameMainMenu.h"
#include "game/app/MainMenu.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameButton.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/UIComponent.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/AdWindow.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/IStore.h"

namespace {

constexpr float kTitleScale = 0.5f;
// Paired by index with kIconLinks: icon i gets texture i and link i, so both lists must keep the
// same order and length.
constexpr const char* kIconTextures[3] = {"ui_icon_facebook", "ui_icon_twitter", "ui_icon_games"};
constexpr int32_t kIconLinks[3] = {GameMainMenu::kFirstSocialPage, GameMainMenu::kSecondSocialPage,
                                   GameMainMenu::kMakerStorePage};

}  // namespace

MainMenuScreen::MainMenuScreen()
{
    className = "MainMenuScreen";
    if (currentMainMenu != nullptr)
        currentMainMenu->hideBackButton();
    addCenteredButton("Play", MainMenu::kGameMode);
    addCenteredButton("Craft", MainMenu::kActionCraft);
    // Awards is built by hand because it takes a GameButton kind rather than a MainMenu id.
    auto* awards = new GameButton(GameButton::kAchievements, std::string());
    awards->clickSound = "button_beep.wav";
    awards->setPartTexture(kPartBackground, "menu_button");
    auto* awardsLabel = new TextField("bigButtonText");
    awardsLabel->setText("Awards");
    awardsLabel->hAlignCode = TextField::kAlignCentre;
    // The label leaves 5 units free on the left: on a button 120 wide it is 115 wide and starts at
    // x = 5.
    awardsLabel->width = awards->width - 5.0f;
    awardsLabel->setPosition(awards->width - awardsLabel->width, 3.0f, 0.0f);
    awards->addChild(awardsLabel);
    awardsButton = awards;
    addToColumn(awards);
    addCenteredButton("Store", MainMenu::kActionStore);
    addCenteredButton("Guide", MainMenu::kActionGuide);
    addCenteredButton("Options", MainMenu::kActionOptions);

    iconsRow = new Layout(0, 5.0f, 0.0f);
    iconsRow->itemsPerRow = 3;
    for (int32_t i = 0; i < 3; ++i) {
        auto* icon = new Button();
        icon->clickSound = "button_click.wav";
        icon->setPartTexture(kPartBackground, kIconTextures[i]);
        icon->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, -1);
        icon->setPressScale(1.1f, 1.0f);
        icon->value = kIconLinks[i];
        icon->addEventListener(kButtonClick, FunctorWrapper(this, &MainMenuScreen::onLinkClicked));
        icons[i] = icon;
        iconsRow->addChild(icon);
    }
    // Arranged once the icons are in, since layout() reads the row's height to place it under the
    // title.
    iconsRow->arrange();
    addChild(iconsRow);
    title = new Sprite("menu_title", 0.0f, 0.0f);
    title->setScale(kTitleScale, kTitleScale, 1.0f);
    title->setTouchEnabled(false);
    addChild(title);
    scheduleCall(FunctorWrapper(this, &MainMenuScreen::showSiblingAdvert), nullptr, 1.0f);
    // Must come after title and iconsRow are set, or layout() would return before placing them.
    MainMenuScreen::layout();
}

MainMenuScreen::~MainMenuScreen()
{
    // The scheduled functor holds this screen's pointer, so it must not outlive the screen when
    // the player leaves before the delay ends.
    cancelScheduledCall(FunctorWrapper(this, &MainMenuScreen::showSiblingAdvert), -1);
}

void MainMenuScreen::onMenuButtonClicked(Event* event)
{
    const int32_t id = buttonId(clickedButton(event));
    if (id >= 0 && currentMainMenu != nullptr)
        currentMainMenu->setState(static_cast<int16_t>(id));
}

void MainMenuScreen::layout(Event* event)
{
    MenuSubLayer::layout(event);
    // Both are null until late in the constructor; a layout that comes earlier stops after the
    // base class's part.
    if (title == nullptr || iconsRow == nullptr)
        return;
    const float titleWidth = title->width * kTitleScale;
    const float titleHeight = title->height * kTitleScale;
    // Column and title are centred together, without counting the 10 unit gap. With a panel 480
    // wide, a column of 150 and a drawn title of 200, the column starts at 65 and the title at
    // 225.
    leftColumn->setPosition((panelWidth - leftColumn->width - titleWidth) * 0.5f,
                            (panelHeight - leftColumn->height) * 0.5f - 5.0f, leftColumn->z);
    title->setPosition(leftColumn->x + leftColumn->width + 10.0f,
                       leftColumn->y + leftColumn->height - titleHeight, title->z);
    iconsRow->setPosition(title->x, title->y - iconsRow->height - 8.0f, iconsRow->z);
}

void MainMenuScreen::onLinkClicked(Event* event)
{
    const int32_t kind = buttonId(clickedButton(event));
    if (kind < 0)
        return;
    // Stored before the dialog opens because openChosenLink ignores its event and reads the kind
    // from here.
    chosenLink = kind;
    // When the store accepts the review request, the click ends here; otherwise this icon asks for
    // confirmation like the other two.
    if (kind == GameMainMenu::kMakerStorePage && currentStore != nullptr && currentStore->requestReview(0))
        return;
    if (topLayer != nullptr)
        topLayer->showKeyedConfirm(GameMainMenu::kLinkAlertKey, FunctorWrapper(this, &MainMenuScreen::openChosenLink),
                                   -1);
}

void MainMenuScreen::openChosenLink(Event*)
{
    GameMainMenu::openLinkOfKind(chosenLink);
}

void MainMenuScreen::showSiblingAdvert(Event*)
{
    if (getPlayerCharacterLevel() < kAdvertMinimumLevel || currentMainMenu == nullptr)
        return;
    Window* advert = currentMainMenu->adWindow;
    if (advert == nullptr)
        return;
    // The window belongs to the menu, so it is only borrowed here and never deleted.
    addWindowFrame(advert, true);
    advert->show(true, -1);
}

void MainMenuScreen::reservedHook() {}

void MainMenuScreen::showDesktopEditionNotice()
{
    if (topLayer != nullptr)
        topLayer->showAlertMessage(kDesktopNotice, -1);
}

// Uses the same page name as the menu's kActionRate action, so a change to one belongs in both.
void MainMenuScreen::openOwnStorePage()
{
    if (INetworking* networking = getNetworking())
        networking->openAppStorePage("cindervale");
}

void MainMenuScreen::openSiblingStorePage()
{
    if (INetworking* networking = getNetworking())
        networking->openAppStorePage("emberlode");
}
