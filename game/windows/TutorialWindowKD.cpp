/*
 * Gives the help window its game look and decides how a tutorial reaches the player. An id arrives
 * through the hook set in the constructor, which passes it to whichever window is current;
 * presentTutorial then shows the text as an alert or hands the id to the base class, whose prompts
 * use the button built here. Prompts pause the game through a counter, so a pause needs its
 * matching resume, and the destructor returns those still held. A click on a prompt opens the page
 * or shows its text, then removes the button.
 */
#include "game/windows/TutorialWindowKD.h"

#include "game/progress/PlayerProgress.h"
#include "velmar/profile/GamePlayer.h"
#include "game/windows/GameListLook.h"
#include "game/windows/GameWindowLook.h"
#include "game/world/GameSession.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/INetworking.h"

namespace {

constexpr int32_t kGameScreen = -99;
constexpr int32_t kMainMenuScreen = -100;
constexpr float kScreenInset = 64.0f;
constexpr float kListWidth = 150.0f;
constexpr float kListMargin = 8.0f;
constexpr float kPaneOverlap = 2.0f;
constexpr float kContentMargin = 8.0f;
constexpr float kRowWidth = 135.0f;
constexpr float kRowHeight = 35.0f;
constexpr float kRowAlpha = 0.6f;
constexpr float kAccentAlpha = 0.9f;
constexpr float kBorderSize = 30.0f;
constexpr float kLabelRight = 5.0f;
constexpr float kLabelUp = 13.0f;
constexpr char kClickSound[] = "button_click.wav";

void showAlertText(const std::string& text)
{
    if (topLayer != nullptr)
        topLayer->showAlertMessage(text, -1);
}

}  // namespace

TutorialWindowKD::TutorialWindowKD()
{
    className = "TutorialWindowKD";
    scaleOnDesktop = true;
    promptLifetime = kPromptLifetime;
    promptSound = kPromptSound;
    pageTitleStyle = "subheaderText";
    pageBodyStyle = "tinyTextDark";
    topicRowStyle = "smallText";
    firstPageSpacing = 8.0f;
    pageSpacing = 20.0f;
    hideUnseen = true;
    title->setVisible(0);

    wikiButton = new LabelButton();
    wikiButton->clickSound = kClickSound;
    wikiButton->setPartColorAlpha(kPartBackground, kListAccentColour, kAccentAlpha, kRowWidth, kRowHeight);
    wikiButton->setPartText(kPartLabel, kWikiLabel, "smallText", 0, 0xFFFFFF);
    wikiButton->addEventListener(kButtonClick, FunctorWrapper(this, &TutorialWindowKD::onWikiClicked));
    topicList->addItem(wikiButton, true);

    layoutParts();
    // The hook captures nothing and looks up currentTutorialWindow at each call, so it follows the
    // current window instead of holding a pointer that could outlive this one.
    currentTutorialWindow = this;
    setTutorialWindowHook([](int32_t id) {
        if (currentTutorialWindow != nullptr)
            currentTutorialWindow->presentTutorial(id);
    });
}

TutorialWindowKD::~TutorialWindowKD()
{
    // Each call takes one from heldPauses, so the loop ends at 0, and the last one unpauses a game
    // this window had paused. Without it the game would stay paused with no window left to resume
    // it.
    while (heldPauses > 0)
        resumeAfterPrompt();
    // A newer window may have registered itself meanwhile; its pointer and hook must survive this
    // one's end.
    if (currentTutorialWindow == this) {
        currentTutorialWindow = nullptr;
        setTutorialWindowHook(nullptr);
    }
}

// The window is sized first because the list and the pane take their measures from its width and
// height. A 1024 x 768 screen asks for a 960 x 704 window.
void TutorialWindowKD::layoutParts()
{
    setupGameWindow(this, true, screenMetrics.screenWidth - kScreenInset, screenMetrics.screenHeight - kScreenInset);
    updateLayout();
    topicList->margin = kListMargin;
    topicList->setSize(kListWidth, height);
    topicList->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, kListWidth, height);
    topicList->setPosition(0.0f, 0.0f, 0.0f);
    // The list stands at 0, so the pane starts at 150 - 2 = 148 and gets the rest: 812 of a window
    // 960 wide.
    const float paneX = topicList->x + kListWidth - kPaneOverlap;
    pagePane->setSize(width - paneX, height);
    pagePane->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, width - paneX, height);
    pagePane->setPosition(paneX, 0.0f, 0.0f);
    pageContent->margin = kContentMargin;
}

void TutorialWindowKD::onScreenResize(Event* event)
{
    layoutParts();
    GameTutorialWindow::onScreenResize(event);
    if (isOpen())
        showTopic();
}

ToggleButton* TutorialWindowKD::createTopicRow(const std::string& text)
{
    auto* row = new LabelToggle();
    row->clickSound = kClickSound;
    row->setPartColorAlpha(kPartBackground, kListRowColour, kRowAlpha, kRowWidth, kRowHeight);
    row->setStateColor(kListRowSelectedColour, kListRowColour);
    row->setLabel(text, topicRowStyle);
    row->getSelectedLabelField()->setColor(kListLabelSelectedColour);
    row->getUnselectedLabelField()->setColor(kListLabelColour);
    return row;
}

int32_t TutorialWindowKD::screenNow() const
{
    return velmarApplication != nullptr ? velmarApplication->getState() : VelmarApplication::kNoScreen;
}

