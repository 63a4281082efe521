/*
 * Holds the three floats that the Rotation.h functions turn in place.
 */
#pragma once

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
