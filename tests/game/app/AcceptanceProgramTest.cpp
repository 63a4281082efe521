// The whole game as a player meets it, through the program: the start
// option straight into a generated world, and the windowed program under an
// X server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"

namespace {

using namespace program_run;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Colour {
    double r = 0, g = 0, b = 0;
    double brightness() const { return (r + g + b) / 3.0; }
};

// The mean colour of the rows [top, bottom) of the image.
Colour meanOfRows(const PngImage& image, int top, int bottom)
{
    Colour mean;
    size_t count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            mean.r += p[0];
            mean.g += p[1];
            mean.b += p[2];
            ++count;
        }
    if (count > 0) {
        mean.r /= count;
        mean.g /= count;
        mean.b /= count;
    }
    return mean;
}

size_t distinctColours(const PngImage& image)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 4 <= image.pixels.size(); i += 4)
        colours.insert(static_cast<uint32_t>(image.pixels[i]) << 16 | image.pixels[i + 1] << 8 | image.pixels[i + 2]);
    return colours.size();
}

std::string folder(const std::string& name)
{
    const std::string path = "acceptance_" + name;
    mkdir(path.c_str(), 0755);
    return path;
}

// The start option skips the menu: after 600 frames the character's camera
// looks over a generated world by day, the sky above and the lit ground
// below. The picture stays in the build tree for a person to look at.
TEST(AcceptanceProgramTest, TheStartOptionShowsAGeneratedWorldFromTheCharactersCamera)
{
    const std::string dir = folder("world");
    const std::string picture = dir + "/world.png";
    std::remove(picture.c_str());
    const std::string log = dir + "/run.log";
    ASSERT_EQ(runProgram({"--headless", "--start-mode", "0", "--seed", "7", "--type", "4", "--frames", "600", "--size",
                          std::to_string(kWidth) + "x" + std::to_string(kHeight), "--screenshot", picture,
                          "--data-dir", dir},
                         log),
              0)
        << readText(log);
    const PngImage image = readScreenshot(picture, kWidth, kHeight);
    ASSERT_FALSE(image.pixels.empty());

    const Colour sky = meanOfRows(image, 0, kHeight / 10);
    const Colour ground = meanOfRows(image, kHeight * 3 / 4, kHeight);
    SCOPED_TRACE(testing::Message() << "sky " << sky.r << "," << sky.g << "," << sky.b << "  ground " << ground.r
                                    << "," << ground.g << "," << ground.b);
    // A daytime sky: bright, and blue over red.
    EXPECT_GT(sky.brightness(), 90.0);
    EXPECT_GT(sky.b, sky.r);
    // Lit ground: not the night's black, and not the sky again.
    EXPECT_GT(ground.brightness(), 35.0);
    EXPECT_GT(std::abs(ground.r - sky.r) + std::abs(ground.g - sky.g) + std::abs(ground.b - sky.b), 40.0);
    // Below the horizon: water (blue over red) and grass (green over both).
    size_t water = 0, grass = 0, lower = 0;
    for (int y = kHeight * 6 / 10; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x, ++lower) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            water += p[2] > p[0] + 15 && p[2] >= p[1] ? 1 : 0;
            grass += p[1] > p[0] + 10 && p[1] > p[2] + 10 ? 1 : 0;
        }
    EXPECT_GT(water, lower / 4) << "water pixels below the horizon";
    EXPECT_GT(grass, lower / 20) << "grass pixels below the horizon";
    // A world, not a fill: blocks, shading and sky make many colours.
    EXPECT_GT(distinctColours(image), 200u);
}

