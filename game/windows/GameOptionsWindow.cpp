/*
 * Shows an options list with a tab per section and, on closing, saves and applies what changed.
 * The first opening builds the list, then the tabs from the list's section names; later openings
 * reuse them. Selecting a tab fires the tab group's changed event, which rebuilds the list's rows
 * for the section named by that tab. Change flags gather on the list and are read in closed(). The
 * backdrop is watched between opened() and closed() so that slider drags can be ended.
 */
#include "game/windows/GameOptionsWindow.h"

#include "game/app/Application.h"
#include "game/progress/PlayerProgress.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/Slider.h"
#include "game/windows/GameOptionsList.h"

namespace {

constexpr int32_t kBackgroundColour = 0x444444;
constexpr int32_t kCloseColour = 0x990000;
constexpr int32_t kBackdropReleasedEvent = 1938;
constexpr int32_t kTabTextSize = 8;

}  // namespace

GameOptionsWindow::GameOptionsWindow() : tabGroup(1, true)
{
    className = "GameOptionsWindow";
    modalType = kConfirmType;
    capturesKeys = true;
    tabGroup.addEventListener(ToggleManager::kChangedEvent, FunctorWrapper(this, &GameOptionsWindow::onTabClicked));
}

GameOptionsWindow::~GameOptionsWindow()
{
    // The listener goes before the buttons, so emptying the group cannot call back into a window
    // that is being destroyed.
    tabGroup.removeEventListener(ToggleManager::kChangedEvent,
                                 FunctorWrapper(this, &GameOptionsWindow::onTabClicked));
    tabGroup.removeAllButtons();
    forgetBackdrop();
}

void GameOptionsWindow::forgetBackdrop()
{
    if (!backdrop)
        return;
    backdrop->removeEventListener(kBackdropReleasedEvent, FunctorWrapper(this, &GameOptionsWindow::releaseRows));
    setObjectReference(&backdrop, static_cast<Button*>(nullptr));
}

void GameOptionsWindow::layout()
{
    if (laidOut)
        return;
    const float windowWidth = screenMetrics.screenWidth * 0.75f;
    const float windowHeight = screenMetrics.screenHeight * 0.75f;
    setPartColorAlpha(kPartBackground, kBackgroundColour, 1.0f, windowWidth, windowHeight);
    setPartColorAlpha(kPartClose, kCloseColour, 1.0f, 40.0f, 40.0f);
    setSize(windowWidth, windowHeight);
    list = new GameOptionsList(0, width - 20.0f, height - 20.0f);
    list->setPosition(10.0f, 10.0f, 0.0f);
    list->buildAllSections();
    addChild(list);
    getFocusManager().clear();
    if (tabsEnabled) {
        buildTabs();
        // Leaves room for the tab bar. On a 1000 by 600 screen the window is 750 by 450 and the
        // list starts 430 high; with a bar 30 high it shrinks to 390, so it ends at 400 and the
        // bar begins at 410.
        list->setSize(list->width, list->height - (tabBar ? tabBar->height : 0.0f) - 10.0f);
        showSelectedSection();
        getFocusManager().addComponent(&tabNavigation, 0, 0);
    }
    getFocusManager().addComponent(list, 0, 1);
    laidOut = true;
}

void GameOptionsWindow::buildTabs()
{
    if (tabBar) {
        // Loops over a copy because removeButton changes the group's own collection during the
        // loop.
        for (ToggleButton* tab : std::vector<ToggleButton*>(tabGroup.getButtons())) {
            tabGroup.removeButton(tab);
            tabBar->removeChildAndRelease(tab);
        }
    } else {
        tabBar = new Layout(1, 5.0f, 0.0f);
        tabBar->setPosition(0.0f, height - 40.0f, 0.0f);
        addChild(tabBar);
    }
    tabNavigation.clear();
    if (!list)
        return;
    int32_t index = 0;
    for (const std::string& name : list->sectionNames) {
        LabelToggle* tab = createTab(name);
        tabBar->addChild(tab);
        tabGroup.addButton(tab);
        if (index == 0)
            tabGroup.selectButton(tab, false);
        tabNavigation.addComponent(tab, index, 0);
        ++index;
    }
    // The bar has to be arranged first, since its width and height are read to place it: 250 wide
    // in a window of 750 gives x = 250.
    tabBar->arrange();
    tabBar->setPosition((width - tabBar->width) / 2.0f, height - tabBar->height - 10.0f, 0.0f);
    showSelectedSection();
}

