#include <cmath>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tools/contentcommon/ManifestLines.h"
#include "tools/modelgen/ContentModels.h"
#include "tools/modelgen/ModelBuilder.h"
#include "tools/modelgen/ModelManifest.h"
#include "tools/soundgen/SoundRecipes.h"

namespace {

std::vector<ManifestLine> linesOf(const std::string& text, std::string& error, bool& ok)
{
    std::string path = testing::TempDir() + "manifest_test.txt";
    std::ofstream(path) << text;
    std::vector<ManifestLine> lines;
    ok = readManifestLines(path, lines, error);
    std::remove(path.c_str());
    return lines;
}

bool mentions(const std::vector<std::string>& problems, const std::string& text)
{
    for (const std::string& p : problems)
        if (p.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(ManifestLines, NamesKeepTheirSpacesAndCommentsAndBlanksAreSkipped)
{
    std::string error;
    bool ok = false;
    std::vector<ManifestLine> lines = linesOf("# models\n\nfile a.vqb2 modelgen   # the model\n"
                                              "attach a.vqb2 right hand  \n\tclip\ta.vqb2\twalk\n",
                                              error, ok);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, "file");
    EXPECT_EQ(lines[0].rest, "modelgen");
    EXPECT_EQ(lines[0].line, 3);
    EXPECT_EQ(lines[1].rest, "right hand");
    EXPECT_EQ(lines[2].kind, "clip");
    EXPECT_EQ(lines[2].rest, "walk");
    EXPECT_EQ(manifestFilesOf(lines, "modelgen"), std::vector<std::string>{"a.vqb2"});
    EXPECT_TRUE(manifestFilesOf(lines, "soundgen").empty());
}

TEST(ManifestLines, ALineWithoutItsFieldsIsRefusedNamingIt)
{
    for (const char* text : {"file a.vqb2\n", "file\n", "ok a b\nclip a.vqb2   \n"}) {
        SCOPED_TRACE(text);
        std::string error;
        bool ok = true;
        linesOf(text, error, ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(std::string(":") + (text[0] == 'o' ? "2" : "1") + ":"), std::string::npos) << error;
    }
    std::vector<ManifestLine> none;
    std::string error;
    EXPECT_FALSE(readManifestLines("/nonexistent/manifest.txt", none, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(ModelManifestCheck, FindsWhatIsMissingInEitherDirection)
{
    // A manifest that names every model and descriptor passes; take one away,
    // add one nobody builds or ask a model for a name it lacks, and the check
    // says which.
    std::vector<ManifestLine> all;
    int line = 0;
    for (const std::string& model : contentModelFiles()) {
        all.push_back({"file", model, "modelgen", ++line});
        all.push_back({"file", model.substr(0, model.size() - 5) + ".xml", "modelgen", ++line});
    }
    std::vector<std::string> problems;
    EXPECT_TRUE(checkModelManifest(all, problems));
    EXPECT_TRUE(problems.empty());

    std::vector<ManifestLine> lacking(all.begin() + 2, all.end());  // the first model and its descriptor
    problems.clear();
    EXPECT_FALSE(checkModelManifest(lacking, problems));
    EXPECT_TRUE(mentions(problems, all[0].file + ": built, but no manifest line names it"));
    EXPECT_TRUE(mentions(problems, all[1].file + ": built"));

    struct Case {
        ManifestLine extra;
        const char* problem;
    } cases[] = {
        {{"file", "unicorn.vqb2", "modelgen", 900}, "unicorn.vqb2: named in the manifest"},
        {{"clip", "coin.vqb2", "fly", 901}, "line 901: coin.vqb2 has no clip \"fly\""},
        {{"attach", "turret_MG.vqb2", "shoot3", 902}, "has no attach \"shoot3\""},
        {{"part", "barracks.vqb2", "door5", 903}, "has no part \"door5\""},
        {{"part", "nothing.vqb2", "x", 904}, "line 904: nothing.vqb2 has no file line"},
        {{"colour", "coin.vqb2", "gold", 905}, "unknown kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        std::vector<ManifestLine> lines = all;
        lines.push_back(c.extra);
        problems.clear();
        EXPECT_FALSE(checkModelManifest(lines, problems));
        EXPECT_TRUE(mentions(problems, c.problem)) << (problems.empty() ? "" : problems[0]);
    }
    // Names the game asks for are found, spaces and all.
    std::vector<ManifestLine> spaced = all;
    spaced.push_back({"attach", "goblin_special_addons.vqb2", "plasma pistol shoot", 906});
    spaced.push_back({"clip", "3rdperson_arms.vqb2", "shotgun_shoot", 907});
    problems.clear();
    EXPECT_TRUE(checkModelManifest(spaced, problems)) << (problems.empty() ? "" : problems[0]);
}

TEST(ModelPoses, WalkingSwingsOppositeLimbsAndShootingRaisesTheGunArm)
{
    float left[3], right[3], move[3];
    poseOf("walk", Role::LegLeft, 0.25f, left, move);
    poseOf("walk", Role::LegRight, 0.25f, right, move);
    EXPECT_GT(left[0], 20.0f);
    EXPECT_LT(right[0], -20.0f);
    poseOf("walk", Role::ArmLeft, 0.25f, left, move);
    EXPECT_LT(left[0], -15.0f) << "the arm swings against its own side's leg";

    float arm[3];
    poseOf("shoot", Role::ArmRight, 0.0f, arm, move);
    EXPECT_NEAR(arm[0], 85.0f, 0.01f);
    poseOf("idle", Role::ArmRight, 0.0f, arm, move);
    EXPECT_LT(std::fabs(arm[0]), 10.0f);
    poseOf("open", Role::DoorSwing, 1.0f, arm, move);
    EXPECT_LT(arm[1], -80.0f);
    poseOf("idle", Role::DoorSwing, 1.0f, arm, move);
    EXPECT_EQ(arm[1], 0.0f) << "doors keep still outside \"open\"";
}

TEST(ModelBuilderPoints, APointOnALimbFollowsItThroughEveryStoredFrame)
{
    ModelBuilder b;
    b.rolePivot(Role::ArmRight, 0, 10, 0);
    b.box("arm", 2, 10, 2, 0, 5, 0, {1, 1, 1}, Role::ArmRight);
    b.point("hand", 0, 0, 0, Role::ArmRight);
    b.point("still", 1, 2, 3);
    b.clips({"idle", "shoot"});
    ModelSource s = b.finish();
    ASSERT_EQ(s.storedFrames.size(), 8u);  // four per clip
    EXPECT_EQ(s.animations.at("shoot"), std::make_pair(12, 23));
    ASSERT_EQ(s.dummies.size(), 2u);
    EXPECT_EQ(s.dummies[0].records.size(), 8u * 6u);
    EXPECT_EQ(s.dummies[1].records.size(), 6u) << "a point with no role is written once";
    // In the first stored frame of "shoot" the hand is raised near the pivot's height, in front.
    const float* shootStart = &s.dummies[0].records[4 * 6];
    EXPECT_NEAR(shootStart[1], 10.0f - 10.0f * std::cos(85.0f * 3.14159265f / 180.0f), 0.05f);
    EXPECT_LT(shootStart[2], -9.0f);
    EXPECT_EQ(s.meshes[0].turn.size(), 8u * 3u);
}

TEST(SoundRecipes, EveryNameHasOneFixedSoundAndUnknownNamesAreRefused)
{
    SynthesisedSound a, b, c;
    std::string error;
    ASSERT_TRUE(synthesiseSound("explosion_medium.wav", a, error)) << error;
    ASSERT_TRUE(synthesiseSound("explosion_medium.wav", b, error)) << error;
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.recipe, "explosion");
    ASSERT_TRUE(synthesiseSound("impact_metal3.wav", c, error)) << error;
    EXPECT_EQ(c.recipe, "impact");

    struct Case {
        const char* name;
        const char* recipe;
    } cases[] = {{"turret_mg2.wav", "gunshot"},     {"player_attack_rifle.wav", "gunshot"},
                 {"attack_ranged_laser.wav", "zap"}, {"turret_mortar.wav", "launch"},
                 {"sfx_siren.wav", "siren"},        {"button_beep.wav", "blip"},
                 {"bot_future2.wav", "voice"},      {"sfx_zip_line_loop3.wav", "loop"},
                 {"main_menu.caf", "music"},        {"ambient_beach1.caf", "ambient"}};
    for (const Case& k : cases) {
        SynthesisedSound s;
        ASSERT_TRUE(synthesiseSound(k.name, s, error)) << error;
        EXPECT_EQ(s.recipe, k.recipe) << k.name;
    }
    for (const char* bad : {"xyzzy.wav", "explosion_big.mp3", "noextension"}) {
        SynthesisedSound s;
        error.clear();
        EXPECT_FALSE(synthesiseSound(bad, s, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}
