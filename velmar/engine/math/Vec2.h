/*
 * Holds a pair of floats that both start at zero.
 */
#pragma once

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};
