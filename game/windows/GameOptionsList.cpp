/*
 * Builds a scrolling list of settings rows and turns each click or slider move into a write to the
 * value behind the row. The add functions file every binding in maps keyed by the row's label, and
 * addRow gives the control that label as its name, so onRowClicked can find the binding again from
 * the event's source. Two rows with the same label in one list would therefore share one binding,
 * and the bound pointers must outlive the list. After the write, onSettingChanged applies side
 * effects such as sound or music. Costlier work is only flagged, and the destructor applies it and
 * then saves the player.
 */
#include "game/windows/GameOptionsList.h"

#include <algorithm>
#include <cmath>

#include "game/app/Application.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameTutorialWindow.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/ColorSlider.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/Slider.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/IMediaPlayer.h"

namespace {

constexpr int32_t kControlBackground = 0x444444;
constexpr int32_t kSliderBar = 0x222222;
constexpr int32_t kSliderHandle = 0xAAAAAA;
constexpr int32_t kControlTextSize = 8;
constexpr float kSliderRowHeight = 45.0f;
// Pause between stopping the library music and starting the list's own track again.
constexpr float kMusicRestartDelay = 0.1f;
constexpr float kFadeSeconds = 0.5f;
constexpr const char* kAutoCloudLabel = "Auto iCloud";
// The built-in cloud service has no name of its own to show.
constexpr const char* kCloudName = "iCloud";
constexpr int32_t kGlobalFrameTick = 14;

bool keyboardPresent()
{
    return keyboardAvailable;
}

bool gamepadConnected()
{
    return currentGamePad && currentGamePad->isConnected(0);
}

// A cloud plug-in stands in for the built-in service.
bool cloudPluginInstalled()
{
    return currentCloud && currentCloud != getDefaultCloud();
}

// Changes only the ASCII letters A to Z, so the bytes of multi-byte characters pass through as
// they are. addToggleRow uses it to match "iPod" in whatever case it is written.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// Without a top layer the message is dropped silently.
void showListAlert(const std::string& text)
{
    if (TopLayer* top = getTopLayer())
        top->showAlert(text, false, -1);
}

// The offset to add to a wanted left edge to get the x for setPosition, which places an object by
// its registration point. bottomOf does the same for y.
float leftOf(const DisplayObject* object)
{
    return object->registrationX;
}

float bottomOf(const DisplayObject* object)
{
    return object->registrationY;
}

}  // namespace

GameOptionsList::GameOptionsList(int32_t orientationCode, float listWidth, float listHeight)
    : List(orientationCode, listWidth, listHeight)
{
    className = "GameOptionsList";
    spacing = 5.0f;
    margin = 5.0f;
    // The container itself should not take focus; the controls inside the rows are registered with
    // the focus manager one by one in addRow.
    if (Layout* content = getContentLayout())
        content->focusEnabled = false;
    if (Application* application = getApplication()) {
        // A pending screen counts before the current one, so a list built during a screen change
        // gets the music rule of the screen being entered.
        const int32_t next = application->getNextScreen();
        const int32_t shown = next != ScreenNone ? next : application->getState();
        // An empty track means the list is shown in the game and has no music of its own.
        // playListMusic, onSettingChanged and onMediaPlayerEvent all test for this.
        musicTrack = shown == ScreenGame ? std::string() : std::string(Application::kMenuMusic);
    }
    // The pointer is used without a check here and in the destructor, so a media player must exist
    // before a list is created.
    mediaPlayer = getMediaPlayer();
    mediaPlayer->addEventListener(IMediaPlayer::kLibraryMusicStoppedEvent,
                                  FunctorWrapper(this, &GameOptionsList::onMediaPlayerEvent));
    mediaPlayer->addEventListener(IMediaPlayer::kLibraryMusicStartedEvent,
                             FunctorWrapper(this, &GameOptionsList::onMediaPlayerEvent));
    // Checked once, at construction: a list created with no keyboard and no pad does not subscribe
    // to frames here, even if a device is connected afterwards.
    if (keyboardPresent() || (currentGamePad && currentGamePad->isConnected(-1))) {
        addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &GameOptionsList::updateInputCapture));
        // Tells the destructor that there is a frame listener to remove.
        listensToFrames = true;
    }
}

