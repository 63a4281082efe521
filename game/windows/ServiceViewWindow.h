#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/ui/Window.h"
#include "velmar/platform/linux/ServiceViewPresenter.h"

class Event;
class List;
class GameServiceViewPresenter;

// The game service's views in the game window look: the dashboard (the
// local player and the friends), a leaderboard and the achievements. Closing
// the window finishes the view at its presenter.
class ServiceViewWindow : public Window {
public:
    static constexpr float kWidth = 384.0f;
    static constexpr float kHeight = 256.0f;

    explicit ServiceViewWindow(ServiceViewKind kind);
    ~ServiceViewWindow() override;

    void fillDashboard(const ServiceDashboardContent& content);
    void fillLeaderboard(const ServiceLeaderboardContent& content);
    void fillAchievements(const ServiceAchievementsContent& content);

    void closed() override;
    void updateLayout() override;

    ServiceViewKind getKind() const { return kind; }
    List* getRowList() const { return rows; }
    const std::string& getTitleText() const { return titleText; }
    // The rows' texts, left and right column, in order.
    const std::vector<std::pair<std::string, std::string>>& getRowTexts() const { return rowTexts; }

    // Whom the window tells of its end; cleared from either side when one goes.
    GameServiceViewPresenter* owner = nullptr;
    // Set while the presenter takes the window down: no finish then.
    bool closedByPresenter = false;

private:
    void setTitleText(const std::string& text);
    void clearRows();
    void addRow(const std::string& left, const std::string& right, bool heading);

    ServiceViewKind kind;
    List* rows = nullptr;
    std::string titleText;
    std::vector<std::pair<std::string, std::string>> rowTexts;
};
