// A player saves a game from the pause window under a name, quits to the
// menu through the quit question, and a second start of the program loads that game by name and plays
// on: the world saved again afterwards has the same digest (the save tool's)
// as the world first saved. The pictures of the windows stay under
// window-pictures/ for a person to look at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"
#include "tests/game/app/GamePoints1280.h"

namespace {

using namespace game_points;
using namespace program_run;

constexpr char kGameName[] = "Ember Keep";
// The first input comes well after the game screen opens, even where content
// loads slowly: frames run on while it loads.
constexpr int kFirstInput = 540;

std::string folder(const std::string& name)
{
    const std::string path = "acceptance_" + name;
    mkdir(path.c_str(), 0755);
    return path;
}

std::string tap(int frame, Point at)
{
    return "at " + std::to_string(frame) + " tap " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n";
}

std::string key(int frame, const char* name)
{
    return "at " + std::to_string(frame) + " key " + name + " down\nat " + std::to_string(frame + 2) + " key " + name +
           " up\n";
}

// Pause, SAVE, name the game (first time only), save, take the success
// alert away; the pictures of the pause and save windows on the way.
std::string saveFromThePauseWindow(int frame, bool typeName, const std::string& pausePicture,
                                   const std::string& savePicture)
{
    std::string script = tap(frame, kPauseButton);
    if (!pausePicture.empty())
        script += "at " + std::to_string(frame + 40) + " screenshot " + pausePicture + "\n";
    script += tap(frame + 50, kPauseSave);
    if (typeName) {
        script += tap(frame + 100, kNameField);
        script += "at " + std::to_string(frame + 110) + " text " + kGameName + "\n";
        script += key(frame + 120, "ENTER");
    }
    if (!savePicture.empty())
        script += "at " + std::to_string(frame + 135) + " screenshot " + savePicture + "\n";
    script += tap(frame + 140, kSaveWindowSave);
    // "Your game was saved successfully!": its OK takes Enter.
    script += key(frame + 200, "ENTER");
    return script;
}

// The trace's lines of what the local player did, to show with a failure.
std::string localLines(const std::string& trace)
{
    std::string lines;
    size_t start = 0;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        if (end == std::string::npos)
            end = trace.size();
        if (trace.compare(start, 7, "local: ") == 0)
            lines += trace.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return lines;
}

// The save tool's report of a saved game, one "key value" a line.
std::string toolReport(const std::string& file, const std::string& log)
{
    EXPECT_EQ(runCommand({CV_TOOL, "load", file}, log), 0) << readText(log);
    return readText(log);
}

TEST(AcceptanceSaveLoadTest, AGameSavedFromThePauseWindowLoadsByNameAndPlaysOnWithTheSameWorld)
{
    const std::string dir = folder("save_load");
    const std::string data = dir + "/data";
    std::system(("rm -rf '" + data + "'").c_str());
    mkdir(data.c_str(), 0755);
    const std::string pictures = CV_WINDOW_PICTURES_DIR;
    mkdir(pictures.c_str(), 0755);
    const std::string playing = dir + "/playing.png", pauseWindow = pictures + "program-pause-window.png",
                      namedWindow = pictures + "program-save-window-named.png",
                      loadedWindow = pictures + "program-save-window-loaded.png",
                      question = pictures + "program-quit-question.png", menu = dir + "/menu.png";
    for (const std::string& file : {playing, pauseWindow, namedWindow, loadedWindow, question, menu})
        std::remove(file.c_str());
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);