int32_t TutorialWindowKD::screenRequested() const
{
    return velmarApplication != nullptr ? velmarApplication->getNextScreen() : VelmarApplication::kNoScreen;
}

std::string TutorialWindowKD::wikiAddress()
{
    std::string host = getDataString(kWikiHostSetting, DeviceSection);
    if (host.empty())
        host = kDefaultWikiHost;
    // kWikiPath brings its own leading slash, so those at the host's end go, however many there
    // are. The empty check must come first: back() on an empty string is undefined.
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host + kWikiPath;
}

void TutorialWindowKD::onWikiClicked(Event*)
{
    if (topLayer != nullptr)
        topLayer->showConfirm(kWikiConfirmText, FunctorWrapper(this, &TutorialWindowKD::openWiki), -1);
}

void TutorialWindowKD::openWiki(Event*)
{
    getNetworking()->openURL(wikiAddress());
}

void TutorialWindowKD::presentTutorial(int32_t tutorialId)
{
    const int32_t screen = screenNow();
    inGame = screen == kGameScreen;
    inMainMenu = screen == kMainMenuScreen;
    const int32_t next = screenRequested();
    // The alert is for a main menu that is staying. Once the application has been asked for
    // another screen, the tutorial takes the prompt route below.
    if (inMainMenu && (next == kMainMenuScreen || next == VelmarApplication::kNoScreen)) {
        // Comes before the page lookup, so an id without a page is marked as seen here too.
        markTutorialSeen(tutorialId);
        TutorialPage* page = getTutorialPage(tutorialId);
        if (page == nullptr)
            return;
        playSound(kPromptSound);
        showAlertText(page->body);
        return;
    }
    // The prompt's label needs the page's title.
    if (getTutorialPage(tutorialId) == nullptr)
        return;
    GameTutorialWindow::presentTutorial(tutorialId);
}

// Pauses nest: only the step from 0 to 1 touches the game. Two prompts take the counter to 2, and
// the game resumes when the second of them is given back.
void TutorialWindowKD::pauseForPrompt()
{
    holdPromptFades(true);
    if (heldPauses++ == 0) {
        // Must be read before pauseGame(); afterwards paused could no longer tell whether somebody
        // else had stopped the game first.
        pausedTheGame = !paused;
        pauseGame();
    }
}

void TutorialWindowKD::resumeAfterPrompt()
{
    holdPromptFades(false);
    // An unmatched resume stops here, as a negative counter would keep the next pause from being
    // recognised as the first.
    if (heldPauses == 0)
        return;
    if (--heldPauses == 0 && pausedTheGame) {
        pausedTheGame = false;
        unpauseGame();
    }
}

void TutorialWindowKD::refreshSeenTopics()
{
    // Only enemy pages wait to be met; every other page reads as seen.
    for (auto& [id, list] : pages)
        for (TutorialPage& page : list)
            page.seen = page.topicId != kEnemyTopic || isTutorialSeen(id);
}

void TutorialWindowKD::onPromptButtonClicked(Event* event)
{
    Button* button = promptButtonOf(event);
    if (button == nullptr)
        return;
    // The button's value is the tutorial id that createPromptButton stored in it.
    if (TutorialPage* page = getTutorialPage(button->value)) {
        // The enemy case names the base version on purpose: a plain presentTutorial call would
        // land in this class's override and choose between alert and prompt all over again.
        if (page->topicId == kEnemyTopic)
            TutorialListWindow::presentTutorial(button->value);
        else
            showAlertText(page->body);
    }
    removePromptButton(button);
}

Button* TutorialWindowKD::createPromptButton(int32_t tutorialId)
{
    auto* button = new Button();
    button->setPartTexture(kPartBackground, "ui_button_prompt");
    button->value = tutorialId;
    button->setKey(kKeyEnter, false, false, false);

    auto* border = new Sprite("ui_border", 0.0f, 0.0f);
    // The slice is taken from the width the sprite was made with, so this comes before the resize.
    // A border 100 wide gives 45; after the resize it would be 0.45 * 30 = 13.5.
    border->setSliceGridUniform(0.45f * border->width);
    border->width = kBorderSize;
    border->height = kBorderSize;
    button->addChild(border);
    // Saved before the alpha is zeroed, since it is the value the pulse rises to. If no animation
    // can be made, the border simply stays invisible.
    const float normalAlpha = border->alpha;
    border->alpha = 0.0f;
    if (Animation* pulse = tweenAlpha(border, 0, &border->alpha, true, 1.0f, normalAlpha, 0.0f))
        pulse->setRepeatFrom(0, -1, 1.0f, 0.0f, 0.0f);

    const TutorialPage* page = getTutorialPage(tutorialId);
    auto* label = new TextField("tinyText");
    label->setShadow(0x000000, 0.3f, -1.0f, -1.0f);
    // Enemy prompts share one label, so the enemy's title is not given away; an id without a page
    // gets an empty label.
    label->setText(page != nullptr && page->topicId == kEnemyTopic ? kEnemyPromptLabel
                                                                    : (page != nullptr ? page->title : ""));
    label->setPosition(button->width + kLabelRight, kLabelUp, 0.0f);
    button->addChild(label);

    // The base class's method is named, but it is virtual, so the click still reaches the override
    // above.
    button->addEventListener(kButtonClick, FunctorWrapper(this, &GameTutorialWindow::onPromptButtonClicked));
    return button;
}
