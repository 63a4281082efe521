/*
 * Checks the built models against what the manifest promises and against how they should move and
 * look. The fixture points the resource root at the build's output and clears the model cache
 * around each test, and its load method gives a settled Model. Most checks go through that Model,
 * while the comparison of looks reads the vertex data straight from a Vqb2Collection.
 */
#include <cmath>
#include <map>

#include "tests/content/ContentTestSupport.h"
#include "tests/velmar/engine/drawables/DrawablesTestSupport.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/Vqb2Collection.h"

namespace {

// Models loaded by name from the build's resources, as the game loads them.
class ModelContentTest : public DrawablesTest {
protected:
    void SetUp() override
    {
        setResourceRoot(builtResources());
        // Starts with an empty cache, so that a model an earlier test loaded cannot stand in for
        // the file under this root.
        modelCache().clear();
        DrawablesTest::SetUp();
    }
    void TearDown() override
    {
        // The base fixture is torn down before the cache is cleared and the root reset, the
        // reverse of SetUp.
        DrawablesTest::TearDown();
        modelCache().clear();
        setResourceRoot("/");
    }
    Model* load(const std::string& file)
    {
        Model* m = add(new Model(file));
        settle(m);
        return m;
    }
};

// The length check keeps size() - 5 from wrapping around on short names and turns down a bare
// ".vqb2". For "coin.vqb2", nine characters long, the comparison starts at 4 and matches.
bool isModel(const std::string& file) { return file.size() > 5 && file.compare(file.size() - 5, 5, ".vqb2") == 0; }

}  // namespace

TEST_F(ModelContentTest, EveryModelLoadsWithThePartsPointsAndClipsTheGameAsksFor)
{
    ContentManifest lines = manifest("models.txt");
    std::map<std::string, Model*> models;
    int checked = 0;
    // The entries are taken in manifest order, so a model's file line has to come before the part,
    // attach and clip lines that name it.
    for (const ManifestEntry& line : lines.entries()) {
        if (line.kind == "file") {
            if (!isModel(line.file))
                continue;
            SCOPED_TRACE(line.file);
            Model* m = load(line.file);
            EXPECT_EQ(modelCache().count(line.file), 1u) << "the engine's reader refused it";
            models[line.file] = m;
            continue;
        }
        SCOPED_TRACE(line.source + ": " + line.kind + " " + line.file + " " + line.name);
        // Must stay ahead of the lookup below, since operator[] would insert a null Model for an
        // unknown file.
        ASSERT_EQ(models.count(line.file), 1u) << "named before its file line";
        Model* m = models[line.file];
        if (line.kind == "part")
            EXPECT_TRUE(m->hasPart(line.name));
        else if (line.kind == "attach")
            EXPECT_TRUE(m->findAttachmentPoint(line.name));
        else if (line.kind == "clip")
            EXPECT_NE(m->getAnimationRange(line.name), 0);
        else
            ADD_FAILURE() << "unknown kind";
        ++checked;
    }
    // These floors make a manifest that lost many of its lines fail, though every remaining line
    // may pass.
    EXPECT_GT(models.size(), 100u);
    EXPECT_GT(checked, 300);
}

TEST_F(ModelContentTest, ClipsMoveTheLimbsAndThePointsHeldInThem)
{
    // A zizedir's right hand hangs at its side while idle and comes up to the
    // front (-z) when it shoots; walking swings the legs apart, so the body's
    // bounds grow along z.
    Model* m = load("zizedir_creep.vqb2");
    m->setAnimation("idle", 0.0f);
    m->setFrame(m->getCurrentFrame());
    Vec3 resting = m->getAttachmentPointPosition("right hand", false);
    m->setAnimation("shoot", 0.0f);
    Vec3 aiming = m->getAttachmentPointPosition("right hand", false);
    // Forward is -z, so the hand's z has to drop: from a resting z of 0 it must get below -5.
    EXPECT_LT(aiming.z, resting.z - 5.0f);
    EXPECT_GT(aiming.y, resting.y + 5.0f);

    m->setAnimation("idle", 0.0f);
    // Copied now, because the next setAnimation changes the model's depth.
    float standing = m->depth;
    m->setAnimation("walk", 4.0f / 11.0f);  // the clip's second stored frame, mid-stride
    EXPECT_GT(m->depth, standing + 3.0f) << "the stride widens the body along z";

    // The barracks doors (its fifth to eighth parts) rise while "open" runs.
    Model* barracks = load("barracks.vqb2");
    ASSERT_TRUE(barracks->hasPart("door1"));
    barracks->setAnimation("open", 0.0f);
    ASSERT_NE(barracks->getMeshDraw(4), nullptr);
    // Mesh draws count from 0, so 4 is the fifth part, the first door. The height is kept as a
    // number because the next setAnimation moves the door.
    float closed = barracks->getMeshDraw(4)->boundsMax.y;
    barracks->setAnimation("open", 1.0f);
    EXPECT_GT(barracks->getMeshDraw(4)->boundsMax.y, closed + 20.0f);
}

