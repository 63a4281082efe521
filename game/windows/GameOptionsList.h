#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "velmar/engine/ui/List.h"

class ColorSlider;
class DisplayObject;
class Event;
class GraphicsOption;
class IMediaPlayer;
class LabelButton;
class LabelToggle;
class EventDispatcher;
class Slider;
class ToggleButton;
class Window;

// The scrolling list of settings rows every options surface shows. A row is
// known by its label: its control carries the label as its name and every
// map below is keyed by it. The list points at the settings it changes and
// owns none of them.
class GameOptionsList : public List {
public:
    // Dispatched on the list after each handled row event, with "option" = the label.
    static constexpr int32_t kOptionChangedEvent = 92891;
    // The edit-ended event of a layout manager in edit mode.
    static constexpr int32_t kLayoutEditEndedEvent = 12980;

    GameOptionsList(int32_t orientationCode, float listWidth, float listHeight);
    ~GameOptionsList() override;

    void onFocusMoved(Event* event) override;
    void tick(Event* event) override;

    virtual bool hasUnsavedChanges() const;
    virtual void addGraphicsRows();
    virtual void clearRows();
    virtual void addSectionHeader(const std::string& title, float rowSpacing);
    virtual LabelToggle* addInputMappingsRow(const std::string& label, const std::string& text, Window* window);
    virtual LabelToggle* addHelpRow(const std::string& label, const std::string& text);
    virtual LabelToggle* addUploadRow(const std::string& label, const std::string& text);
    virtual LabelToggle* addDownloadRow(const std::string& label, const std::string& text);
    virtual LabelToggle* addTroubleshootingRow(const std::string& label, const std::string& text);
    virtual LabelToggle* addRestorePurchasesRow(const std::string& label, const std::string& text);
    virtual LabelToggle* addResetDataRow(const std::string& label, const std::string& text);
    virtual LabelToggle* addLayoutEditRow(const std::string& label, const std::string& text, EventDispatcher* target);
    virtual LabelToggle* addGraphicsOptionRow(const std::string& name, GraphicsOption* option);
    // A level count of -1 takes the device's number of shadow levels.
    virtual LabelToggle* addShadowQualityRow(const std::string& label, int32_t levelCount);
    virtual LabelToggle* addGraphicsQualityRow(const std::string& label);
    // Its clicks are the owner's.
    virtual LabelButton* addButtonRow(const std::string& label, const std::string& text);
    virtual LabelToggle* addToggleButtonRow(const std::string& label, const std::string& unselectedText,
                                            const std::string& selectedText, bool selected);
    virtual LabelToggle* addToggleRow(const std::string& label, const std::string& offText, const std::string& onText,
                                      int32_t* value);
    // An index outside the choices starts at the first one.
    virtual LabelToggle* addChoiceRow(const std::string& label, const std::vector<std::string>& texts, int32_t* index);
    // The slider shows the value within its range; the bound value is only
    // written when the player moves the slider.
    virtual Slider* addFloatSliderRow(const std::string& label, const std::string& textA, const std::string& textB,
                                      float* value, bool showValue, float minimum, float maximum);
    virtual Slider* addIntSliderRow(const std::string& label, const std::string& textA, const std::string& textB,
                                    int32_t* value, bool showValue, float minimum, float maximum);
    virtual ColorSlider* addColorRow(const std::string& label, int32_t* colour);
    // None for an action that is not registered or not remappable.
    virtual LabelButton* addInputMappingRow(const std::string& actionName);
    virtual void onRowClicked(Event* event = nullptr);
    virtual void onMediaPlayerEvent(Event* event = nullptr);
    virtual void buildAllSections();
    virtual void buildSectionRows(const std::string& name, bool clearFirst);
    virtual void startLayoutEdit(EventDispatcher* target);
    virtual void onLayoutEditEnded(Event* event = nullptr);
    virtual Window* createInputMappingsWindow();
    virtual LabelButton* createValueButton(const std::string& text);
    virtual LabelToggle* createToggleControl(const std::string& textA, const std::string& textB);
    virtual Slider* createSliderControl(const std::string& textA, const std::string& textB);
    virtual ColorSlider* createColorControl();

