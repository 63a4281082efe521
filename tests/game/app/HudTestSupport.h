#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/Controls.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "tests/velmar/engine/drawables/DrawablesTestSupport.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"

// The HUD's frames on a stand-in atlas that counts as loaded, with sizes
// that make every offset of the layout visible.
inline void registerHudFrames()
{
    fakeLoadedTexture("hud_layout_atlas.png", 512, 512);
    struct Frame {
        const char* name;
        float w, h;
    };
    const Frame frames[] = {
        {"ui_controls_square_button", 30, 30}, {"ui_controls_jump_button", 50, 50},
        {"ui_controls_action_button", 60, 60}, {"ui_controls_up_button", 40, 20},
        {"ui_controls_down_button", 40, 20},   {"ui_controls_slot_bg", 40, 40},
        {"ui_controls_reticle", 16, 16},       {"ui_controls_compass", 80, 80},
        {"ui_controls_compass_edge_direction", 20, 10},
        {"ui_controls_move_stick_bg", 100, 100}, {"ui_controls_move_stick", 40, 40},
        {"ui_icon_power_small", 10, 10},       {"ui_icon_pause_menu", 20, 20},
        {"ui_button_close", 20, 20},           {"ui_icon_first_person", 20, 20},
        {"ui_icon_third_person", 20, 20},      {"ui_icon_message", 20, 20},
        {"ui_icon_bot", 20, 20},               {"ui_icon_foot", 20, 20},
        {"ui_icon_hammer", 20, 20},            {"ui_icon_sword", 20, 20},
        {"ui_icon_moon", 20, 20},              {"ui_icon_delete", 20, 20},
        {"ui_icon_pointer", 20, 20},           {"ui_controls_callout_arrow", 10, 10},
        {"ui_controls_directional_arrows", 10, 10},
    };
    float u = 0.0f;
    for (const Frame& f : frames) {
        addTextureFrame(f.name, "hud_layout_atlas.png", f.w, f.h, u, 0.0f, 1.0f);
        u += 1.0f;
    }
}

// The virtual screen of a landscape surface, as the graphics driver makes it:
// 320 units high from an aspect of 1.5 on, else 480 wide.
struct HudScreen {
    float width;
    float height;
    float scale; // surface pixels per unit
};
constexpr HudScreen kScreen1280x720{320.0f * 1280.0f / 720.0f, 320.0f, 720.0f / 320.0f};
constexpr HudScreen kScreen1024x768{480.0f, 480.0f * 768.0f / 1024.0f, 1024.0f / 480.0f};

// A HUD built headless over a game in the fight phase of survival, one
// player on this device, frames stepped by hand.
class HudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(60);
        previousDevice = deviceClass;
        deviceClass = 0;
        gameState = GameStateRecord{};
        gameState.gameMode = GameModeSurvival;
        gameState.gamePhase = GamePhaseBattle;
        gameState.attackState = 0;
        difficulty = 0;
        showMiniMapCompass = true;
        hidePowerCounter = false;
        quitInsteadOfPause = false;
        paused = false;
        resetCurrentPlayer();
        resetTurnEngine();
        Window::sharedClassDispatcher().addIntProperty("moveFinger", -1, true);
        registerHudFrames();
        // The bindings the HUD's buttons take by name (the options register them in the game).
        for (const char* name : {"Move", "Pause", "View", "Message", "Bot Menu", "Fly/Land", "Start Wave", "Day/Night",
                                 "Remove Block", "Select Block", "Reload", "Slot 1", "Slot 2", "Slot 3", "Slot 4",
                                 "Slot 5", "Slot 6", "Slot 7", "Slot 8"})
            getInputAction(name);
        useScreen(kScreen1280x720);
    }
    void TearDown() override
    {
        delete controls;
        controls = nullptr;
        flushReleasedObjects();
        stopAllAnimations();
        stepUpdateFrames(1);
        deviceClass = previousDevice;
        gameState = GameStateRecord{};
        currentLocalCharacter = nullptr;
        resetTurnEngine();
        resetCurrentPlayer();
    }
    void useScreen(const HudScreen& s)
    {
        screenMetrics.screenWidth = s.width;
        screenMetrics.screenHeight = s.height;
        screenMetrics.contentScale = s.scale;
    }
    Controls* build()
    {
        controls = new Controls();
        controls->buildContent();
        DisplayObject::validateInvalidatedObjects();
        return controls;
    }
    void seconds(float s) { stepUpdateFrames(static_cast<int>(s * 60.0f + 0.5f)); }
    // Where a node's registration point lies on the screen.
    static Vec2 onScreen(DisplayObject* node)
    {
        Vec3 p = node->getParent()->localToGlobal(Vec3{node->x, node->y, 0.0f});
        return Vec2{p.x, p.y};
    }

    // The records of one type this device queued for its current turn.
    static std::vector<TurnActionRecord> queued(int type)
    {
        std::vector<TurnActionRecord> out;
        if (TurnEntry* entry = findTurnEntry(getTurnEngine(), getLocalTurn()))
            for (const TurnActionRecord& r : entry->records)
                if (r.actionType == type)
                    out.push_back(r);
        return out;
    }

    FakeGraphics fake;
    Controls* controls = nullptr;
    int32_t previousDevice = 0;
};
