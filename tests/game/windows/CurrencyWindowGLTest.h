#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "velmar/engine/core/Object.h"

// The game's content with its currencies registered and a fresh level-3
// player, for windows that show prices; pictures go to the windows' folder.
class CurrencyWindowGLTest : public GameContentGLTest {
protected:
    explicit CurrencyWindowGLTest(std::vector<int32_t> iconEntries) : GameContentGLTest(std::move(iconEntries)) {}

    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        registerGameCurrencies();
        resetCurrentPlayer();
        currentPlayerProfile().characterLevel = 3;
    }

    void TearDown() override
    {
        GameContentGLTest::TearDown();
        clearCurrencies();
        flushReleasedObjects();
        resetCurrentPlayer();
    }

    Picture drawAndSave(const std::string& file) { return drawAndSavePicture(CV_WINDOW_PICTURES_DIR, file); }
};
