#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/scene/Sprite.h"

class DropDown;
class Event;
class LabelToggle;
class Layout;
class TextField;

// One player's row on the options vote, named by the player number: who,
// and up to four choosers of which only the local row's can be opened.
// A local choice dispatches kChangedEvent on the row.
class PlayerVoteItem : public Sprite {
public:
    static constexpr int32_t kChangedEvent = 7858;
    static constexpr float kWidth = 320.0f;
    static constexpr float kLocalHeight = 65.0f;
    static constexpr float kOtherHeight = 50.0f;
    static constexpr int32_t kMaxChoosers = 4;
    static constexpr int32_t kReadyColor = 0xffcc33;

    PlayerVoteItem(int32_t playerNumber, bool local);
    ~PlayerVoteItem() override;

    // ---- virtual operations, in slot order ----
    virtual bool isReady();
    virtual DropDown* addChooserRow(const std::string& label);
    virtual LabelToggle* createChoiceItem(const std::string& text, int32_t value);
    virtual void addOnOffChooser(const std::string& label, const std::string& onText, const std::string& offText,
                                 int32_t defaultValue);
    virtual void addChooser(const std::string& label, const std::vector<std::pair<int32_t, std::string>>& items,
                            int32_t defaultValue);
    virtual void addTeamChooser(const std::string& label);
    virtual int32_t getChoiceValue(int32_t vote);
    virtual void onToggleChoiceChanged(Event* event = nullptr);
    virtual void onChooserOpened(Event* event = nullptr);
    virtual void onChoiceChanged(Event* event = nullptr);
    virtual void refresh();

    int32_t getPlayerNumber() const { return playerNumber; }
    bool isLocal() const { return local; }
    TextField* getLabel() const { return label; }
    int32_t getChooserCount() const { return static_cast<int32_t>(choosers.size()); }
    DropDown* getChooser(int32_t vote) const;

private:
    int32_t playerNumber;
    bool local;
    float rowHeight;
    Sprite* background = nullptr;
    TextField* label = nullptr;
    Layout* column = nullptr;
    std::vector<DropDown*> choosers;
    std::vector<int32_t> values;
};