// Ends everything that could still call back into the list, and in between applies and saves what
// the player changed. The deferred settings have to be applied before the save, and scheduled
// calls are cancelled last.
GameOptionsList::~GameOptionsList()
{
    if (listensToFrames)
        removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &GameOptionsList::updateInputCapture));
    if (listensToCloud)
        stopListeningToCloud();
    if (listensToStore)
        onRestorePurchasesDone();
    closeCapturePrompt();
    detachFromLayer(inputMappingsWindow);
    if (hasUnsavedChanges()) {
        // Each of these three flags triggers its own apply step. When just the plain changed flag
        // is set, the profile is saved and nothing is reapplied.
        if (graphicsOptionsChanged)
            if (Profile* profile = getCurrentPlayer())
                profile->applyGraphicsOptions();
        if (qualityChanged)
            if (Profile* profile = getCurrentPlayer())
                profile->applyGraphicsQuality();
        if (shadowChanged)
            if (Profile* profile = getCurrentPlayer())
                profile->applyShadowQuality();
        saveCurrentPlayer();
    }
    mediaPlayer->removeEventListener(IMediaPlayer::kLibraryMusicStoppedEvent,
                                     FunctorWrapper(this, &GameOptionsList::onMediaPlayerEvent));
    mediaPlayer->removeEventListener(IMediaPlayer::kLibraryMusicStartedEvent,
                                FunctorWrapper(this, &GameOptionsList::onMediaPlayerEvent));
    if (inputMappingsWindow)
        inputMappingsWindow->removeEventListener(Window::kClosedEvent,
                                                 FunctorWrapper(this, &GameOptionsList::onRowClicked));
    // An edit may still be running when the list goes away, and its end event would otherwise
    // reach a destroyed object.
    for (const auto& [label, target] : layoutEditTargets)
        target->removeEventListener(kLayoutEditEndedEvent,
                                    FunctorWrapper(this, &GameOptionsList::onLayoutEditEnded));
    // onSettingChanged and onMediaPlayerEvent schedule playListMusic on this object, and such a
    // call may still be pending.
    cancelScheduledCallsEverywhere(this);
}

// Accepts null. A window whose parent is not a Layer2D, or that has no parent, stays as it is.
void GameOptionsList::detachFromLayer(Window* window)
{
    if (!window)
        return;
    if (auto* layer = dynamic_cast<Layer2D*>(window->getParent()))
        layer->removeWindow(window);
}

// After a data reset the four flags no longer count, so the destructor does not write the old
// session's settings over the fresh data.
bool GameOptionsList::hasUnsavedChanges() const
{
    return !dataWasReset && (changed || shadowChanged || qualityChanged || graphicsOptionsChanged);
}

void GameOptionsList::onFocusMoved(Event* event)
{
    // Centre the row of the newly focused control; no paging event.
    if (event && event->target != &getFocusManager()) {
        // Events from a focus manager other than the list's own get the base class's treatment.
        ScrollPane::onFocusMoved(event);
        return;
    }
    // Focus sits on the control, while the list's item is the row around it, so the search climbs
    // the parents until one is an item. If none is, the list does not scroll.
    for (DisplayObject* row = getFocusManager().getFocused(); row; row = row->getParent()) {
        if (indexOfItem(row) >= 0) {
            scrollToItem(row, TextField::kAlignCentre, 0.25f);
            return;
        }
    }
}

// Works out afresh in every tick which slider is held, so letting go restores scrolling and the
// other sliders without a release event.
void GameOptionsList::tick(Event* event)
{
    // While one slider is held the list does not scroll and no other slider reacts.
    dragScrollsX = true;
    dragScrollsY = true;
    Slider* held = nullptr;
    for (const auto& [label, slider] : sliders) {
        // Touch is switched back on for every slider each tick. Code elsewhere that disables a
        // slider in this list would have its effect undone here.
        slider->setTouchEnabled(true);
        // If several sliders are tracking, the first one found wins and the rest are disabled
        // below.
        if (!held && slider->isTracking(-1))
            held = slider;
    }
    if (held) {
        dragScrollsX = false;
        dragScrollsY = false;
        for (const auto& [label, slider] : sliders)
            if (slider != held)
                slider->setTouchEnabled(false);
    }
    // Comes last so that the scroll flags are already set for this frame when the base class runs.
    List::tick(event);
}

void GameOptionsList::addGraphicsRows()
{
    // Without a graphics object there are no options to offer, and the section simply gets no such
    // rows.
    if (!graphics)
        return;
    for (const auto& [name, option] : graphics->getOptions())
        addGraphicsOptionRow(name, option);
}

void GameOptionsList::clearRows()
{
    removeAllItems();
    sectionNames.clear();
    // tick walks this map, so it must not keep sliders whose rows were removed.
    sliders.clear();
    // addRow derives focus positions from this count, so it starts again at zero together with the
    // cleared focus manager.
    rowCount = 0;
    getFocusManager().clear();
    // onRowClicked recognises these rows by pointer, so pointers to removed rows must not remain.
    // The mappings window is kept, and the next addInputMappingsRow call can use it again.
    inputMappingsRow = helpRow = uploadRow = downloadRow = nullptr;
    troubleshootingRow = restorePurchasesRow = resetDataRow = nullptr;
}

void GameOptionsList::addSectionHeader(const std::string& title, float rowSpacing)
{
    // The 10 is the constructor's margin of 5 on both sides: a list 300 wide gets rows 290 wide.
    const float rowWidth = width - 10.0f;
    // The first header gets no gap above it. With a rowSpacing of 20, later headers have a filler
    // 20 high above, and each header has one 10 high below.
    if (hasItems())
        addItem(new Fill(0, 1.0f, rowSpacing, 0.0f), true);
    auto* box = new LabelBox();
    box->setPartColorAlpha(kPartBackground, kControlBackground, 0.0f, 30.0f, 30.0f);
    if (!headerStyle.empty()) {
        box->setPartText(kPartLabel, title, headerStyle);
    } else {
        box->setPartText(kPartLabel, title, defaultFont, kControlTextSize);
        if (TextField* text = box->getTextField())
            text->setShadow(0x000000, 1.0f, -1.0f, -1.0f);
    }
    if (TextField* text = box->getTextField())
        text->hAlignCode = TextField::kAlignCentre;
    box->setText(title);
    // The layout must be current before the box's width and height are read for the row.
    box->updateLayout();
    auto* row = new DisplayObject();
    row->width = rowWidth;
    row->height = box->height;
    // Centres the box in a full-width row: in a row of 290, a box 90 wide has its left edge at
    // 100.
    box->setPosition((rowWidth - box->width) / 2.0f + leftOf(box), bottomOf(box), 0.0f);
    row->addChild(box);
    addItem(row, true);
    addItem(new Fill(0, 1.0f, rowSpacing / 2.0f, 0.0f), true);
    sectionNames.push_back(title);
}

