#pragma once

#include <cstdint>

struct LightSearchNode;

// The per-cell record of the block world: its own coordinates (which is why a
// world is at most 256 cells on each axis), light and search scratch.
struct TerrainCell {
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t z = 0;
    uint8_t lightQueued = 0;
    uint8_t lightLevel = 0;
    // Top layer first: (-x,-z), (+x,-z), (-x,+z), (+x,+z); then the bottom layer.
    uint8_t cornerLight[8] = {};
    // Searches take fresh stamps instead of clearing marks.
    int32_t searchStamp = 0;
    TerrainCell* supportLink = nullptr;
    LightSearchNode* lightSearchNode = nullptr;
};

// A timed gravity zone.
struct AreaEffect {
    uint8_t cellX = 0;
    uint8_t cellY = 0;
    uint8_t cellZ = 0;
    float strength = 0.0f; // the gravity inside the zone
    float radius = 0.0f;   // world units
    float timeLeft = 0.0f; // seconds
};
