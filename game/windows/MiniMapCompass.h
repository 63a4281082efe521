#pragma once

#include <array>
#include <cstdint>

#include "velmar/engine/scene/Sprite.h"

// The HUD's compass in the top-left corner: it turns with the local
// character's heading and lights a marker on each side the enemy attacks from.
class MiniMapCompass : public Sprite {
public:
    static constexpr int32_t kIdleColour = 0xFFFF00;    // between attacks
    static constexpr int32_t kAttackColour = 0xFF0000;  // while an attack runs
    static constexpr float kFadeOutSeconds = 0.6f;
    static constexpr float kFadeInSeconds = 0.2f;

    MiniMapCompass();

    // Lights the enemy player's approach sides; every other marker fades out.
    virtual void pulse();
    // Turns the compass to the local character's heading; once a frame.
    virtual void update();

    // The marker of an attack direction code (0 south, 1 north, 2 east,
    // 3 west); null for any other code.
    Sprite* getMarker(int32_t direction) const;

private:
    std::array<Sprite*, 4> markers{};  // by direction code
};
