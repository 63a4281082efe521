/*
 * Runs the main menu: a wall of blocks and turrets scrolling down behind it, a top bar with level
 * and minerals, a back button that slides in and out, and one sub-screen at a time. setState does
 * the switching: it slides the old sub-screen out, creates the next one beyond the edge and slides
 * it in, and onSubScreenArrived then makes it usable. Until buildContent has set built, setState
 * merely records which sub-screen is wanted. goingBack picks the direction of the slides and is
 * cleared once the switch is made.
 */
#include "game/app/MainMenu.h"

#include <algorithm>
#include <cmath>

#include "game/app/Application.h"
#include "game/app/MenuSubLayer.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "velmar/profile/CurrencyAmountText.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/drawables/Quad.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/UIComponent.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

MainMenu* currentMainMenu = nullptr;

namespace {

constexpr int32_t kScreenResized = 21;
constexpr int32_t kSlideEase = 5;
constexpr int32_t kKeyEscape = 75;
constexpr float kBarHeight = 30.0f;
constexpr float kPanelSlide = 0.3f;
constexpr const char* kResourcesStyle = "CharriotDeluxe.ttf";
constexpr int32_t kResourcesSize = 5;
constexpr float kResourcesMargin = 10.0f;

float scaledWidth(const DisplayObject* node)
{
    return node->width * node->scaleX;
}

float scaledHeight(const DisplayObject* node)
{
    return node->height * node->scaleY;
}

// A repeating swing of one angle: out to the amplitude and back, with a pause.
void swing(Object3D* node, float* angle, float amplitudeMin, float amplitudeMax)
{
    // The end angle is measured from the current one, so a node swings to one side of its rest
    // pose, and the random sign picks that side. Each direction takes half the period: a period of
    // 3 gives 1.5 seconds out and 1.5 back.
    const float amplitude = randomFloat(amplitudeMin, amplitudeMax) * randomSign();
    const float period = randomFloat(2.0f, 4.0f);
    const float pause = randomFloat(1.0f, 3.0f);
    Animation* tween = tweenRotationY(node, 1, angle, true, period * 0.5f, *angle + amplitude, pause);
    if (angle == &node->rotationX)
        tween = tweenRotationX(node, 1, angle, true, period * 0.5f, *angle + amplitude, pause);
    if (tween != nullptr)
        tween->setRepeat(0, -1, period * 0.5f, pause);
}

// The crafting minerals: what the player owns between games.
constexpr int32_t kCraftingCurrencyGroup = 9;


}  // namespace

MainMenu::MainMenu(int32_t subScreen)
{
    className = "MainMenu";
    currentMainMenu = this;
    setSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
    // A negative id asks for the title.
    const int16_t first = subScreen < 0 ? kTitle : static_cast<int16_t>(subScreen);
    previousSubScreen = first;
    // The first sub-screen is the state from the start; the build shows it.
    Object::setState(first);
    if (first == kSavedGames && acceptInvitationPending) {
        acceptInvitationPending = false;
        currentGameNetwork->acceptInvite();
    }
    createWindows();
    addCurrencyListener(kCurrencyChangedEvent, FunctorWrapper(this, &MainMenu::onCurrencyChanged));
    addGlobalEventListener(kScreenResized, FunctorWrapper(this, &MainMenu::layout));
}

MainMenu::~MainMenu()
{
    removeCurrencyListener(kCurrencyChangedEvent, FunctorWrapper(this, &MainMenu::onCurrencyChanged));
    removeGlobalEventListener(kScreenResized, FunctorWrapper(this, &MainMenu::layout));
    // A newer menu may already have put itself here, and its pointer must survive the end of this
    // one.
    if (currentMainMenu == this)
        currentMainMenu = nullptr;
}

// These ids do not name sub-screens: setState hands them to runAction and leaves the state and the
// shown sub-screen as they are.
bool MainMenu::isAction(int32_t id)
{
    return (id >= 1 && id <= 5) || id == 11;
}

