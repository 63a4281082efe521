#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/ui/Button.h"

// A button that opens the game network's achievements (kind 0) or a
// leaderboard (kind 1), or posts a text to the social network (kind 2).
class GameButton : public Button {
public:
    static constexpr int32_t kAchievements = 0;
    static constexpr int32_t kLeaderboard = 1;
    static constexpr int32_t kSocialPost = 2;

    // An empty text adds no parameter.
    GameButton(int32_t kind, const std::string& firstParameter);
    ~GameButton() override;

    void showClicked(InputEvent* input) override;
    virtual void setAchievementsAction();
    virtual void setLeaderboardAction(const std::string& leaderboardId);
    virtual void setSocialPostAction(const std::string& text, const std::string& secondText,
                                     const std::string& thirdText);

    int32_t kind;
    std::vector<std::string> parameters;

private:
    std::string parameter(size_t index) const;
};