// Puts the label in the left half, aligned right, and the control in the right half, with
// columnGap split evenly around the middle. In a list 310 wide with a gap of 10, the row is 300
// wide, the label ends at 145 and the control begins at 155. Returns the row, not the control.
DisplayObject* GameOptionsList::addRow(const std::string& label, DisplayObject* control, float height)
{
    auto* row = new DisplayObject();
    row->width = width - 10.0f;
    row->height = height;
    const float centre = row->width / 2.0f;

    auto* text = labelStyle.empty() ? new TextField(defaultFont, kControlTextSize) : new TextField(labelStyle, 10);
    text->name = "label";
    text->hAlignCode = TextField::kAlignRight;
    text->setText(label);
    text->sizeToText();
    // Overrides the width that sizeToText just set but keeps its height. The fixed width makes the
    // right-aligned text end at the gap.
    text->width = centre - columnGap / 2.0f;
    row->addChild(text);

    // This name is the key onRowClicked uses to find the row's binding. Renaming the control later
    // would cut it off from its value.
    control->name = label;
    // Brings the control's size up to date before its height is used for centring.
    if (auto* component = dynamic_cast<UIComponent*>(control))
        component->updateLayout();
    // Centres the control vertically: one 20 high in a row of 45 starts at 12.5. The label is then
    // centred on the control rather than on the row.
    const float controlY = (height - control->height) / 2.0f;
    control->setPosition(centre + columnGap / 2.0f + leftOf(control), controlY + bottomOf(control), 0.0f);
    text->setPosition(0.0f, controlY + (control->height - text->height) / 2.0f, 0.0f);
    row->addChild(control);

    addItem(row, true);
    // Orientation 0 counts rows up in the second focus coordinate and orientation 1 in the first.
    // With any other orientation all controls register at the same position.
    if (orientation == 0)
        getFocusManager().addComponent(control, 0, rowCount);
    else if (orientation == 1)
        getFocusManager().addComponent(control, rowCount, 0);
    else
        getFocusManager().addComponent(control, 0, 0);
    ++rowCount;
    return row;
}

// The owner must really be a UIComponent, because the cast is not checked. A list without a value
// style falls back to the secondary font in white.
void GameOptionsList::styleControlText(DisplayObject* owner, int32_t part, const std::string& text)
{
    auto* component = static_cast<UIComponent*>(owner);
    if (!valueStyle.empty())
        component->setPartText(part, text, valueStyle);
    else
        component->setPartText(part, text, secondaryFont, kControlTextSize, 0xFFFFFF);
}

LabelButton* GameOptionsList::createValueButton(const std::string& text)
{
    auto* button = new LabelButton();
    button->clickSound = buttonClickSound;
    button->setPartColorAlpha(kPartBackground, kControlBackground, 0.5f, 80.0f, 30.0f);
    styleControlText(button, kPartLabel, text);
    button->setSize(80.0f, 30.0f);
    return button;
}

// The first text belongs to the unselected state and the second to the selected one, the same
// "off, on" order that addToggleRow takes.
LabelToggle* GameOptionsList::createToggleControl(const std::string& textA, const std::string& textB)
{
    auto* toggle = new LabelToggle();
    toggle->clickSound = buttonClickSound;
    toggle->setPartColorAlpha(kPartBackground, kControlBackground, 0.5f, 80.0f, 30.0f);
    styleControlText(toggle, LabelToggle::kPartSelectedLabel, textB);
    styleControlText(toggle, LabelToggle::kPartUnselectedLabel, textA);
    toggle->setSize(80.0f, 30.0f);
    return toggle;
}

Slider* GameOptionsList::createSliderControl(const std::string& textA, const std::string& textB)
{
    auto* slider = new Slider();
    slider->setPartColorAlpha(kPartBackground, kSliderBar, 0.5f, 80.0f, 20.0f);
    slider->setPartColorAlpha(Slider::kPartKnob, kSliderHandle, 1.0f, 4.0f, 20.0f);
    styleControlText(slider, Slider::kPartMinLabel, textA);
    styleControlText(slider, Slider::kPartMaxLabel, textB);
    return slider;
}

ColorSlider* GameOptionsList::createColorControl()
{
    auto* slider = new ColorSlider();
    slider->setPartColorAlpha(kPartBackground, kControlBackground, 0.5f, 100.0f, 20.0f);
    slider->setPartColorAlpha(Slider::kPartKnob, kSliderHandle, 1.0f, 4.0f, 20.0f);
    return slider;
}

