// The game as a new player meets it, through the program and its menu: it
// opens on the main menu; from a fresh data folder the title, the mode
// choice, the saved-games screen, the difficulty and the equip screen lead
// into a survival game, played to its first wave, paused, saved and quit;
// a second start loads that game from the saved-games screen. An option
// changed in the menu holds in the next start. Every tap is checked against
// the program's report of the button it landed on, so a layout that moved
// shows where its buttons went. The pictures land in <build>/menu-pictures/.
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
constexpr int kSeed = 9;
// Content loads on while frames pass; the menu takes input well after it.
constexpr int kFirstInput = 540;
// A sub-screen slides in over half a second; a window opens in less.
constexpr int kSlide = 60;
// The game screen builds and generates its world.
constexpr int kWorldStart = 540;

// Where the menu's buttons are drawn at 1280 x 720, in surface points from the top left.
// The title (sub-screen 0).
constexpr Point kTitlePlay = {463, 230};
constexpr Point kTitleOptions = {463, 567};
// The mode choice (6): survival is chosen from the start.
constexpr Point kModePlay = {762, 410};
// The saved games (7): its first row starts a new game, its saved games follow.
constexpr Point kSavedGamesPlay = {762, 536};
constexpr Point kSavedGamesMap = {762, 468};
// With a saved game chosen the Map button goes and Play, now Load, moves down.
constexpr Point kSavedGamesLoad = {762, 566};
// The terrain window of a new game: its list dragged to its end shows Snowy
// Hills, whose view from the start meets the ground at the crosshair.
constexpr Point kTerrainListFrom = {430, 520};
constexpr Point kTerrainListTo = {430, 150};
constexpr Point kSnowyHills = {420, 371};
constexpr Point kTerrainChoose = {869, 511};
constexpr Point kFirstSavedGame = {397, 210};
// The difficulty window, the equip screen (10) and its question about playing without a bot.
constexpr Point kDifficultyNormal = {701, 465};
constexpr Point kEquipStart = {762, 664};
constexpr Point kNoBotAccept = {578, 460};
// The tutorial prompt the build phase raises, below the HUD's compass.
constexpr Point kPrompt = {90, 236};
// The options window over the title: its close mark and the value of its
// "Inverse X" row, which reads OFF or ON.
constexpr Point kOptionsClose = {940, 161};
constexpr Point kInverseX = {740, 451};

std::string folder(const std::string& name)
{
    const std::string path = "menu_acceptance_" + name;
    mkdir(path.c_str(), 0755);
    return path;
}

std::string pictureDir()
{
    mkdir(CV_MENU_PICTURES_DIR, 0755);
    return CV_MENU_PICTURES_DIR;
}

// A player's timed input, each tap with the button it is meant for ("" for
// the world), and the check of the program's report of where each landed.
class Player {
public:
    explicit Player(int firstFrame) : frame(firstFrame) {}

    Player& wait(int frames)
    {
        frame += frames;
        return *this;
    }
    Player& tap(Point at, const std::string& button)
    {
        line("tap " + std::to_string(at.x) + " " + std::to_string(at.y));
        buttons.push_back(button);
        return wait(2);
    }
    Player& key(const char* name)
    {
        line(std::string("key ") + name + " down");
        wait(2);
        line(std::string("key ") + name + " up");
        return wait(2);
    }
    Player& type(const std::string& text)
    {
        line("text " + text);
        return wait(2);
    }
    Player& drag(Point from, Point to, int frames)
    {
        line("drag " + std::to_string(from.x) + " " + std::to_string(from.y) + " " + std::to_string(to.x) + " " +
             std::to_string(to.y) + " " + std::to_string(frames));
        buttons.push_back("");
        return wait(frames + 2);
    }
    Player& screenshot(const std::string& path)
    {
        line("screenshot " + path);
        return wait(2);
    }
    // The player closes the program.
    Player& quit()
    {
        line("quit");
        return *this;
    }
    int now() const { return frame; }

    void write(const std::string& path) const { std::ofstream(path) << script; }

