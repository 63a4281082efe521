// A survival game played through the program with the HUD only, from the
// start to the first wave, and the HUD's layout on two screens. The
// pictures land in <build>/hud-pictures/ for a person to look at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"

namespace {

using namespace program_run;

struct Box {
    int x0, y0, x1, y1;
};

using PixelTest = std::function<bool(const uint8_t*)>;

// The HUD's button faces are blue; its remove tool is a red cross. Neither
// colour comes from the snowy ground or the sky of these worlds.
bool isButtonBlue(const uint8_t* p)
{
    return p[2] > 150 && p[2] > p[0] + 70 && p[2] > p[1] + 20;
}
bool isCrossRed(const uint8_t* p)
{
    return p[0] > 170 && p[1] < 90 && p[2] < 90;
}

size_t countPixels(const PngImage& image, Box box, const PixelTest& test)
{
    size_t n = 0;
    for (int y = box.y0; y < box.y1 && y < image.height; ++y)
        for (int x = box.x0; x < box.x1 && x < image.width; ++x)
            n += test(&image.pixels[(static_cast<size_t>(y) * image.width + x) * 4]) ? 1 : 0;
    return n;
}

std::string pictureDir()
{
    mkdir(CV_TEST_PICTURE_DIR, 0755);
    return CV_TEST_PICTURE_DIR;
}

std::string folder(const std::string& name)
{
    const std::string path = "hud_acceptance_" + name;
    mkdir(path.c_str(), 0755);
    return path;
}

// The trace's lines, and where the first line starting with a text lies
// at or after a line; npos when none.
struct Trace {
    std::vector<std::string> lines;
    size_t find(const std::string& start, size_t from = 0) const
    {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].compare(0, start.size(), start) == 0)
                return i;
        return std::string::npos;
    }
};

Trace readTrace(const std::string& path)
{
    Trace trace;
    std::istringstream in(readText(path));
    std::string line;
    while (std::getline(in, line))
        trace.lines.push_back(line);
    return trace;
}

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kConcrete = 35;    // the first slot's wall block
constexpr int kMachineGun = 56;  // the second slot's turret

