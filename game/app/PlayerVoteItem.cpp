/*
 * Builds one player's row of drop-down choosers and keeps it in step with that player's record.
 * Choosers are added one by one, and the row is resized after each. In the local row a choice is
 * stored and announced with kChangedEvent, and the owner of the row carries it into the player
 * record; refresh() goes the other way and shows the record's votes in the choosers. Votes are
 * numbered from 1 outside, while choosers and values are indexed from 0.
 */
#include "game/app/PlayerVoteItem.h"

#include "game/app/MenuSubLayer.h"
#include "game/world/GameSession.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/DropDown.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IGameNetwork.h"

namespace {
constexpr float kChooserRowHeight = 25.0f;
constexpr float kItemWidth = 150.0f;
constexpr float kItemHeight = 25.0f;
constexpr float kLabelWidth = 220.0f;
constexpr int32_t kLabelColor = 0xffffff;
} // namespace

PlayerVoteItem::PlayerVoteItem(int32_t playerNumber, bool local)
    : playerNumber(playerNumber), local(local), rowHeight(local ? kLocalHeight : kOtherHeight)
{
    className = "PlayerVoteItem";
    name = std::to_string(playerNumber);
    width = kWidth;
    // A starting height only: 65 for the local row, 50 for another. The first chooser replaces it
    // with one worked out from the column.
    height = rowHeight;

    background = new Fill(0x000000, kWidth, rowHeight, 0.5f);
    addChild(background);
    label = new TextField("tinyText");
    label->wordWrap = true;
    label->width = kLabelWidth;
    label->setPosition(8.0f, 0.0f, 0.0f);
    addChild(label);
    column = new Layout(1, 2.0f, 0.0f);
    // Far above kMaxChoosers, so this limit is not reached.
    column->itemsPerColumn = 100;
    addChild(column);
}

PlayerVoteItem::~PlayerVoteItem() = default;

bool PlayerVoteItem::isReady()
{
    return hasPlayerValue(playerNumber, "options");
}

// Adds the labelled row and its drop-down, but no entry in values; addChooser does that
// afterwards, so that both vectors keep the same length and one index fits both.
DropDown* PlayerVoteItem::addChooserRow(const std::string& text)
{
    auto* row = new Sprite();
    row->width = kWidth;
    row->height = kChooserRowHeight;
    auto* rowLabel = new TextField("tinyText");
    rowLabel->setColor(0x888888);
    rowLabel->setText(text);
    rowLabel->setPosition(8.0f, 10.0f, 0.0f);
    row->addChild(rowLabel);

    auto* chooser = new DropDown();
    chooser->labelOffsetX = 8.0f;
    chooser->labelOffsetY = 4.0f;
    chooser->clickSound = "button_click.wav";
    // Only the local drop-down gets listeners, so a kChangedEvent sent by onChoiceChanged comes
    // from the local row.
    if (local) {
        chooser->setPartTexture(kPartBackground, "ui_drop_down_button");
        chooser->addEventListener(kDropDownOpenedEvent, FunctorWrapper(this, &PlayerVoteItem::onChooserOpened));
        chooser->addEventListener(kDropDownChangedEvent, FunctorWrapper(this, &PlayerVoteItem::onChoiceChanged));
    } else {
        // Another player's choice is shown, never changed here.
        chooser->setPartColorAlpha(kPartBackground, 0x444444, 0.3f, kItemWidth, kItemHeight);
        chooser->setTouchEnabled(false);
        chooser->disable();
    }
    chooser->setLabel("", "tinyText");
    chooser->getList()->setPartColorAlpha(kPartBackground, 0x222222, 1.0f, chooser->width, kItemHeight * 4.0f);
    // Right-aligned with a gap of 5: a chooser 150 wide sits at 320 - 150 - 5 = 165.
    chooser->setPosition(kWidth - chooser->width - 5.0f, 0.0f, 0.0f);
    row->addChild(chooser);
    column->addChild(row);
    choosers.push_back(chooser);

    // The row grows with its choosers; the column sits 20 above its bottom.
    column->arrange();
    // Read after arrange(), which brings the column's height up to date. A column 52 high gives a
    // row of 77: 20 below the column and 5 above it.
    rowHeight = column->height + 25.0f;
    resizeMenuNode(this, kWidth, rowHeight);
    resizeMenuNode(background, kWidth, rowHeight);
    column->setPosition((kWidth - column->width) * 0.5f, 20.0f, 0.0f);
    return chooser;
}

LabelToggle* PlayerVoteItem::createChoiceItem(const std::string& text, int32_t value)
{
    auto* item = new LabelToggle();
    // The value identifies the choice: selections are made by it and not by the item's position in
    // the list.
    item->value = value;
    item->labelOffsetX = 8.0f;
    item->labelOffsetY = 3.0f;
    item->setPartColorAlpha(kPartBackground, 0x444444, 1.0f, kItemWidth, kItemHeight);
    item->setLabel(text, "tinyText");
    item->addChild(new Fill(0x000000, kItemWidth, 1.0f, 0.2f));
    return item;
}

void PlayerVoteItem::addOnOffChooser(const std::string& text, const std::string& onText, const std::string& offText,
                                     int32_t defaultValue)
{
    addChooser(text, {{1, onText}, {0, offText}}, defaultValue);
}