LabelToggle* GameOptionsList::addToggleButtonRow(const std::string& label, const std::string& unselectedText,
                                                 const std::string& selectedText, bool selected)
{
    LabelToggle* toggle = createToggleControl(unselectedText, selectedText);
    // Set before the listener is attached, so showing the stored state cannot be taken for a click
    // by the player.
    toggle->setSelected(selected);
    addRow(label, toggle, rowHeight);
    toggleButtons[label] = toggle;
    toggle->addEventListener(kToggleChangedEvent, FunctorWrapper(this, &GameOptionsList::onRowClicked));
    return toggle;
}

// Makes a toggle act as a push button: both states carry the same text, and onRowClicked deselects
// such toggles after each click. The row is also kept in the given member, which onRowClicked
// compares with the event's source.
LabelToggle* GameOptionsList::addActionRow(LabelToggle*& stored, const std::string& label, const std::string& text)
{
    stored = addToggleButtonRow(label, text, text, false);
    return stored;
}

LabelToggle* GameOptionsList::addHelpRow(const std::string& label, const std::string& text)
{
    return addActionRow(helpRow, label, text);
}

LabelToggle* GameOptionsList::addUploadRow(const std::string& label, const std::string& text)
{
    return addActionRow(uploadRow, label, text);
}

LabelToggle* GameOptionsList::addDownloadRow(const std::string& label, const std::string& text)
{
    return addActionRow(downloadRow, label, text);
}

LabelToggle* GameOptionsList::addTroubleshootingRow(const std::string& label, const std::string& text)
{
    return addActionRow(troubleshootingRow, label, text);
}

LabelToggle* GameOptionsList::addRestorePurchasesRow(const std::string& label, const std::string& text)
{
    return addActionRow(restorePurchasesRow, label, text);
}

LabelToggle* GameOptionsList::addResetDataRow(const std::string& label, const std::string& text)
{
    return addActionRow(resetDataRow, label, text);
}

LabelToggle* GameOptionsList::addLayoutEditRow(const std::string& label, const std::string& text, EventDispatcher* target)
{
    layoutEditTargets[label] = target;
    return addToggleButtonRow(label, text, text, false);
}

// A given window replaces the one held so far. With null, the held window is used again, or the
// default one is built on first use.
LabelToggle* GameOptionsList::addInputMappingsRow(const std::string& label, const std::string& text, Window* window)
{
    addActionRow(inputMappingsRow, label, text);
    if (window) {
        // The window being replaced is taken out of its layer only while it is closed.
        if (inputMappingsWindow && inputMappingsWindow != window && !inputMappingsWindow->isOpen()) {
            detachFromLayer(inputMappingsWindow);
            inputMappingsWindow = nullptr;
        }
        inputMappingsWindow = window;
    } else if (!inputMappingsWindow) {
        inputMappingsWindow = createInputMappingsWindow();
    }
    // The window joins the top layer when the row is added, so that a click merely has to show it.
    // One that already has a parent stays there.
    if (inputMappingsWindow && !inputMappingsWindow->getParent())
        if (TopLayer* top = getTopLayer())
            top->addWindow(inputMappingsWindow);
    return inputMappingsRow;
}

// Nests a second GameOptionsList inside a window. The inner list holds just mapping rows, so it
// creates no mappings window of its own and the nesting ends there.
Window* GameOptionsList::createInputMappingsWindow()
{
    auto* window = new Window();
    window->modalType = Window::kConfirmType;
    window->setPartColorAlpha(kPartBackground, kControlBackground, 1.0f, 360.0f, 240.0f);
    window->setPartColorAlpha(kPartClose, 0xFF0000, 1.0f, 40.0f, 40.0f);
    window->setSize(360.0f, 240.0f);
    // Gives an inner list of 320 by 150, which leaves 20 free at each side of the window.
    auto* inner = new GameOptionsList(0, window->width - 40.0f, window->height - 90.0f);
    inner->setPosition(20.0f, 30.0f, 0.0f);
    // Actions that cannot be remapped are skipped by addInputMappingRow, so the window may show
    // fewer rows than there are actions.
    for (const std::string& name : inputActionNames())
        inner->addInputMappingRow(name);
    window->addChild(inner);
    window->getFocusManager().addComponent(inner, 0, 0);
    return window;
}

// The row shows the current choice, and onRowClicked steps to the next one. With a null option, or
// one without a current choice, the text is empty; a click on a null option's row selects nothing.
LabelToggle* GameOptionsList::addGraphicsOptionRow(const std::string& name, GraphicsOption* option)
{
    graphicsOptions[name] = option;
    const GraphicsOptionChoice* choice = option ? option->getCurrentChoice() : nullptr;
    const std::string text = choice ? choice->label : std::string();
    return addToggleButtonRow(name, text, text, false);
}

// The stored setting is an index into this list, so its meaning depends on the level count: 2 is
// "MEDIUM" with three levels but "HIGH" with two. Any other count gives "OFF" alone, and
// onSettingChanged reads a single entry as a device without shadows.
std::vector<std::string> GameOptionsList::shadowQualityChoices(int32_t levelCount)
{
    switch (levelCount) {
    case 3:
        return {"OFF", "LOW", "MEDIUM", "HIGH"};
    case 2:
        return {"OFF", "LOW", "HIGH"};
    case 1:
        return {"OFF", "ON"};
    default:
        return {"OFF"};
    }
}

