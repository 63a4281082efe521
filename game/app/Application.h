#pragma once

#include "velmar/engine/app/VelmarApplication.h"

// The game's application object, made and deleted by the render thread.
class Application : public VelmarApplication {
public:
    // The game's own font, the default of every widget.
    static constexpr const char* kFontFile = "CharriotDeluxe.ttf";
    static constexpr int16_t kMainMenuScreen = -100;
    // Positional sounds fade out over the width of a world.
    static constexpr float kSoundMaxDistance = 1500.0f;

    Application();
    ~Application() override;

    // The screens' layers are built here before the engine enters the screen;
    // the turn loop will run around the engine's update; the game saves on
    // quit. With no game content yet each keeps the engine's behaviour.
    void enterScreen() override;
    void update() override;
    void onQuit() override;
    void onInterrupt() override;
    void onMinimize() override;
    void onMaximize() override;
};