LabelToggle* GameOptionsWindow::createTab(const std::string& sectionName)
{
    auto* tab = new LabelToggle();
    // showSelectedSection() passes this name back to the list to pick the section, so it must stay
    // equal to the section's name.
    tab->name = sectionName;
    if (list)
        tab->clickSound = list->buttonClickSound;
    tab->setPartColorAlpha(kPartBackground, kBackgroundColour, 0.5f, 80.0f, 30.0f);
    for (int32_t part : {LabelToggle::kPartSelectedLabel, LabelToggle::kPartUnselectedLabel}) {
        if (list && !list->valueStyle.empty())
            tab->setPartText(part, sectionName, list->valueStyle);
        else
            tab->setPartText(part, sectionName, defaultFont, kTabTextSize, 0xFFFFFF);
    }
    tab->setSize(80.0f, 30.0f);
    tab->setStateAlpha(1.0f, 0.75f);
    return tab;
}

void GameOptionsWindow::onTabClicked(Event*)
{
    showSelectedSection();
}

void GameOptionsWindow::showSelectedSection()
{
    ToggleButton* selected = tabGroup.getSelectedButton();
    if (!tabsEnabled || !selected || !list)
        return;
    list->buildSectionRows(selected->name, true);
    // Jumps to the far end at once, then scrolls back to 0 over a short time, so the new rows
    // slide into view.
    list->scrollToY(list->height, 0.0f);
    list->scrollToY(0.0f, 0.25f);
}

void GameOptionsWindow::releaseRows(Event*)
{
    if (!list)
        return;
    for (const auto& [label, slider] : list->sliders)
        if (slider->isTracking(-1))
            slider->stopTracking(nullptr);
}

void GameOptionsWindow::opened()
{
    layout();
    if (list) {
        if (Application* application = getApplication()) {
            // While a screen change is under way the coming screen decides the music, otherwise
            // the current one. The game screen gets an empty track name, other screens the menu
            // music.
            const int32_t next = application->getNextScreen();
            const int32_t shown = next != ScreenNone ? next : application->getState();
            list->musicTrack = shown == ScreenGame ? std::string() : std::string(Application::kMenuMusic);
        }
        list->updateLayout();
    }
    Window::opened();
    // A window opened again must let go of the earlier backdrop first, or the old listener would
    // stay behind.
    forgetBackdrop();
    if (layer) {
        // Held weakly: the layer may release its backdrop before this window.
        setObjectReference(&backdrop, layer->getBackdrop());
        if (backdrop)
            backdrop->addEventListener(kBackdropReleasedEvent, FunctorWrapper(this, &GameOptionsWindow::releaseRows));
    }
}

void GameOptionsWindow::closed()
{
    Window::closed();
    if (list && list->hasUnsavedChanges()) {
        Event unsaved(95823, this);
        // Listeners hear of the changes before they are saved. The changed flag is cleared below
        // even when saveOnClose is off.
        Window::classDispatcher.dispatchEventObject(&unsaved);
        if (saveOnClose)
            saveCurrentPlayer();
        list->changed = false;
    }
    if (list && !list->dataWasReset) {
        if (list->graphicsOptionsChanged) {
            // Cleared before the player is looked up, so the flag does not carry over to the next
            // closing when there is no current player.
            list->graphicsOptionsChanged = false;
            if (Profile* profile = getCurrentPlayer())
                profile->applyGraphicsOptions();
        }
        if (list->qualityChanged) {
            list->qualityChanged = false;
            if (Profile* profile = getCurrentPlayer())
                profile->applyGraphicsQuality();
        }
        if (list->shadowChanged) {
            list->shadowChanged = false;
            if (Profile* profile = getCurrentPlayer())
                profile->applyShadowQuality();
        }
    }
    forgetBackdrop();
}
