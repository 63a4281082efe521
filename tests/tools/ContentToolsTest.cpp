/*
 * Checks the content generators against the names that manifests ask for. The model tests build
 * manifest text from contentModelFiles() and let checkModelManifest compare it with what the
 * generator builds, in both directions. The pose and builder tests follow one limb from its angle
 * at a moment of a clip to the numbers stored for each frame. The sound test ties file names to
 * recipes and expects the same samples on every call.
 */
#include <cmath>
#include <gtest/gtest.h>


#include "tools/manifest/ContentManifest.h"
#include "tools/modelgen/ContentModels.h"
#include "tools/modelgen/ModelBuilder.h"
#include "tools/modelgen/ModelManifest.h"
#include "tools/soundgen/SoundRecipes.h"

namespace {

// Looks for a part of a message, so tests need not repeat whole messages or depend on their order.
bool mentions(const std::vector<std::string>& problems, const std::string& text)
{
    for (const std::string& p : problems)
        if (p.find(text) != std::string::npos)
            return true;
    return false;
}

// A manifest naming every model and descriptor the generator builds, plus extra lines.
ContentManifest everyModelAnd(const std::string& extra, std::vector<std::string>& errors)
{
    std::string text;
    // Cutting five characters removes ".vqb2", so "coin.vqb2" also gives the line for "coin.xml".
    for (const std::string& model : contentModelFiles())
        text += "file " + model + " modelgen\nfile " + model.substr(0, model.size() - 5) + ".xml modelgen\n";
    ContentManifest m;
    // EXPECT_TRUE is needed here because ASSERT_TRUE returns without a value, which a function
    // returning a manifest cannot do.
    EXPECT_TRUE(m.parse(text + extra, "models.txt", &errors)) << (errors.empty() ? "" : errors.front());
    return m;
}

}  // namespace

TEST(ContentManifestModelNames, APartOrPointNameIsTheRestOfTheLineSpacesAndAll)
{
    ContentManifest m;
    std::vector<std::string> errors;
    // The spaces before the # must go together with the comment, or the name would not equal
    // "plasma pistol shoot" below.
    ASSERT_TRUE(m.parse("file a.vqb2 modelgen\nattach a.vqb2 plasma pistol shoot   # the muzzle\n"
                        "part a.vqb2 big sword2\nclip a.vqb2 walk\n",
                        "m.txt", &errors))
        << errors.front();
    std::vector<const ManifestEntry*> points = m.about("a.vqb2", "attach");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]->name, "plasma pistol shoot");
    EXPECT_EQ(m.about("a.vqb2", "part")[0]->name, "big sword2");
    EXPECT_EQ(m.about("a.vqb2", "clip")[0]->name, "walk");
    // The same name twice is still refused, spaces or not.
    EXPECT_FALSE(m.parse("attach a.vqb2 plasma pistol shoot\n", "more.txt", &errors));
}