// Survival, seed 9, terrain type 2, on the desktop at 640 x 360 (a tap in
// the world picks at the crosshair, the screen's centre). Every input is a
// tap on the HUD or on the world: the barracks at the centre, START, the
// wall from slot 1, the turret from slot 2, then the start-wave button over
// the compass (its first tap explains it, the second starts the wave).
TEST(AcceptanceHudPlayTest, ASurvivalGameIsPlayedFromTheHudToTheFirstWave)
{
    const std::string dir = folder("survival");
    const std::string pictures = pictureDir();
    const std::string building = pictures + "/survival-building.png";
    const std::string fighting = pictures + "/survival-fighting.png";
    const std::string trace = dir + "/trace.txt", log = dir + "/run.log", script = dir + "/play.script";
    for (const std::string& file : {building, fighting, trace})
        std::remove(file.c_str());
    {
        std::ofstream out(script);
        out << "at 300 tap 320 180\n"       // phase 4: the barracks preview goes down
               "at 330 tap 292 34\n"        // START, left of RELOAD and QUIT
               "at 450 tap 325 312\n"       // slot 1: concrete
               "at 460 tap 320 180\n"       // a wall block at the crosshair
               "at 480 tap 392 312\n"       // slot 2: the machine gun turret
               "at 500 tap 320 180\n"       // on the wall
               "at 530 screenshot " << building << "\n"
               "at 550 tap 80 62\n"         // the start-wave button explains itself
               "at 600 tap 80 62\n"         // and then starts the wave
               "at 1100 screenshot " << fighting << "\n";
    }
    ASSERT_EQ(runProgram({"--headless", "--start-mode", "0", "--seed", "9", "--type", "2", "--frames", "1200",
                          "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--script", script,
                          "--trace", trace, "--data-dir", dir},
                         log),
              0)
        << readText(log);

    // The turns, in order: START settles the barracks, a wall block and a
    // turret built from the slots, the wave started; the HUD then fights
    // and the opponent's first squad comes (it sends none outside an attack).
    const Trace t = readTrace(trace);
    const size_t start = t.find(">> action 2 by player 0");
    ASSERT_NE(start, std::string::npos) << "START never reached the turn";
    const size_t barracks = t.find("settle barracks at ", start);
    ASSERT_NE(barracks, std::string::npos) << "the barracks never settled";
    const size_t wall = t.find("do block face action 13 for player 0 - ", barracks);
    ASSERT_NE(wall, std::string::npos) << "no block was built";
    const auto builtObject = [&t](size_t at) {
        int face = 0, x = 0, y = 0, z = 0, object = -1;
        std::sscanf(t.lines[at].c_str(), "do block face action 13 for player 0 - %d %d %d %d - %d", &face, &x, &y, &z,
                    &object);
        return object;
    };
    EXPECT_EQ(builtObject(wall), kConcrete);
    ASSERT_LT(wall + 1, t.lines.size());
    EXPECT_EQ(t.lines[wall + 1], "0 add block (13)");
    const size_t turret = t.find("do block face action 13 for player 0 - ", wall + 1);
    ASSERT_NE(turret, std::string::npos) << "only one block was built";
    EXPECT_EQ(builtObject(turret), kMachineGun);
    ASSERT_LT(turret + 1, t.lines.size());
    EXPECT_EQ(t.lines[turret + 1], "0 add block (13)");
    const size_t wave = t.find(">> action 3 by player 0", turret);
    ASSERT_NE(wave, std::string::npos) << "the start-wave button queued no start";
    EXPECT_EQ(t.find(">> action 3 by player 0"), wave) << "the first tap only explains the button";
    EXPECT_NE(t.find("play state: 1412 (prev 1411)", wave), std::string::npos) << "the HUD never went to the fight";
    EXPECT_EQ(t.find("send enemy squad - "), t.find("send enemy squad - ", wave)) << "a squad came before the wave";
    EXPECT_NE(t.find("send enemy squad - ", wave), std::string::npos) << "the wave sent no squad";

    // The pictures show the HUD over the world: the pause button top right
    // in both, the view button under it only in the fight, the remove tool
    // at the bar's right end.
    const PngImage build = readScreenshot(building, kWidth, kHeight);
    const PngImage fight = readScreenshot(fighting, kWidth, kHeight);
    ASSERT_FALSE(build.pixels.empty());
    ASSERT_FALSE(fight.pixels.empty());
    const Box pause{575, 15, 625, 65}, view{575, 66, 625, 112}, remove{565, 285, 625, 345};
    EXPECT_GT(countPixels(build, pause, isButtonBlue), 400u);
    EXPECT_GT(countPixels(fight, pause, isButtonBlue), 400u);
    EXPECT_LT(countPixels(build, view, isButtonBlue), 20u) << "no view button while building";
    EXPECT_GT(countPixels(fight, view, isButtonBlue), 300u);
    EXPECT_GT(countPixels(build, remove, isCrossRed), 100u);
    EXPECT_GT(countPixels(fight, remove, isCrossRed), 100u);
}

// The same HUD at 1280 x 720 and 1024 x 768: START by its key, then the
// build phase's controls sit in their corners, scaled with the screen.
TEST(AcceptanceHudPlayTest, TheHudSitsInItsCornersAt1280x720And1024x768)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1280, 720}, Size{1024, 768}}) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        const std::string dir = folder(name);
        const std::string picture = pictureDir() + "/survival-building-" + name + ".png";
        const std::string log = dir + "/run.log", script = dir + "/start.script";
        std::remove(picture.c_str());
        {
            std::ofstream out(script);
            out << "at 300 tap " << size.width / 2 << " " << size.height / 2 << "\n"
                << "at 330 key ENTER down\nat 332 key ENTER up\n"
                << "at 450 screenshot " << picture << "\n";
        }
        ASSERT_EQ(runProgram({"--headless", "--start-mode", "0", "--seed", "9", "--type", "2", "--frames", "460",
                              "--size", name, "--script", script, "--data-dir", dir},
                             log),
                  0)
            << readText(log);
        const PngImage image = readScreenshot(picture, size.width, size.height);
        ASSERT_FALSE(image.pixels.empty());
        const int w = size.width, h = size.height;
        // The corners hold the controls; the middle of the screen holds none.
        const Box topRight{w * 85 / 100, 0, w, h * 22 / 100}, bottomRight{w * 85 / 100, h * 75 / 100, w, h};
        const Box middle{w * 35 / 100, h * 30 / 100, w * 65 / 100, h * 60 / 100};
        const size_t unit = static_cast<size_t>(w) * static_cast<size_t>(h) / 1000;
        EXPECT_GT(countPixels(image, topRight, isButtonBlue), unit) << "the pause button";
        EXPECT_GT(countPixels(image, bottomRight, isCrossRed), unit / 3) << "the remove tool";
        EXPECT_EQ(countPixels(image, middle, isButtonBlue), 0u);
    }
}

}  // namespace