bool MainMenu::isPreGameSubScreen() const
{
    const int16_t shown = getState();
    return shown == kMapVote || shown == kOptionsVote || shown == kEquip;
}

void MainMenu::buildContent()
{
    GameMainMenu::buildContent();
    auto* light = new Light(kLightDirectional);
    light->directionX = 0.0f;
    light->directionY = 0.5f;
    light->directionZ = 0.5f;
    addLight(light);
    background->setColor(0x000000);

    backgroundContainer = new DisplayObject();
    addChild(backgroundContainer);
    blockTexture = 1;
    // The two extra rows cover the partly visible ones while the wall scrolls. If a block measured
    // 100, a height of 640 would give 7 + 2 = 9.
    rowCount = static_cast<int32_t>(std::ceil(height / kBlockSize)) + 2;
    columnCount = static_cast<int32_t>(std::ceil(width / kBlockSize)) + 2;
    backgroundContainer->width = static_cast<float>(columnCount) * kBlockSize;
    // containerHeight is the top row's index times the block size, so the first row leaves it at
    // 0. For a rowCount of 9 the loop ends after the row with index 9, the tenth one.
    while (containerHeight < static_cast<float>(rowCount) * kBlockSize)
        addBackgroundRow();
    backgroundContainer->setPosition((width - backgroundContainer->width) * 0.5f, (height - containerHeight) * 0.5f,
                                     0.0f);

    // Slightly larger than the screen, and closed to touch so that it does not take the taps meant
    // for what lies beneath.
    fadeCover = new Fill(0x000000, width + 10.0f, height + 10.0f, 0.0f);
    fadeCover->setTouchEnabled(false);
    addChild(fadeCover);

    bar = new DisplayObject();
    resizeMenuNode(bar, width, kBarHeight);
    barSprite = new Sprite("menu_top_bar", width * 10.0f, kBarHeight);
    barSprite->setTouchEnabled(false);
    bar->addChild(barSprite);
    levelText = new TextField("tinyText");
    levelText->width = 150.0f;
    levelText->hAlignCode = TextField::kAlignRight;
    levelText->setTextFormat("Level: %d     ", getPlayerCharacterLevel());
    bar->addChild(levelText);
    addChild(bar);
    showLevelAndResources();

    backPanel = new Sprite("menu_back_button_panel", 0.0f, 0.0f);
    backButton = new LabelButton();
    backButton->clickSound = "button_click.wav";
    backButton->pressEasing = 2;
    backButton->releaseEasing = 4;
    backButton->setPartTexture(kPartBackground, "ui_button");
    backButton->setPartText(kPartLabel, "BACK", "smallButtonText");
    backButton->setKey(kKeyEscape, false, false, false);
    backButton->setPosition(12.0f, 16.0f, 0.0f);
    backButton->addEventListener(kButtonClick, FunctorWrapper(this, &MainMenu::onBackPressed));
    backPanel->addChild(backButton);
    addChild(backPanel);

    // The menu shows its own parts in place of the generic ones.
    for (LabelButton* generic : {playButton, optionsButton, profilesButton})
        removeChildAndRelease(generic);
    // The buttons were just released, so the pointers must not be left naming them.
    playButton = optionsButton = profilesButton = nullptr;
    for (Button*& link : linkButtons) {
        removeChildAndRelease(link);
        link = nullptr;
    }
    greeting->alpha = 0.0f;
    built = true;

    // The constructor recorded the first sub-screen without showing it, and setState returns early
    // for the id already set. Changing the state to -1 lets the call go through; built has to be
    // true by then, or no sub-screen would be created.
    const int16_t first = getState();
    Object::setState(-1);
    setState(first);
    // setState stored the temporary -1 as the previous sub-screen, which returnToPrevious would
    // then ask for.
    previousSubScreen = first;
    layout();
}