TEST_F(ModelContentTest, TurretGunsShootForwardFromTheirBarrels)
{
    const ContentManifest models = manifest("models.txt");
    for (const ManifestEntry* line : models.ofKind("attach")) {
        // rfind with position 0 tests for a prefix: only points starting with "shoot" on files
        // starting with "turret_" go on.
        if (line->name.rfind("shoot", 0) != 0 || line->file.rfind("turret_", 0) != 0)
            continue;
        SCOPED_TRACE(line->file + " " + line->name);
        Model* gun = load(line->file);
        Vec3 muzzle = gun->getAttachmentPointPosition(line->name, false);
        bool forward = muzzle.z < -10.0f;
        bool upward = muzzle.y > 25.0f;  // mortars, launchers and orbs fire upwards
        // Either direction will do. A muzzle at y 10, z -12 passes as forward and one at y 30, z
        // -3 as upward, but y 10, z -3 fails.
        EXPECT_TRUE(forward || upward) << muzzle.x << ", " << muzzle.y << ", " << muzzle.z;
    }
}

namespace {

struct Look {
    std::string file;
    float height = 0.0f;
    float width = 0.0f;
    float colour[3] = {0, 0, 0};  // mean over the vertices
    size_t parts = 0;
};

// Sums up a model file as its extent in x and y, mean vertex colour and mesh count. The file is
// found by name, so the fixture's resource root must be set.
Look lookOf(const std::string& file)
{
    Look look;
    look.file = file;
    Vqb2Collection c;
    EXPECT_TRUE(c.load(file)) << file;
    // The bounds start inside out, so the first vertex sets both ends.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    size_t vertices = 0;
    for (const auto& mesh : c.meshes) {
        ++look.parts;
        const VertexAttributeArray& p = mesh->streams[StreamPosition];
        const VertexAttributeArray& rgba = mesh->streams[StreamColor];
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            int16_t q[3];
            // A position is three 16-bit integers, 6 bytes in all, copied out because the byte
            // buffer need not be aligned for int16_t.
            std::memcpy(q, p.getData() + size_t(v) * 6, 6);
            for (int i = 0; i < 3; ++i) {
                // Undoes the quantisation: with an offset of 0 and an inverse scale of 0.01, a
                // stored 250 becomes 2.5.
                float x = (float(q[i]) - c.quantOffset) * c.inverseQuantScale;
                lo[i] = std::min(lo[i], x);
                hi[i] = std::max(hi[i], x);
            }
            // Colours take 4 bytes per vertex, of which the first three are averaged. Vertices of
            // a mesh without colours still count below, which pulls the mean towards 0.
            if (rgba.getData())
                for (int i = 0; i < 3; ++i)
                    look.colour[i] += float(rgba.getData()[size_t(v) * 4 + size_t(i)]) / 255.0f;
            ++vertices;
        }
    }
    for (float& value : look.colour)
        value /= float(vertices ? vertices : 1);
    look.height = hi[1] - lo[1];
    look.width = hi[0] - lo[0];
    return look;
}

}  // namespace

TEST_F(ModelContentTest, EachEnemyAndBotKindDiffersFromTheOthersInShapeOrColour)
{
    const char* const kinds[] = {"zizedir_creep.vqb2", "zizedir_beast.vqb2", "zizedir_hero_general.vqb2",
                                 "zizedir_hero_gunner.vqb2", "goblin.vqb2", "goblin_pistol.vqb2",
                                 "goblin_rocket.vqb2", "goblin_shadow.vqb2", "soldier.vqb2", "starter_bot.vqb2",
                                 "constructor_bot.vqb2", "attacker_bot.vqb2", "future_bot.vqb2", "support_bot.vqb2",
                                 "bruiser_bot.vqb2", "dog_bot.vqb2", "sniper_bot.vqb2", "light_bot.vqb2",
                                 "rudolph_bot.vqb2"};
    std::vector<Look> looks;
    for (const char* kind : kinds)
        looks.push_back(lookOf(kind));
    for (size_t a = 0; a < looks.size(); ++a) {
        // Starting at a + 1 compares each pair once: 19 kinds make 171 pairs.
        for (size_t b = a + 1; b < looks.size(); ++b) {
            const Look& x = looks[a];
            const Look& y = looks[b];
            // Sum of the three channel differences, from 0 to 3. Means of (0.50, 0.40, 0.30) and
            // (0.45, 0.42, 0.30) give 0.07, too little to pass on colour, so such a pair has to
            // differ in height, width or part count.
            float colour = std::fabs(x.colour[0] - y.colour[0]) + std::fabs(x.colour[1] - y.colour[1]) +
                           std::fabs(x.colour[2] - y.colour[2]);
            bool shape = std::fabs(x.height - y.height) > 2.0f || std::fabs(x.width - y.width) > 2.0f ||
                         x.parts != y.parts;
            EXPECT_TRUE(shape || colour > 0.1f) << x.file << " and " << y.file << " look alike";
        }
    }
}