// Adds a chooser as the next vote number, or does nothing once there are four. The order of the
// calls therefore fixes which entry of optionVotes a chooser stands for.
void PlayerVoteItem::addChooser(const std::string& text, const std::vector<std::pair<int32_t, std::string>>& items,
                                int32_t defaultValue)
{
    if (static_cast<int32_t>(choosers.size()) >= kMaxChoosers || static_cast<int32_t>(values.size()) >= kMaxChoosers)
        return;
    DropDown* chooser = addChooserRow(text);
    int32_t added = 0;
    for (const auto& [value, itemText] : items) {
        // The same limit of four holds for the items. Entries skipped below for a negative value
        // or an empty text do not count towards it.
        if (added == kMaxChoosers)
            break;
        if (value < 0 || itemText.empty())
            continue;
        chooser->addItem(createChoiceItem(itemText, value), false);
        ++added;
    }
    chooser->getList()->updateLayout();
    chooser->selectItemByValue(defaultValue, false);
    // The drop-down carries its own index, so onChoiceChanged can find its place in values: the
    // second chooser gets 2 - 1 = 1.
    chooser->value = static_cast<int32_t>(choosers.size()) - 1;
    values.push_back(defaultValue);
}

void PlayerVoteItem::addTeamChooser(const std::string& text)
{
    std::vector<std::pair<int32_t, std::string>> teams;
    // One entry for each player record, in list order, of which addChooser takes four at most.
    // Only the text is shortened: team 12 reads "Team 2" but keeps the value 12.
    for (const PlayerRecord& record : playersList)
        teams.emplace_back(record.team, "Team " + std::to_string(record.team % 10));
    addChooser(text, teams, gameState.localTeam);
}

int32_t PlayerVoteItem::getChoiceValue(int32_t vote)
{
    DropDown* chooser = getChooser(vote);
    // A vote without a chooser gives -1, so callers may ask for all four votes whatever the row
    // holds.
    return chooser ? chooser->getSelectedValue() : -1;
}

DropDown* PlayerVoteItem::getChooser(int32_t vote) const
{
    if (vote < 1 || vote > static_cast<int32_t>(choosers.size()))
        return nullptr;
    return choosers[static_cast<size_t>(vote - 1)];
}

void PlayerVoteItem::onToggleChoiceChanged(Event* event)
{
    // A missing event or a target of another kind ends as null and is ignored. The toggle's value
    // is the index of its vote, which is checked before it is used.
    auto* toggle = event ? dynamic_cast<ToggleButton*>(static_cast<Object*>(event->target)) : nullptr;
    if (!toggle || toggle->value < 0 || toggle->value >= static_cast<int32_t>(values.size()))
        return;
    values[static_cast<size_t>(toggle->value)] = toggle->isSelected() ? 1 : 0;
    dispatchEvent(kChangedEvent);
}

void PlayerVoteItem::onChooserOpened(Event* event)
{
    auto* opened = event ? dynamic_cast<DropDown*>(static_cast<Object*>(event->target)) : nullptr;
    // At most one list stays open. If the event names no drop-down, opened is null and every
    // expanded one is collapsed.
    for (DropDown* chooser : choosers)
        if (chooser != opened && chooser->isExpanded())
            chooser->collapse();
}

void PlayerVoteItem::onChoiceChanged(Event* event)
{
    auto* chooser = event ? dynamic_cast<DropDown*>(static_cast<Object*>(event->target)) : nullptr;
    if (!chooser || chooser->value < 0 || chooser->value >= static_cast<int32_t>(values.size()))
        return;
    values[static_cast<size_t>(chooser->value)] = chooser->getSelectedValue();
    dispatchEvent(kChangedEvent);
}

// Leaves the row as it was last shown when the player or the record is missing. Otherwise the
// label is rebuilt from scratch, so repeated calls do not pile up suffixes.
void PlayerVoteItem::refresh()
{
    IGameNetwork* network = currentGameNetwork;
    GNPlayer* player = network ? network->getPlayerByNumber(playerNumber, true) : nullptr;
    PlayerRecord* record = getPlayerRecord(playerNumber);
    if (!player || !record)
        return;
    std::string text = local ? "You" : player->name;
    if (record->present && gameState.fixedCharacterLevel < 1)
        text += " - L." + std::to_string(record->characterLevel);
    const bool ready = isReady();
    if (ready) {
        text += " - Ready!";
        // Once ready, the row takes no more touches, and nothing in this class turns them on
        // again.
        setTouchEnabled(false);
    }
    label->setColor(ready ? kReadyColor : kLabelColor);
    label->setText(text);
    // Placed after setText, since the text's height depends on its content: a row of 65 with text
    // 15 high puts the label at 65 - 15 + 1 = 51.
    label->setPosition(label->x, rowHeight - label->getTextHeight() + 1.0f, 0.0f);
    for (int32_t k = 1; k <= static_cast<int32_t>(choosers.size()); ++k) {
        DropDown* chooser = choosers[static_cast<size_t>(k - 1)];
        // An open chooser is left alone, so that a refresh does not change the selection while the
        // player is picking.
        if (!chooser->isExpanded())
            chooser->selectItemByValue(record->optionVotes[k - 1], false);
    }
}
