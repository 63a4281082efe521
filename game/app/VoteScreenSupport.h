#pragma once

#include <string>

class LabelButton;
class Sprite;
class TextField;

// What the two pre-game vote screens share.

// A multiplayer match is running (the pre-game screens included).
bool isVotingInMatch();
// The main menu's back button: to the saved games, asking first in a match.
void showVoteBackButton();
// One frame step of a vote countdown that is running (above 0): the header
// shows the whole seconds left in the format when they change; true when it
// has just run out (it is then -1).
bool stepVoteCountdown(float& countdown, TextField* header, const char* format);
// The READY button once the local player is ready.
void dimReadyButton(LabelButton* button);
// The 320 x 25 header: the title on the left, READY on the right.
Sprite* createVoteHeader(const std::string& title, float titleWidth, TextField*& titleField, LabelButton*& ready);