LabelToggle* GameOptionsList::addShadowQualityRow(const std::string& label, int32_t levelCount)
{
    // -1 stands for the number of levels the device reports.
    const int32_t levels = levelCount == -1 ? deviceShadowLevels : levelCount;
    return addChoiceRow(label, shadowQualityChoices(levels), &profileSettings().shadowQuality);
}

LabelToggle* GameOptionsList::addGraphicsQualityRow(const std::string& label)
{
    // Offers "HIGH" on every device. onSettingChanged turns it back where the device's maximum is
    // lower.
    return addChoiceRow(label, {"LOW", "HIGH"}, &profileSettings().graphicsQuality);
}

// Attaches no listener, so the caller has to add its own for the button to do anything.
LabelButton* GameOptionsList::addButtonRow(const std::string& label, const std::string& text)
{
    LabelButton* button = createValueButton(text);
    addRow(label, button, rowHeight);
    return button;
}

// Binds an on/off row to an integer: zero is off and anything else is on. A null value shows as
// off, and clicks on that row then write nowhere.
LabelToggle* GameOptionsList::addToggleRow(const std::string& label, const std::string& offText,
                                           const std::string& onText, int32_t* value)
{
    LabelToggle* toggle = addToggleButtonRow(label, offText, onText, value && *value != 0);
    boundInts[label] = value;
    // Without a cloud plug-in the row shows off and both automatic transfers are stopped. The
    // bound value itself is not rewritten here.
    if (label == kAutoCloudLabel && !cloudPluginInstalled()) {
        toggle->setSelected(false);
        if (currentCloud) {
            currentCloud->setAutoUpload(false);
            currentCloud->setAutoDownload(false);
        }
    }
    // onMediaPlayerEvent needs this pointer to switch the row off when the library music stops by
    // itself.
    if (lowerCase(label) == "ipod")
        iPodRow = toggle;
    return toggle;
}

// Binds a row that steps through texts to an index. An index outside the list, such as 5 with
// three texts, shows the first text and is not corrected until the next click.
LabelToggle* GameOptionsList::addChoiceRow(const std::string& label, const std::vector<std::string>& texts,
                                           int32_t* index)
{
    // The entry in choices is what makes onRowClicked step the index instead of storing 0 or 1.
    choices[label] = texts;
    const int32_t count = static_cast<int32_t>(texts.size());
    const int32_t shown = index && *index >= 0 && *index < count ? *index : 0;
    const std::string text = count > 0 ? texts[static_cast<size_t>(shown)] : std::string();
    LabelToggle* toggle = addToggleRow(label, text, text, index);
    // addToggleRow has just selected the toggle for any index other than zero, which would be
    // wrong here: the text carries the state, not the selection.
    toggle->setSelected(false);
    return toggle;
}

Slider* GameOptionsList::addSliderRow(const std::string& label, const std::string& textA, const std::string& textB,
                                      float initial, bool showValue, float minimum, float maximum)
{
    Slider* slider = createSliderControl(textA, textB);
    slider->setRange(minimum, maximum);
    // The label is made transparent rather than removed, so it still exists for the slider to
    // update.
    if (!showValue && slider->getValueLabel())
        slider->getValueLabel()->alpha = 0.0f;
    // The slider shows the stored value within its range; the stored value
    // itself stays as it is until the player moves the slider.
    slider->setValue(true, initial);
    addRow(label, slider, kSliderRowHeight);
    // Attached after the starting value is set, so that filling in the slider does not count as a
    // change.
    slider->addEventListener(kSliderChangedEvent, FunctorWrapper(this, &GameOptionsList::onRowClicked));
    // Registers the slider with tick, which blocks it while another one is held.
    sliders[label] = slider;
    return slider;
}

// With a null value the slider starts at its minimum and moves without writing anywhere.
Slider* GameOptionsList::addFloatSliderRow(const std::string& label, const std::string& textA,
                                           const std::string& textB, float* value, bool showValue, float minimum,
                                           float maximum)
{
    Slider* slider = addSliderRow(label, textA, textB, value ? *value : minimum, showValue, minimum, maximum);
    boundFloats[label] = value;
    return slider;
}

// The slider works in floats, and onRowClicked cuts the fraction off when writing back: 2.9 is
// stored as 2.
Slider* GameOptionsList::addIntSliderRow(const std::string& label, const std::string& textA,
                                         const std::string& textB, int32_t* value, bool showValue, float minimum,
                                         float maximum)
{
    Slider* slider =
        addSliderRow(label, textA, textB, value ? static_cast<float>(*value) : minimum, showValue, minimum, maximum);
    boundInts[label] = value;
    return slider;
}

ColorSlider* GameOptionsList::addColorRow(const std::string& label, int32_t* colour)
{
    ColorSlider* slider = createColorControl();
    if (colour)
        slider->setColor(*colour);
    addRow(label, slider, kSliderRowHeight);
    slider->addEventListener(kSliderChangedEvent, FunctorWrapper(this, &GameOptionsList::onRowClicked));
    // A colour slider goes into the same map, so holding it also stops the list from scrolling.
    sliders[label] = slider;
    boundColours[label] = colour;
    return slider;
}

