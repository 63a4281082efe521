/*
 * Defines the one shared freeze flag, which starts out cleared.
 */
#include "velmar/engine/scene/FrameAnimationFreeze.h"

std::atomic<bool> freezeFrameAnimations{false};
