#pragma once

// Names for the rate slots of a particle record (Particle::velocity).
namespace particle_rate {
inline constexpr int kWidth = 0;
inline constexpr int kHeight = 1;
inline constexpr int kFade = 2;  // alpha
inline constexpr int kX = 3;
inline constexpr int kY = 4;
inline constexpr int kZ = 5;
inline constexpr int kRotationX = 6;
inline constexpr int kRotationY = 7;
inline constexpr int kSpin = 8;  // rotation z
inline constexpr int kScaleX = 9;
inline constexpr int kScaleY = 10;
inline constexpr int kScaleZ = 11;
}  // namespace particle_rate
