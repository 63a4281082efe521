#pragma once

#include <cstddef>
#include <string>

class DisplayObject;
class WorldObjectScreenLabel;

// The two screen labels the game makes: the name tag over another player's
// character and the short-lived reticle over an auto-targeted object. Each
// is added to the HUD layer (the root 2D layer) when there is one.

constexpr size_t kNameTagCharacters = 15;
constexpr float kReticleSeconds = 0.8f;

// At most count whole UTF-8 characters of text; a broken sequence counts
// each of its bytes as one character.
std::string cutToCharacters(const std::string& text, size_t count);

WorldObjectScreenLabel* createNameTag(DisplayObject* character, const std::string& name);
// Pops in, then fades and removes itself after kReticleSeconds (without a
// HUD layer the caller releases it); its screen offsets are jittered with
// the free generator (it only shows).
WorldObjectScreenLabel* createTargetReticle(DisplayObject* target);
