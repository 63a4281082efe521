#pragma once

#include <cstdint>

class TutorialListWindow;

// The game's help topics and tutorial pages, registered once at start-up
// (the enemy pages take the enemy types' names and descriptions), then the
// pages' seen flags are refreshed from the profile.
void registerTutorialContent(TutorialListWindow* window);
// Registers on the run's tutorial window; nothing without one.
void registerTutorialContent();
