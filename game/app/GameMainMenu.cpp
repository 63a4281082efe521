/*
 * Builds the main menu's greeting, its column of buttons and a row of three link buttons, and
 * routes their clicks. The greeting follows the current profile through a name listener, and
 * greetedProfile remembers which profile carries it so that it can be moved or removed later. A
 * link click stores its choice in chosenLink and asks for confirmation; the confirm callback then
 * reads that field to open the page.
 */
#include "game/app/GameMainMenu.h"

#include "game/app/Application.h"
#include "game/progress/PlayerProgress.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/UIComponent.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/profile/GamePlayersWindow.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/IStore.h"

namespace {

constexpr int32_t kLinkColours[3] = {0x444444, 0x666666, 0x888888};
// Steps of 40 leave a gap of 10 between link buttons 30 wide.
constexpr float kLinkX[3] = {10.0f, 50.0f, 90.0f};

// Only one first build of a menu per run opens the profile chooser.
bool profilesOffered = false;

LabelButton* makeGenericButton(const std::string& label, float y)
{
    auto* button = new LabelButton();
    button->setPartColor(kPartBackground, 0xFF0000, 120.0f, 40.0f);
    button->setPartText(kPartLabel, label, defaultFont);
    // The label field is fetched after the label part has been set, and the colour is skipped if
    // there is none.
    if (TextField* field = button->getLabelField())
        field->setColor(0xFFFFFF);
    button->setPosition(10.0f, y, 0.0f);
    return button;
}

}  // namespace

GameMainMenu::GameMainMenu()
{
    className = "GameMainMenu";
    // Stores the text under the key that onLinkClicked later uses to show the confirmation.
    if (topLayer != nullptr)
        topLayer->setAlertText(kLinkAlertKey, kLinkAlertText);
}

GameMainMenu::~GameMainMenu()
{
    // The listener is bound to this menu, so it has to go before the menu does; a profile that
    // lives longer would otherwise call into a destroyed object. It also has to happen while
    // greetedProfile still points at the profile.
    if (greetedProfile != nullptr)
        greetedProfile->removePropertyListener("name", FunctorWrapper(this, &GameMainMenu::onProfileNameChanged));
    setObjectReference(&greetedProfile, static_cast<Profile*>(nullptr));
}

void GameMainMenu::buildContent()
{
    Layer2D::buildContent();
    const float h = screenMetrics.screenHeight;
    background = new Sprite();
    background->setUntextured(true);
    background->width = width;
    background->height = height;
    addChild(background);
    greeting = new TextField(defaultFont, 8);
    addChild(greeting);
    // Shows the name at once, since the listener added below reports only later changes.
    setGreeting(getCurrentPlayerName());
    // The greeting follows the profile chooser's selection.
    Profile* profile = getCurrentPlayer();
    // A rebuild with the same profile skips this, so the listener is not added twice. With a
    // different profile the old one is released from listening first.
    if (profile != nullptr && profile != greetedProfile) {
        if (greetedProfile != nullptr)
            greetedProfile->removePropertyListener("name", FunctorWrapper(this, &GameMainMenu::onProfileNameChanged));
        setObjectReference(&greetedProfile, profile);
        profile->addPropertyListener("name", FunctorWrapper(this, &GameMainMenu::onProfileNameChanged));
    }
    // The rows are measured from the screen height in steps of 50: at a height of 480 the buttons
    // sit at y 430, 380 and 330.
    playButton = makeGenericButton("Play", h - 50.0f);
    playButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameMainMenu::onShown));
    optionsButton = makeGenericButton("Options", h - 100.0f);
    optionsButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameMainMenu::openOptions));
    profilesButton = makeGenericButton("Profiles", h - 150.0f);
    profilesButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameMainMenu::openProfiles));
    addChild(playButton);
    addChild(optionsButton);
    addChild(profilesButton);
    for (int32_t i = 0; i < 3; ++i) {
        // The index ties a button to its page, as onLinkClicked compares the clicked button with
        // these entries.
        linkButtons[i] = new Button();
        linkButtons[i]->setPartColor(kPartBackground, kLinkColours[i], 30.0f, 30.0f);
        linkButtons[i]->setPosition(kLinkX[i], 10.0f, 0.0f);
        linkButtons[i]->addEventListener(kButtonClick, FunctorWrapper(this, &GameMainMenu::onLinkClicked));
        addChild(linkButtons[i]);
    }
    // The chooser is offered once per run to a player with no profile at all.
    if (!profilesOffered && getCurrentPlayerName().empty() && getStoredPlayerCount() == 0) {
        // Set before the window opens, so a later build of any menu in this run does not offer the
        // chooser again.
        profilesOffered = true;
        openProfiles();
    }
}