// Names just the bindings the player can use now: the key needs a keyboard and the button a
// connected pad. The result is empty for an unknown action or when no present device has a
// binding.
std::string GameOptionsList::inputMappingText(const std::string& actionName)
{
    if (!hasInputAction(actionName))
        return std::string();
    const InputAction& action = getInputAction(actionName);
    std::string keys;
    if (action.hasDirectional) {
        // Directional keys are joined without a separator, so W, A, S and D read as "WASD". They
        // take precedence over the action's single key.
        for (int32_t key : action.directionalKeys) {
            const char* keyName = getKeyName(static_cast<KeyCode>(key));
            keys += keyName ? keyName : "";
        }
    } else if (action.key != -1) {
        const char* keyName = getKeyName(static_cast<KeyCode>(action.key));
        keys = keyName ? keyName : "";
    }
    const bool keyboard = keyboardPresent();
    const bool pad = gamepadConnected();
    const bool hasButton = action.gamepadButton != -1;
    const char* buttonName = hasButton ? getGamepadButtonName(action.gamepadButton) : "";
    // With both devices present but one binding missing, this test fails and the ones below show
    // the binding that exists.
    if (keyboard && pad && !keys.empty() && hasButton)
        return keys + " / " + buttonName;
    if (pad && hasButton)
        return buttonName;
    if (keyboard && !keys.empty())
        return keys;
    return std::string();
}

// Returns null and adds no row if the action is unknown or may not be remapped. A click goes to
// startInputCapture rather than onRowClicked.
LabelButton* GameOptionsList::addInputMappingRow(const std::string& actionName)
{
    if (!hasInputAction(actionName) || !getInputAction(actionName).remappable)
        return nullptr;
    LabelButton* button = createValueButton(inputMappingText(actionName));
    addRow(actionName, button, rowHeight);
    inputMappingButtons[actionName] = button;
    button->addEventListener(kButtonClick, FunctorWrapper(this, &GameOptionsList::startInputCapture));
    return button;
}

void GameOptionsList::buildAllSections()
{
    clearRows();
    std::vector<std::string> sections{"App"};
    // The section needs both actions to map and a device to map them on; otherwise its header
    // would stand over no rows.
    if (!inputActionNames().empty() && (keyboardPresent() || gamepadConnected()))
        sections.push_back("Controls");
    if (cloudPluginInstalled())
        sections.push_back(kCloudName);
    sections.push_back("Other");
    for (const std::string& title : sections) {
        addSectionHeader(title, 20.0f);
        // Passes false because the list was cleared once above. Clearing for each section would
        // leave just the last one.
        buildSectionRows(title, false);
    }
}

// Adds the rows of one section. A name it does not know adds none, but still empties the list when
// clearFirst is set.
void GameOptionsList::buildSectionRows(const std::string& name, bool clearFirst)
{
    if (clearFirst)
        clearRows();
    PlayerProfile& profile = currentPlayerProfile();
    if (name == "App") {
        addToggleRow("Sound", "OFF", "ON", &profileSettings().soundEnabled);
        addToggleRow("Music", "OFF", "ON", &profileSettings().musicEnabled);
        if (deviceCanVibrate)
            addToggleRow("Vibrate", "OFF", "ON", &profileSettings().vibrateEnabled);
        addToggleRow("iPod", "OFF", "ON", &profileSettings().iPodEnabled);
        addGraphicsRows();
    } else if (name == "Controls") {
        const bool keyboard = keyboardPresent();
        const bool pad = gamepadConnected();
        if (keyboard && pad)
            addInputMappingsRow("Key/Gamepad Mappings", "EDIT", nullptr);
        else if (keyboard)
            addInputMappingsRow("Key Mappings", "EDIT", nullptr);
        else if (pad)
            addInputMappingsRow("Gamepad Mappings", "EDIT", nullptr);
    } else if (name == kCloudName && cloudPluginInstalled()) {
        // The cloud's own rows and their transfers come with the cloud plug-ins.
        addUploadRow("Upload", "TO CLOUD");
        addDownloadRow("Download", "FROM CLOUD");
    } else if (name == "Other") {
        addHelpRow("Help", "VIEW");
        addRestorePurchasesRow("Purchases", "RESTORE");
        // The reset is offered only when exactly one player is stored.
        if (getStoredPlayerCount() == 1)
            addResetDataRow("Reset Data", "RESET");
    }
}

// Listens for the end of one edit; onLayoutEditEnded removes the listener again, so repeated edits
// do not pile them up.
void GameOptionsList::startLayoutEdit(EventDispatcher* target)
{
    if (!target)
        return;
    target->setState(1);
    target->addEventListener(kLayoutEditEndedEvent, FunctorWrapper(this, &GameOptionsList::onLayoutEditEnded));
}

void GameOptionsList::onLayoutEditEnded(Event* event)
{
    if (event && event->target)
        static_cast<EventDispatcher*>(event->target)
            ->removeEventListener(kLayoutEditEndedEvent, FunctorWrapper(this, &GameOptionsList::onLayoutEditEnded));
}

// Takes an event it ignores, so the same method serves direct calls and scheduled ones.
void GameOptionsList::playListMusic(Event*)
{
    if (!musicTrack.empty())
        playMusic(musicTrack, true, 0.0f, 0.0f, 0.0f, NonPositionalDistance, 1.0f);
}