void MainMenu::update()
{
    GameMainMenu::update();
    if (backgroundContainer == nullptr || rows.empty())
        return;
    // frameScale keeps the speed the same at different frame rates.
    backgroundContainer->setPosition(backgroundContainer->x, backgroundContainer->y - 0.5f * frameScale,
                                     backgroundContainer->z);
    // A row's place on the screen is the container's y plus the node's own. The next row is added
    // while the top one is still less than a block above the upper edge, so no gap scrolls into
    // view.
    const std::vector<Block>& last = rows.rbegin()->second;
    if (!last.empty() && backgroundContainer->y + last.front().node->y < screenMetrics.screenHeight + kBlockSize)
        addBackgroundRow();
    auto first = rows.begin();
    // Rows that have sunk below the lower edge are released, one per frame at the most. Their
    // nodes go before the map entry, which holds the pointers needed to release them.
    if (!first->second.empty() && backgroundContainer->y + first->second.front().node->y < -100.0f) {
        for (Block& block : first->second)
            backgroundContainer->removeChildAndRelease(block.node);
        rows.erase(first);
    }
}

void MainMenu::addBackgroundRow()
{
    // Numbers continue from the highest row and are not reused when low rows go, because a row's
    // number also fixes its y in the container.
    const int32_t row = rows.empty() ? 0 : rows.rbegin()->first + 1;
    rows[row];
    const int32_t half = columnCount / 2;
    const int32_t filled = static_cast<int32_t>(containerHeight / kBlockSize);
    // Here filled is the index of the row below, so turrets change sides from row to row. With 12
    // columns, row 2 sees 1 and asks for a column from 1 to 5, while row 3 sees 2 and asks for 7
    // to 11. The max and min keep the bounds in order when there are very few columns. Column 0 is
    // never chosen, so each row begins with a block.
    const int32_t turretColumn = filled % 2 == 1
                                     ? randomInt(1, std::max(half - 1, 1))
                                     : randomInt(std::min(columnCount - 1, half + 1), columnCount - 1);
    for (int32_t column = 0; column < columnCount; ++column)
        addBackgroundBlock(row, column == turretColumn);
}

void MainMenu::addBackgroundBlock(int32_t row, bool turret)
{
    DisplayObject* node = nullptr;
    if (turret) {
        auto* base = new Model("turret_base.vqb2");
        base->setScale(0.6f, 0.6f, 0.6f);
        base->setRotationVector(Vec3{0.0f, 180.0f, 0.0f});
        auto* gun = new Model("turret_MG.vqb2");
        gun->setPosition(0.0f, 24.0f, 0.0f);
        base->addChild(gun);
        const float corners[12] = {-45.0f, -1.0f, -45.0f, 45.0f, -1.0f, -45.0f,
                                   45.0f,  -1.0f, 45.0f,  -45.0f, -1.0f, 45.0f};
        const float uvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        auto* shadow = new Quad(corners, uvs);
        shadow->setTexture("square_shadow");
        base->addChild(shadow);
        swing(base, &base->rotationY, 15.0f, 20.0f);
        swing(gun, &gun->rotationX, 5.0f, 10.0f);
        node = base;
    } else {
        auto* box = new Box("main_menu_block" + std::to_string(blockTexture), 0, false, kBlockSize, kBlockSize,
                            kBlockSize);
        box->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignBottom,
                                      DisplayObject::kAlignCentre);
        node = box;
    }
    // An ordered map keeps its references valid when other rows are inserted, which layout relies
    // on while it fills up existing rows.
    std::vector<Block>& blocks = rows[row];
    const float w = turret ? 0.0f : kBlockSize;
    const float d = turret ? 0.0f : kBlockSize;
    const float bz = randomFloat(-10.0f, 10.0f);
    // The first block is shifted at random by up to 20 units, and each later one stands exactly
    // one block to the right of its neighbour. A row thus moves as a whole, without gaps, and its
    // joints do not line up with those of the next row.
    float bx = 0.0f;
    if (blocks.empty())
        bx = randomFloat(-20.0f, 20.0f) - w * 0.5f;
    else
        bx = blocks.back().node->x + kBlockSize;
    const float z = bz - d * 0.5f;
    node->setPosition(bx, kBlockSize * static_cast<float>(row), turret ? 15.0f : z);
    // The random depth offset also sets the brightness: -10 gives 170, 0 gives 195.5, rounded to
    // 196, and 10 gives 221, so the value fits a byte.
    const auto grey = static_cast<uint8_t>(std::lround((bz + 10.0f) / 20.0f * 51.0f + 170.0f));
    node->setColorRGB(grey, grey, grey);
    blocks.push_back(Block{node, w, d});
    backgroundContainer->addChild(node);
    // Taken from the top row rather than the row being filled, so widening an old row in layout
    // leaves the height unchanged.
    containerHeight = static_cast<float>(rows.rbegin()->first) * kBlockSize;
    backgroundContainer->height = containerHeight;
}