    // First start: a survival game, the barracks placed and START, then
    // pause, save under a name, QUIT and answer the question with its QUIT.
    const std::string firstScript = dir + "/save.script", firstTrace = dir + "/save-trace.txt";
    {
        std::ofstream out(firstScript);
        const int at = kFirstInput;
        out << tap(at, kCentre) << key(at + 30, "ENTER") << "at " << at + 90 << " screenshot " << playing << "\n"
            << saveFromThePauseWindow(at + 100, true, pauseWindow, namedWindow) << tap(at + 340, kPauseQuit)
            << "at " << at + 395 << " screenshot " << question << "\n"
            << tap(at + 400, kQuestionQuit) << "at " << at + 560 << " screenshot " << menu << "\n";
    }
    const std::string firstLog = dir + "/save.log";
    ASSERT_EQ(runProgram({"--headless", "--start-mode", "0", "--seed", "9", "--type", "2", "--frames",
                          std::to_string(kFirstInput + 580), "--size",
                          size, "--script", firstScript, "--trace", firstTrace, "--data-dir", data},
                         firstLog),
              0)
        << readText(firstLog);
    const std::string first = readText(firstTrace);
    EXPECT_EQ(countLines(first, "local: pause window open ("), 1u)
            << "the pause button opened no pause window\n" << localLines(first) << readText(firstLog);
    EXPECT_EQ(countLines(first, "local: save ("), 1u) << localLines(first) << readText(firstLog);
    EXPECT_EQ(countLines(first, "local: quit ("), 1u) << localLines(first);
    const std::vector<std::string> saved = savedGameFiles(data);
    ASSERT_EQ(saved.size(), 1u) << "the game was not saved";
    const std::string firstFile = dir + "/first-save.dat";
    {
        const std::vector<uint8_t> bytes = readBytes(saved[0]);
        std::ofstream(firstFile, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    }
    const std::string before = toolReport(firstFile, dir + "/first-report.txt");
    ASSERT_FALSE(reportValue(before, "digest").empty()) << before;
    EXPECT_EQ(reportValue(before, "barracks"), "1") << "the barracks was saved with the world";

    // Second start: the game by its name, played on, then saved again
    // from the pause window under the name it was loaded with.
    const std::string secondScript = dir + "/load.script", secondTrace = dir + "/load-trace.txt";
    {
        std::ofstream out(secondScript);
        out << saveFromThePauseWindow(kFirstInput, false, "", loadedWindow);
    }
    const std::string secondLog = dir + "/load.log";
    ASSERT_EQ(runProgram({"--headless", "--load", kGameName, "--frames", std::to_string(kFirstInput + 260), "--size",
                          size, "--script",
                          secondScript, "--trace", secondTrace, "--data-dir", data},
                         secondLog),
              0)
        << readText(secondLog);
    const std::string second = readText(secondTrace);
    EXPECT_GT(countLines(second, ">> finish turn "), 200u) << "the loaded game did not play on";
    EXPECT_EQ(countLines(second, "local: save ("), 1u) << localLines(second) << readText(secondLog);
    const std::vector<std::string> after = savedGameFiles(data);
    ASSERT_EQ(after, saved) << "saving under the loaded name overwrites that saved game";
    const std::string report = toolReport(after[0], dir + "/second-report.txt");
    EXPECT_EQ(reportValue(report, "digest"), reportValue(before, "digest"));
    for (const char* field : {"mode", "gold", "minerals", "level", "barracks-cell", "records"})
        EXPECT_EQ(reportValue(report, field), reportValue(before, field)) << field;

    // The pictures: the pause window covers the middle of the game's view.
    const PngImage game = readScreenshot(playing, kWidth, kHeight);
    const PngImage paused = readScreenshot(pauseWindow, kWidth, kHeight);
    ASSERT_FALSE(game.pixels.empty());
    ASSERT_FALSE(paused.pixels.empty());
    EXPECT_GT(changedPixels(game, paused, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4),
              static_cast<size_t>(kWidth * kHeight / 8));
    // The quit question is drawn over the pause window where it was tapped,
    // and its QUIT left the game for the menu: neither the world nor the HUD
    // is drawn any more.
    const PngImage asked = readScreenshot(question, kWidth, kHeight);
    const PngImage inMenu = readScreenshot(menu, kWidth, kHeight);
    ASSERT_FALSE(asked.pixels.empty());
    ASSERT_FALSE(inMenu.pixels.empty());
    EXPECT_GT(changedPixels(paused, asked, 440, 210, 840, 510), static_cast<size_t>(400 * 300 / 4))
            << "the quit question is not drawn";
    EXPECT_GT(changedPixels(game, inMenu, 0, 0, kWidth, kHeight), static_cast<size_t>(kWidth * kHeight * 9 / 10))
            << "the game is still shown: the menu was not reached";
    EXPECT_GT(changedPixels(game, inMenu, 1200, 0, kWidth, 80), static_cast<size_t>(80 * 80 * 3 / 4))
            << "the HUD's pause button is still drawn";
    for (const std::string& picture : {namedWindow, loadedWindow})
        EXPECT_FALSE(readScreenshot(picture, kWidth, kHeight).pixels.empty()) << picture;
}

}  // namespace
