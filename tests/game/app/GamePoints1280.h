#pragma once
// Where the game's controls and windows are drawn at 1280 x 720, in surface
// points from the top left, for the program's scripted players.

namespace game_points {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Point {
    int x, y;
};

constexpr Point kCentre = {640, 360};          // the barracks preview, then the crosshair
constexpr Point kHudStart = {932, 36};         // START in the build phase's row
constexpr Point kStartWave = {80, 62};         // the compass: explains itself, then starts the wave
constexpr Point kPauseButton = {1240, 40};     // the HUD's pause button
constexpr Point kPauseSave = {746, 153};       // SAVE in the pause window's button row
constexpr Point kPauseQuit = {841, 153};       // QUIT beside it
constexpr Point kQuestionQuit = {540, 462};    // QUIT on the quit question's panel
constexpr Point kNameField = {640, 150};       // the save window's name (its native field)
constexpr Point kSaveWindowSave = {728, 575};  // SAVE on the save window's panel

}  // namespace game_points