void MainMenu::onCurrencyChanged(Event*)
{
    updateResources();
}

void MainMenu::showLevelAndResources()
{
    updateResources();
    if (levelText == nullptr)
        return;
    levelText->setTextFormat("Level: %d      Resources:", getPlayerCharacterLevel());
    // The new text has another width, which the placing done inside updateResources could not yet
    // take into account.
    placeResources(width);
}

void MainMenu::updateResources()
{
    if (bar == nullptr)
        return;
    // The label is rebuilt on each change instead of being updated, so the old one has to leave
    // the bar first.
    if (resourcesLabel != nullptr)
        bar->removeChildAndRelease(resourcesLabel);
    const auto size = static_cast<float>(kResourcesSize);
    resourcesLabel = createCurrencyLabel(0, kResourcesStyle, size, size, true, true, "", kCraftingCurrencyGroup,
                                         0.0f, 0.0f, 0.0f);
    // placeResources reads the label's width, so the label is arranged before it is placed.
    resourcesLabel->arrange();
    bar->addChild(resourcesLabel);
    placeResources(width);
}

// With w at 1000 and a label 220 wide, x becomes 1000 - 220 + 10 - 8 = 782. The label then ends at
// 1002, and its content, inside the margin of 10, at 992, which is 8 units from the bar's end.
void MainMenu::placeResources(float w)
{
    if (resourcesLabel == nullptr)
        return;
    // The label keeps a margin of its own round its rows.
    resourcesLabel->setPosition(w - resourcesLabel->width + kResourcesMargin - 8.0f, 14.0f - kResourcesMargin,
                                resourcesLabel->z);
    if (levelText != nullptr)
        levelText->setPosition(resourcesLabel->x + kResourcesMargin - levelText->getTextWidth() - 10.0f, 15.0f,
                               levelText->z);
}

// Target and confirmation text stay in force until the next call replaces them or the button is
// hidden. A negative target hides the button, and an empty text means going back without a
// question.
void MainMenu::showBackButton(int16_t target, const std::string& confirmation)
{
    backTarget = target;
    backConfirmation = confirmation;
    if (target < 0) {
        hideBackButton();
        return;
    }
    if (backPanel != nullptr)
        moveBackPanel(height - backPanel->height + 10.0f);
}

void MainMenu::hideBackButton()
{
    // Cleared at once although the panel is still sliding away, so a late press does nothing.
    backTarget = -1;
    if (backPanel != nullptr)
        moveBackPanel(height + 5.0f);
}

void MainMenu::moveBackPanel(float y)
{
    tweenY(backPanel, kSlideEase, &backPanel->y, true, kPanelSlide, y, 0.0f);
}

void MainMenu::onBackPressed(Event*)
{
    if (backTarget < 0)
        return;
    // Without a top layer there is nowhere to ask, so the menu goes back directly.
    if (backConfirmation.empty() || topLayer == nullptr) {
        goBack();
        return;
    }
    topLayer->showConfirm(backConfirmation, FunctorWrapper(this, &MainMenu::goBack), -1);
}

void MainMenu::goBack(Event*)
{
    // Tested again because the target may have been cleared while the confirmation was open.
    if (backTarget < 0)
        return;
    goingBack = true;
    setState(backTarget);
}

void MainMenu::openStore()
{
    openStoreAt(0, std::string());
}

