#pragma once

// Easing curves for tweens. A curve maps the elapsed time t (frames) of a
// d-frame tween to a value, from the start value b at t = 0 to b + c at t = d.

using EasingFunction = float (*)(int d, float t, float b, float c);

// The curve of index 1 to 24; the linear curve for every other index.
EasingFunction getEasingFunction(int index);

// The bounce shared by the three bounce curves.
float bounceOut(int d, float t, float b, float c);