void GameMainMenu::onShown(Event*) {}

void GameMainMenu::openOptions(Event*)
{
    if (velmarApplication != nullptr)
        velmarApplication->setState(ScreenOptions);
}

void GameMainMenu::openProfiles(Event*)
{
    // One chooser for the menu's life; the layer releases it with the menu.
    if (profilesWindow == nullptr) {
        profilesWindow = new GamePlayersWindow();
        addWindow(profilesWindow);
    }
    openWindow(profilesWindow, kModalDark, true);
}

std::string GameMainMenu::greetingFor(const std::string& name)
{
    // An empty name gives "Hello Guest!".
    return "Hello " + (name.empty() ? std::string("Guest") : name) + "!";
}

void GameMainMenu::setGreeting(const std::string& name)
{
    if (greeting == nullptr)
        return;
    greeting->setText(greetingFor(name));
    // Right-aligns the text with a margin of 10, so it must follow setText, whose result is
    // measured here: a width of 480 and a text 100 wide give x = 370.
    greeting->setPosition(width - 10.0f - greeting->getTextWidth(), 10.0f, greeting->z);
}

void GameMainMenu::onProfileNameChanged(const std::string& name)
{
    setGreeting(name);
}

void GameMainMenu::onLinkClicked(Event* event)
{
    // A missing event, or a target that is not a Button, leaves source null, and the chain below
    // then returns without touching chosenLink.
    auto* source = event != nullptr && event->target != nullptr
                       ? dynamic_cast<Button*>(static_cast<EventDispatcher*>(event->target))
                       : nullptr;
    if (source == linkButtons[2])
        chosenLink = kFirstSocialPage;
    else if (source == linkButtons[0])
        chosenLink = kMakerStorePage;
    else if (source == linkButtons[1])
        chosenLink = kSecondSocialPage;
    else
        return;
    // For the store page a review request is tried first. If the store accepts it, no confirmation
    // appears; if it declines or there is no store, the click goes on like the other links.
    if (chosenLink == kMakerStorePage && currentStore != nullptr && currentStore->requestReview(0))
        return;
    // Nothing is opened yet: the page waits for openChosenLink, and without a top layer the click
    // ends here.
    if (topLayer != nullptr)
        topLayer->showKeyedConfirm(kLinkAlertKey, FunctorWrapper(this, &GameMainMenu::openChosenLink), -1);
}

// True means the request was handed to the networking service, not that a page appeared; false
// means there is no service or the kind is unknown.
bool GameMainMenu::openLinkOfKind(int32_t kind)
{
    INetworking* networking = getNetworking();
    if (networking == nullptr)
        return false;
    switch (kind) {
    case kFirstSocialPage:
        networking->openSocialPage();
        return true;
    case kSecondSocialPage:
        networking->openSecondSocialPage();
        return true;
    case kMakerStorePage:
        networking->openMakerStorePage();
        return true;
    default:
        return false;
    }
}

void GameMainMenu::openChosenLink(Event*)
{
    openLinkOfKind(chosenLink);
}
