#pragma once

#include <cstdint>

class Sprite;

// The palette the game windows' list rows share.
constexpr int32_t kListRowColour = 0x283542;          // unselected background
constexpr int32_t kListRowSelectedColour = 0x6DA3BE;  // selected background
constexpr int32_t kListLabelSelectedColour = 0xDFF3FF;
constexpr int32_t kListLabelColour = 0x628094;
constexpr int32_t kListAccentColour = 0xB39027;       // sub-headers and accent buttons

// An untextured rectangle of one colour, its bottom-left corner at (0, 0).
Sprite* createSolidSprite(int32_t rgb, float alpha, float width, float height);
