#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/ui/Window.h"

class Button;
class GameButton;
class LabelBox;
class LabelButton;
class Layout;
class Sprite;
class TextField;

// Sets a node's alpha and has the scene graph recompute what it draws.
void setShownAlpha(DisplayObject* node, float value);

// One statistic row of an end-of-game summary: a label on the left and a
// number on the right that counts up from 0 when the row is revealed.
struct EndGameStatRow {
    bool timeFormat = false;   // the number shows as a clock
    std::string iconTexture;   // icon frame in the value box, when not empty
    std::string label;
    std::string prefix;
    std::string suffix;
    std::string labelFont;     // empty: the window's label font
    std::string valueFont;     // empty: the window's value font
    float value = 0.0f;
    int32_t decimals = 0;      // 0 to 3; any other count prints 4
    float gapAbove = 0.0f;
    float iconOffsetX = 0.0f;
    float iconOffsetY = 0.0f;
    int32_t iconPlacement = 3;
};

// The generic summary window: a title, a column of statistic rows whose
// numbers count up in stages, and a full-window tap area that advances the
// stages and finally leaves for the next screen.
class GameEndGameWindow : public Window {
public:
    static constexpr int32_t kStages = 3;
    static constexpr const char* kRowTweenName = "step1";

    explicit GameEndGameWindow(int32_t nextScreen);
    ~GameEndGameWindow() override;

    void opened() override;
    void playOpenAnimation() override;

    virtual void build();
    virtual void clearStats();
    virtual void layoutStats();
    // Appends a row; the caller may set its other fields on the result
    // before the next layoutStats.
    virtual EndGameStatRow& addStat(const std::string& label, const std::string& suffix, int32_t decimals,
                                    float value, float gapAbove);
    // Every frame: the value boxes show their displayed numbers.
    virtual void updateStatTexts(Event* event = nullptr);
    virtual void revealNextStat(Event* event = nullptr);

    // The text a row shows for a number.
    static std::string formatStatValue(const EndGameStatRow& row, float number);

    const std::vector<EndGameStatRow>& getRows() const { return rows; }
    int32_t getStage() const { return stage; }
    bool isBuilt() const { return built; }
    TextField* getTitleField() const { return titleField; }
    Layout* getColumn() const { return column; }
    Button* getTapArea() const { return tapArea; }
    Sprite* getButtonPanel() const { return buttonPanel; }
    GameButton* getLeaderboardButton() const { return leaderboardButton; }
    const std::vector<LabelBox*>& getValueBoxes() const { return valueBoxes; }
    const std::vector<TextField*>& getLabelFields() const { return labelFields; }
    const std::vector<float>& getDisplayedValues() const { return displayed; }

    int32_t nextScreen;
    std::string labelFont;
    std::string valueFont;
    int32_t statTextSize = 10;
    int32_t titleSize = 18;
    float rowSpacing = 10.0f;
    int32_t valueAlign = 3;
    float statsX = 35.0f;
    float statsY = 35.0f;
    int32_t stageCount = kStages;
    std::string rowBackground;
    std::string tallySound;

protected:
    void onOpenFaded(Event* event = nullptr);
    // Scheduled calls without an event reach only members without arguments.
    void onRevealTimer();
    // The tap area goes; the subclasses' buttons take its place.
    void removeTapArea();

    // The subclasses' button row: a dark panel with buttons from x 8 on, 3
    // apart; the leaderboard button holds its "LEADERS" text.
    Sprite* addButtonPanel();
    LabelButton* addPanelButton(const std::string& text);
    GameButton* addLeaderboardButton();
    // The leaderboard takes part in survival, quickstart and co-op games
    // that are not played on the easier difficulty.
    static bool leaderboardOffered();
    // Gives the button the current game's leaderboard, or hides it.
    void refreshLeaderboardButton();
    // Places the panel's buttons that show (alpha above 0) and sizes and
    // centres the panel at y 10.
    void arrangeButtonPanel();
    // The summary's fonts and sizes of the game windows.
    void useGameLook();

    std::vector<EndGameStatRow> rows;
    int32_t stage = 0;
    bool built = false;
    TextField* titleField = nullptr;
    Layout* column = nullptr;
    Button* tapArea = nullptr;
    Sprite* buttonPanel = nullptr;
    std::vector<Button*> panelButtons;
    GameButton* leaderboardButton = nullptr;
    std::vector<TextField*> labelFields;
    std::vector<LabelBox*> valueBoxes;
    std::vector<TextField*> valueFields;
    // Tweened by the reveal; one per row.
    std::vector<float> displayed;
};
