#pragma once

#include <cstdint>

// Deterministic noise from integer hashing: the same arguments give the same
// values on every run and machine. Periodic in both axes so that block faces
// tile: `period` lattice cells across the pattern.

// A hash of the lattice point and seed to [0, 1).
float latticeValue(int32_t x, int32_t y, uint32_t seed);
// Smooth value noise in [0, 1) at (u, v) in lattice units.
float valueNoise(float u, float v, int32_t period, uint32_t seed);
// Octaves of value noise over (u, v) in [0, 1): `period` cells at the first octave.
float fractalNoise(float u, float v, int32_t period, int32_t octaves, uint32_t seed);
