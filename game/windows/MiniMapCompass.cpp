/*
 * Builds the compass sprite with four hidden direction markers as its children, so turning the
 * compass carries them along. pulse() reads the global opponent and fades the markers through
 * alpha tweens, while update() reads the global local character and turns the whole sprite. The
 * two share no state beyond the marker array, which the constructor fills by direction code, so
 * they can run in either order.
 */
#include "game/windows/MiniMapCompass.h"

#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/GameSession.h"
#include "velmar/engine/anim/AnimationManager.h"

MiniMapCompass::MiniMapCompass() : Sprite("ui_controls_compass", 0.0f, 0.0f)
{
    className = "MiniMapCompass";
    // The texture is square: turning about (w/2, w/2) turns it about its centre.
    setRegistration(width * 0.5f, width * 0.5f, 0.0f);

    const float c = width;
    // A 40-unit square centred in the compass guides the placement. With c = 100, a is 30 and the
    // square spans 30 to 70; a + 20 is then 50, the middle.
    const float a = (c - 40.0f) * 0.5f;
    struct Placement {
        int32_t code;
        float registrationOffset;  // added to m/2
        float degrees;
    };
    const Placement placements[] = {
        {AttackNorth, 0.5f, 0.0f},
        {AttackSouth, -0.5f, 180.0f},
        {AttackEast, 0.0f, 90.0f},
        {AttackWest, 0.0f, -90.0f},
    };
    for (const Placement& p : placements) {
        auto* marker = new Sprite("ui_controls_compass_edge_direction", 0.0f, 0.0f);
        const float m = marker->width;
        const float h = marker->height;
        marker->setRegistrationX(m * 0.5f + p.registrationOffset);
        marker->setRotationZ(p.degrees);
        switch (p.code) {
        case AttackNorth: marker->setPosition(c * 0.5f, a + 40.0f - h, 0.0f); break;
        case AttackSouth: marker->setPosition(c * 0.5f, a + h, 0.0f); break;
        case AttackEast: marker->setPosition(c - h - a - 0.5f, a + 20.0f, 0.0f); break;
        default: marker->setPosition(a + h - 0.5f, a + 20.0f, 0.0f); break;
        }
        // Markers start invisible and stay so until pulse() fades one in.
        marker->alpha = 0.0f;
        addChild(marker);
        markers[static_cast<size_t>(p.code)] = marker;
    }
}

Sprite* MiniMapCompass::getMarker(int32_t direction) const
{
    // Both ends are checked before the cast, since a negative code would turn into a huge index.
    if (direction < 0 || direction >= static_cast<int32_t>(markers.size()))
        return nullptr;
    return markers[static_cast<size_t>(direction)];
}

void MiniMapCompass::pulse()
{
    // The fade-out runs before the null check, so with no opponent the lit markers still go dark.
    for (Sprite* marker : markers)
        tweenAlpha(marker, 0, &marker->alpha, true, kFadeOutSeconds, 0.0f, 0.0f);
    if (opponent == nullptr)
        return;
    const int32_t colour = opponent->idle ? kIdleColour : kAttackColour;
    for (int32_t code : opponent->getDirections()) {
        Sprite* marker = getMarker(code);
        if (marker == nullptr)
            continue;
        marker->setColor(colour);
        // Overwrites the fade-out just started on this marker.
        tweenAlpha(marker, 0, &marker->alpha, true, kFadeInSeconds, 1.0f, 0.0f);
    }
}

void MiniMapCompass::update()
{
    if (currentLocalCharacter == nullptr)
        return;
    // Queues the node for its rotation update.
    setRotationZ(-currentLocalCharacter->rotationY);
}
