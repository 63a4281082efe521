/*
 * Makes ready-set world labels for the HUD by filling in the settings that
 * WorldObjectScreenLabel::update reads at each step. The name tag stays as long as its character
 * does, while the reticle runs on tweens of baseAlpha and baseScale and ends by itself. Both are
 * returned even when there is no HUD layer to hold them.
 */
#include "game/windows/WorldObjectScreenLabelKinds.h"

#include "game/windows/WorldObjectScreenLabel.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/TextFormatting.h"

namespace {

constexpr float kPopSeconds = 0.2f;
constexpr float kPopFromScale = 0.5f;
constexpr float kFadeAwaySeconds = 0.1f;
constexpr float kJitter = 2.0f;

void addToHud(WorldObjectScreenLabel* label)
{
    if (layer2D != nullptr)
        layer2D->addChild(label);
}

}  // namespace

std::string cutToCharacters(const std::string& text, size_t count)
{
    return utf8FirstCharacters(text, count);
}

WorldObjectScreenLabel* createNameTag(DisplayObject* character, const std::string& name)
{
    auto* label = new WorldObjectScreenLabel(character);
    label->autoSize = false;
    label->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, 100.0f, 20.0f);
    label->setPartText(kPartLabel, cutToCharacters(name, kNameTagCharacters), "tinyText");
    label->setSize(100.0f, 20.0f);
    label->baseScale = 0.75f;
    // The tag is projected from 50 + 30 = 80 above the character, but the test for being in view
    // uses only the 50, as projectionOffset is added later.
    label->worldOffset.y = 50.0f;
    label->projectionOffset.y = 30.0f;
    label->screenOffset.y = 10.0f;
    addToHud(label);
    return label;
}

WorldObjectScreenLabel* createTargetReticle(DisplayObject* target)
{
    auto* label = new WorldObjectScreenLabel(target);
    label->setPartTexture(kPartBackground, "ui_controls_reticle");
    label->screenOffset.x = randomFloat(-kJitter, kJitter);
    label->screenOffset.y = randomFloat(-kJitter, kJitter);
    // Negative distances switch the distance fade off, so the tweened values reach the screen
    // unchanged.
    label->fadeStartDistance = -1.0f;
    label->fadeEndDistance = -1.0f;
    // The step sets alpha and scale from these: tweening them pops it in.
    label->baseAlpha = 0.0f;
    label->baseScale = kPopFromScale;
    tweenFloat(label, 0, &label->baseAlpha, true, kPopSeconds, 1.0f, 0.0f);
    tweenFloat(label, 0, &label->baseScale, true, kPopSeconds, 1.0f, 0.0f);
    // Waits 0.8 - 0.1 = 0.7 seconds, then fades for 0.1, ending exactly at kReticleSeconds.
    Animation* away = tweenFloat(label, 0, &label->baseAlpha, false, kFadeAwaySeconds, 0.0f,
                                 kReticleSeconds - kFadeAwaySeconds);
    // Must come before the parent check below, which decides whether the fade may release the
    // label.
    addToHud(label);
    // Released at the end of its fade when it hangs in a layer, else at once.
    if (away != nullptr && label->getParent() != nullptr)
        away->releaseTargetOnFinish = true;
    else if (away != nullptr)
        away->stop();
    return label;
}