void MainMenu::openOptionsWindow()
{
    if (optionsWindow != nullptr)
        optionsWindow->show(true, kModalDark);
}

// setState records the sub-screen being left as the previous one, so calling this twice in a row
// leads back to where it began.
void MainMenu::returnToPrevious()
{
    goingBack = true;
    setState(previousSubScreen);
}

void MainMenu::openWindow(Window* window, int32_t modalType, bool animate)
{
    GameMainMenu::openWindow(window, modalType, animate);
}

// Returns true when the state changed, false for the sub-screen already set and for an action.
bool MainMenu::setState(int16_t subScreen)
{
    if (subScreen == getState())
        return false;
    placeTutorialPrompt(subScreen);
    if (isAction(subScreen)) {
        lastAction = subScreen;
        runAction(subScreen);
        return false;
    }
    const bool back = goingBack;
    previousSubScreen = getState();
    Object::setState(subScreen);
    if (subScreen == kSavedGames && acceptInvitationPending) {
        // Cleared before the call, so the invitation is taken up once even if accepting it leads
        // back into setState.
        acceptInvitationPending = false;
        currentGameNetwork->acceptInvite();
    }
    if (!built) {
        goingBack = false;
        return true;
    }
    // The member is emptied before slideOut, whose onLeave call therefore finds no current
    // sub-screen. If createSubScreen then gives null, the old one still leaves and the new state
    // stands.
    MenuSubLayer* leaving = currentSubScreen;
    currentSubScreen = nullptr;
    if (leaving != nullptr)
        slideOut(leaving, back);
    MenuSubLayer* screen = createSubScreen(subScreen);
    currentSubScreen = screen;
    if (screen != nullptr) {
        // Touch stays off until onSubScreenArrived, so the player cannot press anything on a
        // moving sub-screen.
        screen->setTouchEnabled(false);
        placeSubScreen(screen);
        // placeSubScreen sets the resting place, which is kept as the slide's goal before the
        // sub-screen is moved off the edge. With a width of 1000 and a sub-screen of 800, the goal
        // is 100; it starts from 1020 going forward and from -820 going back.
        const float place = screen->x;
        addChild(screen);
        // The sub-screen was added last and would cover the back button, so the panel is moved to
        // the front again.
        if (backPanel != nullptr)
            setChildIndex(backPanel, getNumChildren() - 1);
        screen->setPosition(back ? -20.0f - scaledWidth(screen) : width + 20.0f, screen->y, screen->z);
        Animation* slide = tweenX(screen, kSlideEase, &screen->x, true, kSlideDuration, place, 0.0f);
        if (slide != nullptr)
            slide->addEventListener(Animation::kFinished, FunctorWrapper(this, &MainMenu::onSubScreenArrived));
        else
            onSubScreenArrived();
    }
    if (subScreen == kTitle && fadeCover != nullptr)
        tweenAlpha(fadeCover, 0, &fadeCover->alpha, true, 0.4f, 0.0f, 0.0f);
    goingBack = false;
    return true;
}

// Moves the opposite way from the incoming sub-screen's starting side: off to the left going
// forward, to the right going back. The sub-screen remains a child and is kept in
// leavingSubScreens until its slide ends, because it is still drawn.
void MainMenu::slideOut(MenuSubLayer* screen, bool back)
{
    playSound(back ? "sfx_mech2.wav" : "sfx_mech1.wav");
    screen->setTouchEnabled(false);
    screen->deactivateFocus();
    screen->onLeave();
    leavingSubScreens.push_back(screen);
    const float to = back ? width + 20.0f : -20.0f - scaledWidth(screen);
    Animation* slide = tweenX(screen, kSlideEase, &screen->x, true, kSlideDuration, to, 0.0f);
    if (slide != nullptr)
        slide->addEventListener(Animation::kFinished, FunctorWrapper(this, &MainMenu::onLeavingSlid));
    else
        onLeavingSlid();
}