    // The flows the action rows and the mapping rows start.
    virtual void uploadToCloud(Event* event = nullptr);
    virtual void onCloudUploadFailed(Event* event = nullptr);
    virtual void onCloudUploadDone(Event* event = nullptr);
    // With a mapping row's click: starts capturing for its action; without:
    // asks for the next direction of the action being captured.
    virtual void startInputCapture(Event* event = nullptr);
    // -1 for none; 0 when nothing was being captured.
    virtual int32_t setInputMapping(int32_t key, int32_t button);
    virtual void updateInputCapture(Event* event = nullptr);
    virtual void confirmResetData();
    virtual void resetData(Event* event = nullptr);
    virtual void showTroubleshootingTip(Event* event = nullptr);
    virtual void onRestorePurchasesDone(Event* event = nullptr);
    virtual void confirmUpload();
    virtual void checkCloudForNewerData();
    virtual void restorePurchases();
    // Ends a capture without storing anything (Escape on the keyboard).
    virtual void cancelInputCapture();

    // The "Auto iCloud" row's reaction: both automatic directions follow it where a cloud plug-in runs.
    virtual void onAutoCloudChanged(LabelToggle* row, int32_t* value);
    // The shown text of an input-mapping row.
    static std::string inputMappingText(const std::string& actionName);
    // The choices of a shadow-quality row with that many levels.
    static std::vector<std::string> shadowQualityChoices(int32_t levelCount);

    bool dataWasReset = false;
    int32_t directionIndex = -1;
    int32_t rowCount = 0;
    int32_t troubleshootingPage = 0;
    std::string capturingAction;
    bool changed = false;
    bool shadowChanged = false;
    bool qualityChanged = false;
    bool graphicsOptionsChanged = false;
    float rowHeight = 20.0f;
    float columnGap = 40.0f;
    std::string musicTrack;
    std::string buttonClickSound;
    Window* capturePrompt = nullptr;
    Window* inputMappingsWindow = nullptr;
    LabelToggle* inputMappingsRow = nullptr;
    LabelToggle* helpRow = nullptr;
    LabelToggle* uploadRow = nullptr;
    LabelToggle* downloadRow = nullptr;
    LabelToggle* troubleshootingRow = nullptr;
    LabelToggle* restorePurchasesRow = nullptr;
    LabelToggle* resetDataRow = nullptr;
    LabelToggle* iPodRow = nullptr;
    std::vector<std::string> sectionNames;
    std::map<std::string, EventDispatcher*> layoutEditTargets;
    std::map<std::string, LabelButton*> inputMappingButtons;
    std::map<std::string, Slider*> sliders;
    std::map<std::string, LabelToggle*> toggleButtons;
    std::map<std::string, int32_t*> boundInts;
    std::map<std::string, float*> boundFloats;
    std::map<std::string, int32_t*> boundColours;
    std::map<std::string, std::vector<std::string>> choices;
    std::map<std::string, GraphicsOption*> graphicsOptions;
    std::string headerStyle;
    std::string labelStyle;
    std::string valueStyle;
    float inputCooldown = 0.0f;

protected:
    // Places a row's label and control and registers the control for focus.
    DisplayObject* addRow(const std::string& label, DisplayObject* control, float height);
    Slider* addSliderRow(const std::string& label, const std::string& textA, const std::string& textB, float initial,
                         bool showValue, float minimum, float maximum);
    LabelToggle* addActionRow(LabelToggle*& stored, const std::string& label, const std::string& text);
    // The control's text in the value style, else the default button font.
    void styleControlText(DisplayObject* owner, int32_t part, const std::string& text);
    void onSettingChanged(LabelToggle* row, const std::string& label, int32_t* value);
    void playListMusic(Event* event = nullptr);
    void detachFromLayer(Window* window);
    void closeCapturePrompt();
    void onTroubleshootingTipClosed(Event* event = nullptr);
    void stopListeningToCloud();
    // Frame in which each held key and pad button was first seen held, so
    // the most recently pressed one can be told apart.
    std::map<int32_t, int64_t> keyHeldSince;
    std::map<int32_t, int64_t> buttonHeldSince;
    std::set<int32_t> spentKeys;
    std::set<int32_t> spentButtons;
    int64_t captureFrame = 0;
    bool listensToFrames = false;
    bool listensToCloud = false;
    bool listensToStore = false;
    // The music player listened to since construction.
    IMediaPlayer* mediaPlayer = nullptr;
};