// Runs after the new value has been stored and recognises the setting by the address it is bound
// to, not by its label. A row with another label works the same if it is bound to the same profile
// field. Some branches take the change back by resetting both value and row.
void GameOptionsList::onSettingChanged(LabelToggle* row, const std::string& label, int32_t* value)
{
    PlayerProfile& profile = currentPlayerProfile();
    const bool on = *value != 0;
    if (value == &profileSettings().soundEnabled) {
        soundSettings.soundEnabled = on;
        if (!on)
            fadeOutAllSounds(true, false, kFadeSeconds);
    } else if (value == &profileSettings().musicEnabled) {
        // Turning music off inside the game, where the list has no track, fades out what is
        // playing. Elsewhere the list's own track is unloaded.
        soundSettings.musicEnabled = on;
        if (on)
            playListMusic();
        else if (musicTrack.empty())
            fadeOutAllSounds(false, true, kFadeSeconds);
        else
            unloadSound(musicTrack);
    } else if (value == &profileSettings().vibrateEnabled) {
        deviceVibrationEnabled = on;
    } else if (value == &profileSettings().graphicsQuality) {
        // On a device with maximum 0, choosing "HIGH" stores 1, fails this test and is set back to
        // 0. The flag then stays unset, so this click leads to no quality change on closing.
        if (*value <= deviceMaxGraphicsQuality) {
            qualityChanged = true;
        } else {
            showListAlert("This device can't use high graphics!");
            *value = 0;
            const std::vector<std::string>& texts = choices[label];
            if (!texts.empty()) {
                // onRowClicked has already written the rejected text on the row, so both labels go
                // back to the first choice.
                row->setSelectedLabel(texts.front());
                row->setUnselectedLabel(texts.front());
            }
        }
    } else if (value == &profileSettings().shadowQuality) {
        if (choices[label].size() == 1)
            showListAlert("This device can't use shadows!");
        else
            shadowChanged = true;
    } else if (value == &profileSettings().iPodEnabled) {
        IMediaPlayer* player = mediaPlayer;
        if (!on) {
            player->stopLibraryMusic();
            // The list's own music returns after a short delay, and just if the music setting is
            // on.
            if (profileSettings().musicEnabled)
                scheduleCall(FunctorWrapper(this, &GameOptionsList::playListMusic), new Event(0),
                             kMusicRestartDelay);
        } else if (player->startLibraryMusic()) {
            // Stays open until onMediaPlayerEvent closes the alert with the same key, once the
            // player reports a start or a stop.
            if (TopLayer* top = getTopLayer())
                top->showKeyedAlert("loading", false, Window::kConfirmType);
        } else {
            // The library music did not start, so the row and the stored value return to off.
            row->setSelected(false);
            *value = 0;
        }
    } else if (label == kAutoCloudLabel) {
        onAutoCloudChanged(row, value);
    }
}

void GameOptionsList::onAutoCloudChanged(LabelToggle* row, int32_t* value)
{
    const bool on = *value != 0;
    const bool canSync = cloudPluginInstalled();
    if (currentCloud) {
        // Automatic transfers run only if the player wants them and a plug-in can do them, so both
        // are switched off in every other case.
        currentCloud->setAutoUpload(on && canSync);
        currentCloud->setAutoDownload(on && canSync);
    }
    if (!on) {
        if (TopLayer* top = getTopLayer())
            top->showAlertMessage(std::string("Use the Upload To and Download From cloud buttons below this option to "
                                              "upload or download data to/from ") +
                                      kCloudName + ".",
                                  -1);
        return;
    }
    if (canSync)
        return;
    // No cloud service on this device can sync by itself.
    *value = 0;
    row->setSelected(false);
    showListAlert(std::string(kCloudName) + " could not be accessed from this device.");
}