    // Empty when every press landed on its button; else what each did.
    std::string pressProblems(const std::string& log) const
    {
        std::vector<std::string> presses;
        std::istringstream lines(log);
        std::string text;
        while (std::getline(lines, text))
            if (text.compare(0, 13, "script press ") == 0)
                presses.push_back(text);
        std::string problems;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const std::string landed = i < presses.size() ? presses[i] : "(no press reported)";
            if (!buttons[i].empty() && landed.find("\"" + buttons[i] + "\"") == std::string::npos)
                problems += "tap " + std::to_string(i + 1) + " meant for \"" + buttons[i] + "\": " + landed + "\n";
        }
        return problems;
    }

private:
    void line(const std::string& command) { script += "at " + std::to_string(frame) + " " + command + "\n"; }

    int frame;
    std::string script;
    std::vector<std::string> buttons;
};

// Title -> mode choice (survival) -> saved games; the pictures of the title
// and of the mode choice on the way when asked for.
void goToSavedGames(Player& player, const std::string& titlePicture, const std::string& modePicture)
{
    if (!titlePicture.empty())
        player.screenshot(titlePicture);
    player.tap(kTitlePlay, "Play").wait(kSlide);
    if (!modePicture.empty())
        player.screenshot(modePicture);
    player.tap(kModePlay, "Play").wait(kSlide);
}

// The equip screen's Start, and yes to playing without a bot (asked until
// the bot tutorial was seen); the game screen then builds its world.
void startFromTheEquipScreen(Player& player)
{
    player.tap(kEquipStart, "Start").wait(kSlide);
    player.tap(kNoBotAccept, "OK").wait(kWorldStart);
}

// Pause, SAVE, name the game (first time only), save, take the success
// alert away by its key.
void saveFromThePauseWindow(Player& player, bool typeName)
{
    player.tap(kPauseButton, "Button").wait(48);
    player.tap(kPauseSave, "SAVE").wait(48);
    if (typeName) {
        player.tap(kNameField, "").wait(8);
        player.type(kGameName).wait(8);
        player.key("ENTER").wait(12);
    }
    player.tap(kSaveWindowSave, "SAVE").wait(58);
    player.key("ENTER").wait(60);
}