TEST(ModelManifestCheck, FindsWhatIsMissingInEitherDirection)
{
    // A manifest that names every model and descriptor passes; take one away,
    // add one nobody builds or ask a model for a name it lacks, and the check
    // says which.
    std::vector<std::string> errors, problems;
    ContentManifest all = everyModelAnd("", errors);
    EXPECT_TRUE(checkModelManifest(all, problems));
    EXPECT_TRUE(problems.empty());

    // Leaving out one model drops its .vqb2 line and its .xml line, so two problems are expected,
    // one for each file.
    const std::string first = contentModelFiles().front();
    std::string text;
    for (const std::string& model : contentModelFiles())
        if (model != first)
            text += "file " + model + " modelgen\nfile " + model.substr(0, model.size() - 5) + ".xml modelgen\n";
    ContentManifest lacking;
    ASSERT_TRUE(lacking.parse(text, "models.txt", &errors));
    problems.clear();
    EXPECT_FALSE(checkModelManifest(lacking, problems));
    EXPECT_TRUE(mentions(problems, first + ": built, but no manifest line names it"));
    EXPECT_TRUE(mentions(problems, first.substr(0, first.size() - 5) + ".xml: built"));

    // The first case names a file that is not built. The others ask a built model for a clip, an
    // attachment point or a part it lacks, and each goes on top of an otherwise complete manifest.
    struct Case {
        const char* extra;
        const char* problem;
    } cases[] = {
        {"file unicorn.vqb2 modelgen", "unicorn.vqb2: named in the manifest"},
        {"clip coin.vqb2 fly", "coin.vqb2 has no clip \"fly\""},
        {"attach turret_MG.vqb2 shoot3", "has no attach \"shoot3\""},
        {"part barracks.vqb2 door5", "has no part \"door5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        errors.clear();
        problems.clear();
        ContentManifest m = everyModelAnd(std::string(c.extra) + "\n", errors);
        EXPECT_FALSE(checkModelManifest(m, problems));
        EXPECT_TRUE(mentions(problems, c.problem)) << (problems.empty() ? "" : problems[0]);
        // The problem must carry the place of the manifest line, which starts with the name given
        // to parse().
        EXPECT_TRUE(mentions(problems, "models.txt:")) << "the line is named";
    }
    // Names the game asks for are found, spaces and all.
    errors.clear();
    problems.clear();
    ContentManifest spaced = everyModelAnd(
        "attach goblin_special_addons.vqb2 plasma pistol shoot\nclip 3rdperson_arms.vqb2 shotgun_shoot\n", errors);
    EXPECT_TRUE(checkModelManifest(spaced, problems)) << (problems.empty() ? "" : problems[0]);
}

TEST(ModelPoses, WalkingSwingsOppositeLimbsAndShootingRaisesTheGunArm)
{
    // poseOf fills two arrays of three floats, the turn and the move. Only the turn is looked at,
    // in degrees, with index 0 for the limbs and index 1 for the door.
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
    // The arm turns about a pivot at height 10 and the hand lies at height 0, so the hand moves on
    // a circle of radius 10.
    b.rolePivot(Role::ArmRight, 0, 10, 0);
    b.box("arm", 2, 10, 2, 0, 5, 0, {1, 1, 1}, Role::ArmRight);
    b.point("hand", 0, 0, 0, Role::ArmRight);
    b.point("still", 1, 2, 3);
    b.clips({"idle", "shoot"});
    ModelSource s = b.finish();
    ASSERT_EQ(s.storedFrames.size(), 8u);  // four per clip
    // Frame numbers run on from clip to clip: "idle" comes first, so "shoot" covers 12 to 23,
    // although only four frames of each clip are stored.
    EXPECT_EQ(s.animations.at("shoot"), std::make_pair(12, 23));
    ASSERT_EQ(s.dummies.size(), 2u);
    // A record is six floats with the position first, and a point on a limb has one for each of
    // the 8 stored frames, 48 floats in all.
    EXPECT_EQ(s.dummies[0].records.size(), 8u * 6u);
    EXPECT_EQ(s.dummies[1].records.size(), 6u) << "a point with no role is written once";
    // In the first stored frame of "shoot" the hand is raised near the pivot's height, in front.
    const float* shootStart = &s.dummies[0].records[4 * 6];
    // With the arm raised by 85 degrees the height is 10 - 10 * cos(85) = 9.13, and the hand
    // reaches 10 * sin(85) = 9.96 forward, towards negative z.
    EXPECT_NEAR(shootStart[1], 10.0f - 10.0f * std::cos(85.0f * 3.14159265f / 180.0f), 0.05f);
    EXPECT_LT(shootStart[2], -9.0f);
    // A mesh stores three turn values for each stored frame.
    EXPECT_EQ(s.meshes[0].turn.size(), 8u * 3u);
}

TEST(SoundRecipes, EveryNameHasOneFixedSoundAndUnknownNamesAreRefused)
{
    SynthesisedSound a, b, c;
    std::string error;
    ASSERT_TRUE(synthesiseSound("explosion_medium.wav", a, error)) << error;
    ASSERT_TRUE(synthesiseSound("explosion_medium.wav", b, error)) << error;
    // Two separate calls must agree sample for sample, so a recipe cannot draw on anything that
    // changes between calls.
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.recipe, "explosion");
    ASSERT_TRUE(synthesiseSound("impact_metal3.wav", c, error)) << error;
    EXPECT_EQ(c.recipe, "impact");

    // The recipe depends on the name: two quite different names can share "gunshot", while two
    // turret names part into "gunshot" and "launch".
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
    // An unknown word, a known word with another extension, and a name with no extension at all.
    for (const char* bad : {"xyzzy.wav", "explosion_big.mp3", "noextension"}) {
        SynthesisedSound s;
        // Emptied first, so that a message left from the name before cannot pass the check.
        error.clear();
        EXPECT_FALSE(synthesiseSound(bad, s, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}