// Handles clicks, slider moves and the closing of the mappings window. Slider events are told
// apart by type, rows with a binding by label, and the remaining rows by pointer. The bound value
// is written first, then side effects run, and listeners are told last.
void GameOptionsList::onRowClicked(Event* event)
{
    if (!event || !event->target)
        return;
    auto* source = static_cast<EventDispatcher*>(event->target);
    const std::string label = source->name;
    bool report = true;
    // Set for every event with a source, even for rows that merely open a window, so those also
    // lead to a save when the list is destroyed.
    changed = true;

    if (event->type == kSliderChangedEvent) {
        auto* slider = dynamic_cast<Slider*>(source);
        PlayerProfile& profile = currentPlayerProfile();
        if (auto bound = boundFloats.find(label); bound != boundFloats.end() && bound->second && slider) {
            *bound->second = slider->getValue();
            // Moving either volume slider copies both volumes to the live sound settings, so the
            // two stay in step with the profile.
            if (bound->second == &profileSettings().soundVolume || bound->second == &profileSettings().musicVolume) {
                soundSettings.soundVolume = profileSettings().soundVolume;
                soundSettings.musicVolume = profileSettings().musicVolume;
                refreshSoundVolumes();
            }
        } else if (auto integer = boundInts.find(label); integer != boundInts.end() && integer->second && slider) {
            *integer->second = static_cast<int32_t>(std::trunc(slider->getValue()));
        } else if (auto colour = boundColours.find(label); colour != boundColours.end() && colour->second) {
            if (auto* colourSlider = dynamic_cast<ColorSlider*>(source))
                *colour->second = colourSlider->getColor();
        }
    } else if (auto option = graphicsOptions.find(label); option != graphicsOptions.end() && option->second) {
        GraphicsOption* graphicsOption = option->second;
        const std::vector<GraphicsOptionChoice*>& all = graphicsOption->getChoices();
        if (!all.empty()) {
            const GraphicsOptionChoice* current = graphicsOption->getCurrentChoice();
            const auto at = std::find(all.begin(), all.end(), current);
            // Steps to the next choice and wraps round: with three choices, index 2 leads to 0. A
            // current choice that is not in the list also leads to 0.
            const size_t next = at == all.end() ? 0 : (static_cast<size_t>(at - all.begin()) + 1) % all.size();
            const GraphicsOptionChoice* choice = all[next];
            if (auto* row = dynamic_cast<LabelToggle*>(source)) {
                // Both labels get the text, so the row reads the same in either state.
                row->setSelectedLabel(choice->label);
                row->setUnselectedLabel(choice->label);
                row->setSelected(false);
                row->updateLayout();
            }
            if (!choice->message.empty())
                showListAlert(choice->message);
            graphicsOption->selectValue(choice->value);
            setGraphicsOption(graphicsOption->getKey(), choice->value);
            // Applying the options to the profile is left to the destructor, so stepping through
            // several choices causes one apply.
            graphicsOptionsChanged = true;
        }
    } else if (auto bound = boundInts.find(label); bound != boundInts.end() && bound->second) {
        auto* row = dynamic_cast<LabelToggle*>(source);
        if (!row)
            return;
        int32_t* value = bound->second;
        if (auto texts = choices.find(label); texts != choices.end()) {
            const int32_t count = static_cast<int32_t>(texts->second.size());
            *value = count > 0 ? (*value + 1) % count : 0;
            // The remainder keeps the sign in C++: a stored -3 with four texts gives -2, which
            // would be an invalid index below.
            if (*value < 0)
                *value = 0;
            if (count > 0) {
                row->setSelectedLabel(texts->second[static_cast<size_t>(*value)]);
                row->setUnselectedLabel(texts->second[static_cast<size_t>(*value)]);
            }
        } else {
            *value = row->isSelected() ? 1 : 0;
        }
        // Called with the value already stored, which is why the method can undo it.
        onSettingChanged(row, label, value);
    } else if (auto target = layoutEditTargets.find(label); target != layoutEditTargets.end()) {
        startLayoutEdit(target->second);
    } else if (inputMappingsWindow && source == inputMappingsWindow && event->type == Window::kClosedEvent) {
        // The listener is attached on each opening and removed on each closing. The change is
        // reported here, at the closing, and not when the window opens.
        inputMappingsWindow->removeEventListener(Window::kClosedEvent,
                                                 FunctorWrapper(this, &GameOptionsList::onRowClicked));
    } else if (source == inputMappingsRow && inputMappingsWindow) {
        inputMappingsWindow->addEventListener(Window::kClosedEvent,
                                              FunctorWrapper(this, &GameOptionsList::onRowClicked));
        inputMappingsWindow->show(true, -1);
        // Opening the window has changed no option yet, so listeners are not told.
        report = false;
    } else if (source == helpRow) {
        if (currentTutorialWindow != nullptr)
            currentTutorialWindow->show(true, -1);
        report = false;
    } else if (source == downloadRow) {
        checkCloudForNewerData();
    } else if (source == uploadRow) {
        confirmUpload();
    } else if (source == troubleshootingRow) {
        showTroubleshootingTip();
    } else if (source == restorePurchasesRow) {
        restorePurchases();
    } else if (source == resetDataRow) {
        confirmResetData();
    }

    // Returns push-button and choice rows to the unselected state. On/off rows have two different
    // texts and keep theirs.
    if (auto* toggle = dynamic_cast<LabelToggle*>(source))
        if (toggle->getSelectedLabel() == toggle->getUnselectedLabel())
            toggle->setSelected(false);
    if (report) {
        // The event lives on the stack and is dispatched once the new value is in place. Listeners
        // can read the setting at once but must not keep the event.
        DataEvent changedEvent(kOptionChangedEvent, this);
        changedEvent.stringValues["option"] = label;
        dispatchEventObject(&changedEvent);
    }
}

// Keeps the list in step with the library music, which can start or stop without a click here.
void GameOptionsList::onMediaPlayerEvent(Event* event)
{
    if (!event)
        return;
    if (event->type == IMediaPlayer::kLibraryMusicStartedEvent) {
        // Silences the list's own track so that it does not play on top of the library music.
        if (!musicTrack.empty())
            stopSound(musicTrack);
    } else if (event->type == IMediaPlayer::kLibraryMusicStoppedEvent && iPodRow) {
        // Stores the setting as off as well, so that profile and row agree. This branch needs the
        // row to have been added to the list.
        profileSettings().iPodEnabled = 0;
        iPodRow->setSelected(false);
        mediaPlayer->stopLibraryMusic();
        if (profileSettings().musicEnabled)
            scheduleCall(FunctorWrapper(this, &GameOptionsList::playListMusic), new Event(0), kMusicRestartDelay);
    }
    // Either outcome ends the wait that onSettingChanged began with the "loading" alert.
    if (TopLayer* top = getTopLayer())
        top->closeAlert("loading");
}