// Under a real X server the windowed game starts straight into a world,
// runs 300 frames and quits cleanly.
TEST(AcceptanceProgramTest, UnderAnXServerTheGameRunsThreeHundredFramesAndQuitsCleanly)
{
    if (runCommand({"sh", "-c", "command -v xvfb-run >/dev/null"}) != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/deps installs xvfb and xauth)";
    const std::string dir = folder("windowed");
    const std::string log = dir + "/run.log";
    const int exitCode = runCommand({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", CV_PROGRAM, "--start-mode", "0",
                                     "--seed", "7", "--frames", "300", "--size", "640x360", "--data-dir", dir},
                                    log);
    const std::string output = readText(log);
    ASSERT_NE(exitCode, -1) << "xvfb-run could not be started";
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output.find("running headless"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR - "), std::string::npos) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
}

// A player starts a game, places the barracks with a tap, gives START with
// Enter, and in the build phase taps the ground with the starting block
// selected: the next turn builds it there. On the desktop a tap outside the
// barracks picks at the crosshair, so the taps are at the centre.
TEST(AcceptanceProgramTest, ATapOnTheGroundInTheBuildPhasePlacesTheSelectedBlock)
{
    const std::string dir = folder("tap");
    const std::string before = dir + "/before.png", after = dir + "/after.png";
    const std::string trace = dir + "/trace.txt", log = dir + "/run.log", script = dir + "/tap.script";
    for (const std::string& file : {before, after, trace})
        std::remove(file.c_str());
    {
        std::ofstream out(script);
        out << "at 300 tap 320 180\n"      // phase 4: the barracks preview
               "at 330 key ENTER down\n"   // START
               "at 332 key ENTER up\n"
               "at 450 screenshot " << before << "\n"
               "at 460 tap 320 180\n"      // phase 5: build
               "at 520 screenshot " << after << "\n";
    }
    ASSERT_EQ(runProgram({"--headless", "--start-mode", "0", "--seed", "9", "--type", "2", "--frames", "540", "--size",
                          std::to_string(kWidth) + "x" + std::to_string(kHeight), "--script", script, "--trace", trace,
                          "--data-dir", dir},
                         log),
              0)
        << readText(log);

    // The trace: the barracks settles, then a build action on a face that is
    // no barracks block adds a block outside the barracks' footprint.
    constexpr int kBarracksSide = 3;  // the barracks' footprint in the content, in cells
    constexpr int kStep[6][3] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    std::istringstream lines(readText(trace));
    std::string line;
    int barracks[3] = {-1, -1, -1}, face[3] = {-1, -1, -1}, direction = -1;
    bool added = false;
    while (std::getline(lines, line)) {
        int x = 0, y = 0, z = 0, kind = 0;
        if (std::sscanf(line.c_str(), "settle barracks at %d %d %d", &x, &y, &z) == 3) {
            barracks[0] = x;
            barracks[1] = y;
            barracks[2] = z;
        }
        if (std::sscanf(line.c_str(), "do block face action 13 for player 0 - %d %d %d %d", &kind, &x, &y, &z) == 4) {
            face[0] = x;
            face[1] = y;
            face[2] = z;
            direction = kind - 13;
        }
        if (direction >= 0 && line == "0 add block (13)")
            added = true;
    }
    ASSERT_GE(barracks[1], 0) << "the barracks never settled";
    ASSERT_TRUE(direction >= 0 && direction < 6) << "no build action on a block face reached the turn";
    EXPECT_LT(face[1], barracks[1]) << "the tap built on the barracks";
    const int placed[3] = {face[0] + kStep[direction][0], face[1] + kStep[direction][1], face[2] + kStep[direction][2]};
    const bool underBarracks = placed[0] >= barracks[0] && placed[0] < barracks[0] + kBarracksSide &&
                               placed[2] >= barracks[2] && placed[2] < barracks[2] + kBarracksSide;
    EXPECT_FALSE(underBarracks) << "the new block's cell " << placed[0] << " " << placed[1] << " " << placed[2];
    EXPECT_TRUE(added) << "the build action added no block";

    // The pictures: the tapped region changes (the new block; the tap also
    // drops the highlight left over the barracks), the sky stays as it was.
    // The HUD's texts and pulsing prompt lie above the box of sky compared.
    const PngImage a = readScreenshot(before, kWidth, kHeight);
    const PngImage b = readScreenshot(after, kWidth, kHeight);
    ASSERT_FALSE(a.pixels.empty());
    ASSERT_FALSE(b.pixels.empty());
    const int cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_GT(changedPixels(a, b, cx - 60, cy - 60, cx + 60, cy + 60), 1000u);
    EXPECT_LT(changedPixels(a, b, 140, 62, 560, 92), 200u);
}

}  // namespace
