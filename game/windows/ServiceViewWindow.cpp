/*
 * Shows one of three views in a modal window: the local player with friends, a leaderboard, or
 * achievements. Each fill method empties the list, sets the title, adds its rows through one
 * helper and lays the list out once at the end, with a placeholder row when there is nothing to
 * show. Row texts are also recorded as string pairs, which stay in step with the list because both
 * are cleared and extended together. When the window closes or is destroyed it tells its owner,
 * except for a close that the presenter started.
 */
#include "game/windows/ServiceViewWindow.h"

#include <cmath>

#include "game/windows/GameListLook.h"
#include "game/windows/GameServiceViewPresenter.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr float kListMargin = 8.0f;
constexpr float kListTop = 44.0f;
constexpr float kRowHeight = 30.0f;
constexpr float kRowAlpha = 0.6f;
constexpr float kTitleTop = 30.0f;

const char* timeScopeText(int32_t scope)
{
    // Scopes other than 0 and 1, negative ones included, read as "All Time".
    switch (scope) {
    case 0:
        return "Today";
    case 1:
        return "This Week";
    default:
        return "All Time";
    }
}

std::string playerLabel(const ServiceViewPlayer& player)
{
    // The first non-empty text wins, so the player id shows only when both names are empty.
    if (!player.displayName.empty())
        return player.displayName;
    if (!player.name.empty())
        return player.name;
    return player.playerId;
}

}  // namespace

ServiceViewWindow::ServiceViewWindow(ServiceViewKind viewKind) : kind(viewKind)
{
    className = "ServiceViewWindow";
    modalType = kConfirmType;
    // The window goes with its view: the next view opens a new one.
    removeWhenClosed = true;

    rows = new List(0, kWidth - 2.0f * kListMargin, kHeight - kListTop - kListMargin);
    rows->margin = 4.0f;
    rows->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, rows->width, rows->height);
    addChild(rows);

    title->applyStyle("subheaderText");
    title->hAlignCode = TextField::kAlignCentre;
    setupGameWindow(this, true, kWidth, kHeight);
    updateLayout();
}

ServiceViewWindow::~ServiceViewWindow()
{
    // Tells the owner even if the window was never closed, so that no pointer to it is kept.
    // closedByPresenter plays no part here.
    if (owner != nullptr)
        owner->windowDestroyed(this);
}

void ServiceViewWindow::updateLayout()
{
    Window::updateLayout();
    // Covers a layout pass that comes before the constructor has made the list.
    if (rows == nullptr)
        return;
    title->width = width;
    // y grows upwards. At a height of 256 the title sits at 226, and the list starts at 8 and is
    // 204 high, ending at 212 below the title.
    title->setPosition(0.0f, height - kTitleTop, title->z);
    rows->setPosition(kListMargin, kListMargin, rows->z);
}

void ServiceViewWindow::setTitleText(const std::string& text)
{
    titleText = text;
    title->setText(text);
}

void ServiceViewWindow::clearRows()
{
    rows->removeAllItems();
    rowTexts.clear();
}

void ServiceViewWindow::addRow(const std::string& left, const std::string& right, bool heading)
{
    const float rowWidth = rows->width - 2.0f * rows->margin;
    auto* row = new ListLabelButton();
    row->labelOffsetX = 6.0f;
    // Rows are for display only and take no touches.
    row->setTouchEnabled(false);
    row->setPartColorAlpha(kPartBackground, heading ? kListAccentColour : kListRowColour, kRowAlpha, rowWidth,
                           kRowHeight);
    row->setPartText(kPartLabel, left, "smallText", 0, heading ? kListLabelSelectedColour : kListRowSelectedColour);
    if (!right.empty()) {
        auto* value = new TextField("smallText");
        value->hAlignCode = TextField::kAlignRight;
        // The value gets the right half of the row less 6 units, matching the label's offset on
        // the left. In a row 360 wide it is 174 wide, starts at 180 and ends at 354.
        value->width = rowWidth * 0.5f - 6.0f;
        value->setText(right);
        value->setColor(kListLabelSelectedColour);
        value->setPosition(rowWidth * 0.5f, (kRowHeight - value->getTextHeight()) * 0.5f, 0.0f);
        row->addChild(value);
    }
    rows->addItem(row, false);
    // The pair is recorded for headings and placeholder rows too, so its index matches the row's
    // index in the list.
    rowTexts.emplace_back(left, right);
}

void ServiceViewWindow::fillDashboard(const ServiceDashboardContent& content)
{
    clearRows();
    setTitleText(playerLabel(content.localPlayer));
    addRow("Friends", std::to_string(content.friends.size()), true);
    if (content.friends.empty())
        addRow("No friends yet.", "", false);
    for (const ServiceViewPlayer& friendPlayer : content.friends)
        addRow(playerLabel(friendPlayer), "", false);
    rows->updateLayout();
}

void ServiceViewWindow::fillLeaderboard(const ServiceLeaderboardContent& content)
{
    clearRows();
    setTitleText(content.category.empty() ? std::string("Leaderboard") : content.category);
    addRow(timeScopeText(content.timeScope), "", true);
    if (content.entries.empty())
        addRow("No scores yet.", "", false);
    for (const ServiceViewScore& entry : content.entries) {
        // The service's own formatting is preferred. Without it the value is rounded down to a
        // whole number before it is formatted.
        const std::string value = !entry.formattedValue.empty()
                                      ? entry.formattedValue
                                      : formatNumber(0, std::floor(static_cast<double>(entry.value)));
        const std::string who = entry.playerName.empty() ? entry.playerId : entry.playerName;
        addRow(std::to_string(entry.rank) + ". " + who, value, false);
    }
    rows->updateLayout();
}

void ServiceViewWindow::fillAchievements(const ServiceAchievementsContent& content)
{
    clearRows();
    setTitleText("Achievements");
    // Counts the rows added, not the achievements received: a list holding only hidden, unearned
    // ones must still get the placeholder.
    int32_t shown = 0;
    for (const ServiceViewAchievement& achievement : content.achievements) {
        // A hidden achievement stays a secret until it is earned.
        if (achievement.hidden && !achievement.completed)
            continue;
        const std::string& description =
            achievement.completed ? achievement.achievedDescription : achievement.unachievedDescription;
        const std::string left = description.empty() ? achievement.title : achievement.title + ": " + description;
        // Rounding down keeps an unfinished achievement from reading as complete: 99.9 shows as
        // "99%".
        const std::string right = achievement.completed
                                      ? std::string("Done")
                                      : std::to_string(static_cast<int32_t>(std::floor(achievement.percentComplete))) + "%";
        addRow(left, right, false);
        ++shown;
    }
    if (shown == 0)
        addRow("No achievements yet.", "", false);
    rows->updateLayout();
}

void ServiceViewWindow::closed()
{
    Window::closed();
    // A close started by the presenter is not reported back to it.
    if (owner != nullptr && !closedByPresenter)
        owner->windowClosed(this);
}
