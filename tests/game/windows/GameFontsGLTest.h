#pragma once

#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/progress/PlayerProgress.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/profile/InputActions.h"

// The game's content drawn with the game's font as both fonts and a fresh
// profile. With `withKeyboard` a keyboard counts as present and the input
// actions start empty, for windows that show key bindings.
class GameFontsGLTest : public GameContentGLTest {
protected:
    explicit GameFontsGLTest(bool withKeyboard = false) : withKeyboard(withKeyboard) {}

    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        savedFonts = {defaultFont, secondaryFont};
        defaultFont = Application::kFontFile;
        secondaryFont = Application::kFontFile;
        if (withKeyboard) {
            savedKeyboard = keyboardAvailable;
            keyboardAvailable = true;
        }
        resetCurrentPlayer();
        if (withKeyboard) {
            inputActionNames().clear();
            inputActions().clear();
        }
    }

    void TearDown() override
    {
        GameContentGLTest::TearDown();
        if (withKeyboard) {
            inputActionNames().clear();
            inputActions().clear();
            keyboardAvailable = savedKeyboard;
        }
        if (savedFonts.size() == 2) {
            defaultFont = savedFonts[0];
            secondaryFont = savedFonts[1];
        }
        resetCurrentPlayer();
    }

    bool withKeyboard = false;
    bool savedKeyboard = false;
    std::vector<std::string> savedFonts;
};