// The first line at or after `from` that starts with the text; npos without one.
size_t findLine(const std::string& text, const std::string& start, size_t from = 0)
{
    size_t at = from;
    while (at < text.size()) {
        if (text.compare(at, start.size(), start) == 0)
            return at;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return std::string::npos;
}

int run(const std::vector<std::string>& arguments, const std::string& log)
{
    std::vector<std::string> all = {"--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram(all, log);
}

bool isDrawn(const PngImage& image)
{
    return countOtherThan(image, {0, 0, 0, 255}) > static_cast<size_t>(kWidth * kHeight / 2);
}

// The title's buttons of the menu that opens, from the press report of a tap
// on the panel's empty top edge; what is missing, or empty.
std::string missingTitleButtons(const std::string& output)
{
    const size_t press = output.find("script press 640 70:");
    if (press == std::string::npos)
        return "no press reported";
    const std::string buttons = output.substr(press, output.find('\n', press) - press);
    std::string missing;
    for (const char* label : {"Play", "Craft", "Store", "Guide", "Options"})
        if (buttons.find(std::string("\"") + label + "\" at ") == std::string::npos)
            missing += std::string(label) + " ";
    return missing.empty() ? missing : missing + "missing from " + buttons;
}

// Without a start option the program opens on its main menu: the title's
// buttons take touches and the block wall is drawn behind them.
TEST(AcceptanceMenuPlayTest, TheProgramOpensOnTheMainMenuWithItsTitleButtons)
{
    const std::string dir = folder("opens");
    const std::string picture = pictureDir() + "/main-menu.png";
    std::remove(picture.c_str());
    Player player(kFirstInput);
    // A press on the panel's empty top edge lists the buttons on the surface.
    player.tap({640, 70}, "").screenshot(picture);
    const std::string script = dir + "/opens.script", log = dir + "/opens.log";
    player.write(script);
    ASSERT_EQ(run({"--frames", std::to_string(player.now() + 10), "--script", script, "--data-dir", dir + "/data"}, log),
              0)
        << readText(log);
    EXPECT_EQ(missingTitleButtons(readText(log)), "");
    const PngImage image = readScreenshot(picture, kWidth, kHeight);
    ASSERT_FALSE(image.pixels.empty());
    EXPECT_TRUE(isDrawn(image)) << "the menu is not drawn";
}

// What scripts/play starts on a display: the windowed program opens on the
// same menu.
TEST(AcceptanceMenuPlayTest, UnderAnXServerTheWindowedProgramOpensOnTheMainMenu)
{
    if (runCommand({"sh", "-c", "command -v xvfb-run >/dev/null"}) != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/deps installs xvfb and xauth)";
    const std::string dir = folder("windowed");
    Player player(kFirstInput);
    player.tap({640, 70}, "");
    const std::string script = dir + "/opens.script", log = dir + "/opens.log";
    player.write(script);
    const int exitCode =
        runCommand({"xvfb-run", "-a", "-s", "-screen 0 1400x900x24", CV_PROGRAM, "--frames",
                    std::to_string(player.now() + 10), "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                    "--script", script, "--data-dir", dir + "/data"},
                   log);
    const std::string output = readText(log);
    ASSERT_NE(exitCode, -1) << "xvfb-run could not be started";
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output.find("running headless"), std::string::npos) << output;
    EXPECT_EQ(missingTitleButtons(output), "");
}

// From a fresh data folder through the menu into a survival game, to its
// first wave, saved from the pause window and quit to the menu; a second
// start loads it from the saved-games screen and plays on from the world saved.
TEST(AcceptanceMenuPlayTest, ASurvivalGameStartedFromTheMenuIsSavedAndLoadedFromTheSavedGamesScreen)
{
    const std::string dir = folder("survival");
    const std::string data = dir + "/data";
    std::system(("rm -rf '" + data + "'").c_str());
    mkdir(data.c_str(), 0755);
    const std::string pictures = pictureDir();
    const std::string title = pictures + "/title.png", modeChoice = pictures + "/mode-choice.png",
                      prompt = pictures + "/tutorial-prompt.png",
                      fighting = pictures + "/survival-from-the-menu.png", savedGames = pictures + "/saved-games.png",
                      backInMenu = dir + "/menu-after-quit.png";
    for (const std::string& file : {title, modeChoice, prompt, fighting, savedGames, backInMenu})
        std::remove(file.c_str());

    // First start: the road into a new survival game on the normal difficulty.
    Player first(kFirstInput);
    goToSavedGames(first, title, modeChoice);
    first.tap(kSavedGamesMap, "Map").wait(kSlide);
    first.drag(kTerrainListFrom, kTerrainListTo, 20).wait(kSlide);
    first.tap(kSnowyHills, "Snowy Hills").wait(18);
    first.tap(kTerrainChoose, "CHOOSE").wait(kSlide);
    first.tap(kSavedGamesPlay, "Play").wait(kSlide);
    first.tap(kDifficultyNormal, "NORMAL").wait(kSlide);
    startFromTheEquipScreen(first);
    first.tap(kCentre, "").wait(28);
    // The build phase raises its tutorial as a prompt at the top left.
    first.tap(kHudStart, "START").wait(88);
    first.screenshot(prompt).wait(28);
    first.tap(kStartWave, "").wait(48);
    first.tap(kStartWave, "").wait(240);
    first.screenshot(fighting);
    saveFromThePauseWindow(first, true);
    first.tap(kPauseQuit, "QUIT").wait(53);
    first.tap(kQuestionQuit, "QUIT").wait(160);
    // Back on the title: a press on the panel's top edge lists its buttons.
    first.screenshot(backInMenu).tap({640, 70}, "").wait(20).quit();
    const std::string firstScript = dir + "/first.script", firstTrace = dir + "/first-trace.txt",
                      firstLog = dir + "/first.log";
    first.write(firstScript);
    ASSERT_EQ(run({"--frames", std::to_string(first.now() + 300), "--seed", std::to_string(kSeed), "--script",
                   firstScript, "--trace", firstTrace, "--data-dir", data},
                  firstLog),
              0)
        << readText(firstLog);
    const std::string firstOutput = readText(firstLog);
    EXPECT_EQ(first.pressProblems(firstOutput), "");
    EXPECT_EQ(missingTitleButtons(firstOutput), "") << "quitting the game did not return to the title";
    const std::string one = readText(firstTrace);
    const size_t start = findLine(one, ">> action 2 by player 0");
    ASSERT_NE(start, std::string::npos) << "START never reached a turn: the game was not reached";
    ASSERT_NE(findLine(one, "settle barracks at ", start), std::string::npos) << "the barracks never settled";
    const size_t wave = findLine(one, ">> action 3 by player 0", start);
    ASSERT_NE(wave, std::string::npos) << "the start-wave control queued no start";
    EXPECT_NE(findLine(one, "send enemy squad - ", wave), std::string::npos) << "the wave sent no squad";
    EXPECT_EQ(countLines(one, "local: save ("), 1u);
    EXPECT_EQ(countLines(one, "local: quit ("), 1u);
    const std::vector<std::string> saved = savedGameFiles(data);
    ASSERT_EQ(saved.size(), 1u) << "the game was not saved";
    const std::vector<uint8_t> firstBytes = readBytes(saved[0]);
    const std::string firstCopy = dir + "/first-save.dat", firstReport = dir + "/first-report.txt";
    std::ofstream(firstCopy, std::ios::binary)
        .write(reinterpret_cast<const char*>(firstBytes.data()), static_cast<std::streamsize>(firstBytes.size()));
    ASSERT_EQ(runCommand({CV_TOOL, "load", firstCopy}, firstReport), 0) << readText(firstReport);
    const std::string before = readText(firstReport);
    ASSERT_FALSE(reportValue(before, "digest").empty()) << before;
    EXPECT_EQ(reportValue(before, "mode"), "0") << "a survival game";

    // Second start: title -> mode choice -> the saved game's row -> Load ->
    // equip -> Start; the loaded game is saved again at once.
    Player second(kFirstInput);
    goToSavedGames(second, "", "");
    second.tap(kFirstSavedGame, kGameName).wait(20).screenshot(savedGames);
    second.tap(kSavedGamesLoad, "Load").wait(kSlide);
    startFromTheEquipScreen(second);
    saveFromThePauseWindow(second, false);
    const std::string secondScript = dir + "/second.script", secondTrace = dir + "/second-trace.txt",
                      secondLog = dir + "/second.log";
    second.write(secondScript);
    ASSERT_EQ(run({"--frames", std::to_string(second.now() + 10), "--script", secondScript, "--trace", secondTrace,
                   "--data-dir", data},
                  secondLog),
              0)
        << readText(secondLog);
    EXPECT_EQ(second.pressProblems(readText(secondLog)), "");
    const std::string two = readText(secondTrace);
    EXPECT_GT(countLines(two, ">> finish turn "), 100u) << "the loaded game did not play on";
    EXPECT_EQ(findLine(two, "settle barracks at "), std::string::npos) << "a new game was started, not the saved one";
    EXPECT_EQ(countLines(two, "local: save ("), 1u);
    const std::vector<std::string> after = savedGameFiles(data);
    ASSERT_EQ(after, saved) << "saving the loaded game keeps to its saved game";
    const std::string secondReport = dir + "/second-report.txt";
    ASSERT_EQ(runCommand({CV_TOOL, "load", after[0]}, secondReport), 0) << readText(secondReport);
    const std::string report = readText(secondReport);
    EXPECT_EQ(reportValue(report, "digest"), reportValue(before, "digest"));
    for (const char* field : {"mode", "level", "barracks-cell"})
        EXPECT_EQ(reportValue(report, field), reportValue(before, field)) << field;

    // The pictures for a person, each a drawn frame; the mode choice differs
    // from the title.
    const PngImage titleImage = readScreenshot(title, kWidth, kHeight);
    const PngImage modeImage = readScreenshot(modeChoice, kWidth, kHeight);
    const PngImage promptImage = readScreenshot(prompt, kWidth, kHeight);
    ASSERT_FALSE(titleImage.pixels.empty() || modeImage.pixels.empty() || promptImage.pixels.empty());
    for (const PngImage* image : {&titleImage, &modeImage, &promptImage})
        EXPECT_TRUE(isDrawn(*image));
    EXPECT_GT(changedPixels(titleImage, modeImage, 0, 60, kWidth, kHeight - 60), static_cast<size_t>(kWidth * 20))
        << "the mode choice looks like the title";
    const PngImage fightImage = readScreenshot(fighting, kWidth, kHeight);
    const PngImage menuImage = readScreenshot(backInMenu, kWidth, kHeight);
    ASSERT_FALSE(fightImage.pixels.empty() || menuImage.pixels.empty());
    EXPECT_GT(changedPixels(fightImage, menuImage, 0, 0, kWidth, kHeight), static_cast<size_t>(kWidth * kHeight / 2))
        << "the game is still shown after quitting to the menu";
    // The prompt's round blue button below the compass.
    size_t blue = 0;
    for (int y = kPrompt.y - 30; y < kPrompt.y + 30; ++y)
        for (int x = kPrompt.x - 30; x < kPrompt.x + 30; ++x) {
            const uint8_t* p = &promptImage.pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            blue += p[2] > 150 && p[2] > p[0] + 70 && p[2] > p[1] + 20 ? 1 : 0;
        }
    EXPECT_GT(blue, 900u) << "no tutorial prompt in the picture";
}

// An option changed in the menu's options window holds in the next start of
// the program: the row's value reads ON there before it is touched.
TEST(AcceptanceMenuPlayTest, AnOptionChangedInTheMenuHoldsAfterARestart)
{
    const std::string dir = folder("option");
    const std::string data = dir + "/data";
    std::system(("rm -rf '" + data + "'").c_str());
    mkdir(data.c_str(), 0755);
    const std::string options = pictureDir() + "/options.png", changed = dir + "/changed.png",
                      reopened = pictureDir() + "/options-after-restart.png";
    for (const std::string& file : {options, changed, reopened})
        std::remove(file.c_str());

    Player first(kFirstInput);
    first.tap(kTitleOptions, "Options").wait(kSlide).screenshot(options);
    first.tap(kInverseX, "OFF").wait(20).screenshot(changed);
    first.tap(kOptionsClose, "").wait(kSlide);
    const std::string firstScript = dir + "/first.script", firstLog = dir + "/first.log";
    first.write(firstScript);
    ASSERT_EQ(run({"--frames", std::to_string(first.now() + 10), "--script", firstScript, "--data-dir", data}, firstLog),
              0)
        << readText(firstLog);
    EXPECT_EQ(first.pressProblems(readText(firstLog)), "");

    // The second start reads what the first one saved on closing the window.
    Player second(kFirstInput);
    second.tap(kTitleOptions, "Options").wait(kSlide).screenshot(reopened);
    second.tap(kInverseX, "ON").wait(20);
    const std::string secondScript = dir + "/second.script", secondLog = dir + "/second.log";
    second.write(secondScript);
    ASSERT_EQ(
        run({"--frames", std::to_string(second.now() + 10), "--script", secondScript, "--data-dir", data}, secondLog), 0)
        << readText(secondLog);
    EXPECT_EQ(second.pressProblems(readText(secondLog)), "") << "the changed option did not hold";

    // The options window is drawn over the title; the row's value changed
    // where it was tapped, and the second start draws it as it was left.
    const PngImage before = readScreenshot(options, kWidth, kHeight);
    const PngImage after = readScreenshot(changed, kWidth, kHeight);
    const PngImage again = readScreenshot(reopened, kWidth, kHeight);
    ASSERT_FALSE(before.pixels.empty() || after.pixels.empty() || again.pixels.empty());
    EXPECT_TRUE(isDrawn(before));
    const Point v = kInverseX;
    EXPECT_GT(changedPixels(before, after, v.x - 50, v.y - 15, v.x + 50, v.y + 15), 50u) << "the value was not redrawn";
    EXPECT_LT(changedPixels(after, again, v.x - 50, v.y - 15, v.x + 50, v.y + 15), 50u)
        << "the second start draws the row otherwise";
}

}  // namespace