// Finds the sub-screen by the finished animation's target, or takes the oldest one when there is
// no event. The target is merely compared, so a sub-screen that releaseLeaving has already dropped
// is not found and nothing happens. The erase makes the iterator invalid, hence the immediate
// return.
void MainMenu::onLeavingSlid(Event* event)
{
    const auto* slide = event != nullptr ? static_cast<Animation*>(event->target) : nullptr;
    const Object* gone = slide != nullptr ? slide->target : nullptr;
    for (auto it = leavingSubScreens.begin(); it != leavingSubScreens.end(); ++it) {
        if (gone == nullptr || *it == gone) {
            MenuSubLayer* screen = *it;
            leavingSubScreens.erase(it);
            removeChildAndRelease(screen);
            return;
        }
    }
}

void MainMenu::releaseLeaving()
{
    for (MenuSubLayer* screen : leavingSubScreens)
        removeChildAndRelease(screen);
    leavingSubScreens.clear();
}

void MainMenu::onSubScreenArrived(Event*)
{
    // Whatever is still sliding out is dropped now, so no old sub-screen remains under the one
    // that arrived.
    releaseLeaving();
    if (currentSubScreen == nullptr)
        return;
    currentSubScreen->setTouchEnabled(true);
    currentSubScreen->activateFocus();
    currentSubScreen->onEnter();
    // Unlike the check in setState, this one accepts a waiting invitation on whichever sub-screen
    // has arrived.
    if (acceptInvitationPending) {
        acceptInvitationPending = false;
        currentGameNetwork->acceptInvite();
    }
}

// A height of 600 puts the bar at 570. At 800 the menu has 100 units free above it, so the bar
// sits at 800 - 100 - 30 = 670.
float MainMenu::barY() const
{
    const float h = screenMetrics.screenHeight;
    // Taller screens keep the 600-point menu centred, the bar over it.
    return h <= 600.0f ? h - kBarHeight : h - (h - 600.0f) * 0.5f - kBarHeight;
}

void MainMenu::placeSubScreen(MenuSubLayer* screen) const
{
    screen->setPosition((width - scaledWidth(screen)) * 0.5f, barY() - scaledHeight(screen) - 2.0f, screen->z);
}

void MainMenu::layout(Event*)
{
    // The resize listener is added in the constructor, so the event can come before buildContent
    // has created the nodes placed here.
    if (!built)
        return;
    const float w = screenMetrics.screenWidth;
    const float h = screenMetrics.screenHeight;
    setSize(w, h);
    resizeMenuNode(background, w, h);
    rowCount = static_cast<int32_t>(std::ceil(h / kBlockSize)) + 2;
    columnCount = static_cast<int32_t>(std::ceil(w / kBlockSize)) + 2;
    // Rows are widened but not shortened; on a narrower screen the surplus blocks stay. The size
    // check ends the loop should a call add no block.
    for (auto& [row, blocks] : rows)
        while (static_cast<int32_t>(blocks.size()) < columnCount) {
            const size_t before = blocks.size();
            addBackgroundBlock(row, false);
            if (blocks.size() == before)
                break;
        }
    backgroundContainer->width = static_cast<float>(columnCount) * kBlockSize;
    // Only x is centred anew, since y holds how far the wall has scrolled.
    backgroundContainer->setPosition((w - backgroundContainer->width) * 0.5f, backgroundContainer->y,
                                     backgroundContainer->z);
    resizeMenuNode(fadeCover, w + 10.0f, h + 10.0f);
    fadeCover->setPosition((w - fadeCover->width) * 0.5f, (h - fadeCover->height) * 0.5f, fadeCover->z);
    resizeMenuNode(bar, w, kBarHeight);
    bar->setPosition(0.0f, barY(), bar->z);
    barSprite->setPosition((w - barSprite->width) * 0.5f, 0.0f, barSprite->z);
    // Set directly to the shown or hidden place that the slides use, as both depend on the screen
    // height.
    backPanel->setPosition(18.0f, backTarget < 0 ? h + 5.0f : h - backPanel->height + 10.0f, backPanel->z);
    placeResources(w);
    if (currentSubScreen != nullptr)
        placeSubScreen(currentSubScreen);
}
