/*
 * Exercises linking, unlinking, refusal, movement, deletion and saving of ZipLineBlock objects
 * placed in a small Terrain. A test sends an action through act() and then reads the link places
 * of both blocks, the cable models and the recorded alert texts. A link is held twice, as an out
 * place on the block that made it and as an in place on its partner, so the checks compare both
 * ends. Places hold line numbers instead of pointers, which is what lets links survive a save and
 * be looked up after a block is gone. The fixture replaces the global topLayer for the length of a
 * test.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/blocks/ZipLineBlock.h"
#include "game/world/GameAction.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/drawables/Tube.h"

namespace {

using namespace handbuilt;

constexpr int kZip = ZipLineBlock::kZipLineType;
constexpr int kLift = ZipLineBlock::kLiftType;
constexpr int kFence = 84;

// Keeps the alert texts instead of showing them.
class RecordingTopLayer : public TopLayer {
public:
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        messages.push_back(text);
        // There is no window to hand back, so the block code has to go on after an alert without
        // using the result.
        return nullptr;
    }
    std::vector<std::string> messages;
};

class ZipLineTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The old pointer is kept because alerts is a member of the fixture: if topLayer were not
        // put back in TearDown(), it would point at a destroyed object.
        previousTop = topLayer;
        topLayer = &alerts;
    }
    void TearDown() override
    {
        topLayer = previousTop;
        // The world goes first: its blocks are queued for deletion.
        world.reset();
        WorldTest::TearDown();
    }

    // The cast is unchecked, so type must be kZip or kLift; with another type the result would be
    // used as a class it is not.
    ZipLineBlock* line(int type, int x, int y, int z)
    {
        return static_cast<ZipLineBlock*>(put(terrain, type, x, y, z));
    }

    // Aims the action of `from` at the top face of `to`, as the local player
    // (0 without a network) or another one.
    bool act(ZipLineBlock* from, int action, Block* to, int player = 0)
    {
        TurnActionRecord record;
        record.actionType = static_cast<uint8_t>(action);
        record.playerNumber = static_cast<uint8_t>(player);
        // True means that a link was made. A refusal and an unlink both give false, so a
        // successful unlink has to be checked through places().
        return from->doFaceTargetAction(record, to->getFace(FaceTop));
    }

    // A copy of a block's four link places, with -1 for a free one, so that the state before and
    // after an action can be compared as a value.
    struct Places {
        int32_t out0, out1, in0, in1;
        // Position counts in this comparison: a partner in out place 0 and the same partner in out
        // place 1 are not equal.
        bool operator==(const Places&) const = default;
    };
    static Places places(const ZipLineBlock* b) { return {b->outLinks[0], b->outLinks[1], b->inLinks[0], b->inLinks[1]}; }

    // On the heap so that TearDown() can destroy it before the base class cleans up. It must stay
    // declared above terrain, because members are initialised in order and the reference is bound
    // to this object.
    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(10, 6, 10);
    Terrain& terrain = *world;
    RecordingTopLayer alerts;
    TopLayer* previousTop = nullptr;
};

TEST_F(ZipLineTest, LinkingFillsTheFirstPlacesAndOnlyTheLinkingBlockDrawsACable)
{
    ZipLineBlock* a = line(kLift, 1, 1, 5);
    ZipLineBlock* b = line(kLift, 7, 3, 5);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->lineId, a->lineId + 1) << "numbers count on from one block to the next";
    EXPECT_EQ(a->getKind(), BlockKindOther);
    EXPECT_EQ(a->height, 46);
    EXPECT_FLOAT_EQ(a->maxHp, 250.0f);

    EXPECT_TRUE(act(a, ZipLineBlock::kLinkAction, b));
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_EQ(places(a), (Places{b->lineId, -1, -1, -1}));
    EXPECT_EQ(places(b), (Places{-1, -1, a->lineId, -1}));
    EXPECT_EQ(a->countLinks(), 1);
    EXPECT_TRUE(a->hasOutLink() && !a->hasInLink() && b->hasInLink() && !b->hasOutLink());

    // Cables run parallel to outLinks: the link in out place 0 has its model in lineModels[0]. The
    // partner holds only an in place and so has no model.
    Tube* cable = a->lineModels[0];
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(a->lineModels[1], nullptr);
    EXPECT_EQ(b->lineModels[0], nullptr);
    EXPECT_EQ(b->lineModels[1], nullptr);
    EXPECT_FLOAT_EQ(cable->topRadius, 1.5f);
    EXPECT_EQ(cable->segments, 6);
    EXPECT_EQ(cable->color, 0x017C7D);
    EXPECT_FLOAT_EQ(cable->alpha, 1.0f);
    EXPECT_EQ(cable->getParent(), &terrain);
    // Both blocks stand at z 5, so the distance needs no z term.
    const float dx = b->center.x - a->center.x, dy = b->center.y - a->center.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    EXPECT_FLOAT_EQ(cable->tubeHeight, length);
    // The tilt is 90 degrees less the angle of climb, and 57.29578 turns radians into degrees.
    // With cells of 50 units dx is 300 and dy 100, so the length is about 316.2, the climb 18.4
    // degrees and the tilt 71.6.
    EXPECT_NEAR(cable->rotationX, 90.0f - std::asin(dy / length) * 57.29578f, 1e-3f);
    EXPECT_NEAR(cable->rotationY, 90.0f, 1e-3f) << "atan2(0, +x) is 0";
    EXPECT_FLOAT_EQ(a->lineEnds[0].x, b->center.x);

    // A zip line's second cable is thicker and dark.
    ZipLineBlock* z1 = line(kZip, 1, 4, 1);
    ZipLineBlock* z2 = line(kZip, 5, 4, 1);
    ZipLineBlock* z3 = line(kZip, 1, 4, 8);
    // Both links start at z1 and take its out places 0 and 1, which puts the second cable in
    // lineModels[1].
    ASSERT_TRUE(act(z1, ZipLineBlock::kLinkAction, z2));
    ASSERT_TRUE(act(z1, ZipLineBlock::kLinkAction, z3));
    ASSERT_NE(z1->lineModels[1], nullptr);
    EXPECT_FLOAT_EQ(z1->lineModels[1]->topRadius, 2.0f);
    EXPECT_EQ(z1->lineModels[1]->color, 0x2A2A2A);
}

TEST_F(ZipLineTest, RefusedLinksAndUnlinksSayWhyAndChangeNothing)
{
    ZipLineBlock* a = line(kZip, 1, 1, 1);
    ZipLineBlock* b = line(kZip, 5, 1, 1);
    ZipLineBlock* c = line(kZip, 1, 1, 5);
    ZipLineBlock* d = line(kZip, 5, 1, 5);
    ZipLineBlock* lift = line(kLift, 8, 1, 8);
    ZipLineBlock* e = line(kZip, 8, 1, 1);
    ZipLineBlock* f = line(kZip, 8, 1, 4);
    // After these three links a is full with b and c, b and c each have one place left, e is
    // linked to f, and d and lift are free. The cases below depend on this.
    ASSERT_TRUE(act(a, ZipLineBlock::kLinkAction, b));
    ASSERT_TRUE(act(a, ZipLineBlock::kLinkAction, c));
    ASSERT_TRUE(act(e, ZipLineBlock::kLinkAction, f));

    // The wording follows the acting block's type, not the target's: zip to lift gives this text,
    // lift to zip gives the one about lift lines.
    const std::string wrongType = "You can only link zip lines between two zip line blocks.";
    const std::string full = "You can only have up to two lines linked to a zip line block. Unlink one or more "
                             "connections and try again.";
    struct Case {
        const char* what;
        ZipLineBlock* from;
        int action;
        Block* to;
        std::string message;
    };
    // In the third case the link was made from e to f, so f knows e only through an in place; the
    // test for an existing link has to search both kinds of place.
    const Case cases[] = {
        {"the acting block has two links", a, ZipLineBlock::kLinkAction, d, full},
        {"the target has two links", d, ZipLineBlock::kLinkAction, a, full},
        {"already linked, either way round", f, ZipLineBlock::kLinkAction, e, "These zip lines are already linked!"},
        {"the type is tested before the links", lift, ZipLineBlock::kLinkAction, a,
         "You can only link lift lines between two lift line blocks."},
        {"zip to lift", b, ZipLineBlock::kLinkAction, lift, wrongType},
        {"lift to zip", lift, ZipLineBlock::kLinkAction, b,
         "You can only link lift lines between two lift line blocks."},
        {"unlink across types", b, ZipLineBlock::kUnlinkAction, lift, wrongType},
        {"unlink of blocks that are not linked", b, ZipLineBlock::kUnlinkAction, d,
         "These zip line blocks aren't linked!"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Without this the exact comparison below would also see the alerts of the cases before
        // it.
        alerts.messages.clear();
        const std::vector<Places> before{places(a), places(b), places(c), places(d), places(e), places(f)};
        EXPECT_FALSE(act(test.from, test.action, test.to));
        EXPECT_EQ(alerts.messages, std::vector<std::string>{test.message});
        EXPECT_EQ((std::vector<Places>{places(a), places(b), places(c), places(d), places(e), places(f)}), before);
    }

    // Another player's action runs the same here, but only that player is told.
    alerts.messages.clear();
    EXPECT_FALSE(act(b, ZipLineBlock::kLinkAction, lift, 3));
    EXPECT_TRUE(alerts.messages.empty());
    // The link was made by a, so b gives it up from the in side, and both blocks must still be
    // cleared.
    EXPECT_FALSE(act(b, ZipLineBlock::kUnlinkAction, a, 3)) << "an unlink is never a made link";
    EXPECT_EQ(places(b), (Places{-1, -1, -1, -1}));
    // The second link stays in place 1 and does not move down, so each place keeps the same index
    // as its cable model.
    EXPECT_EQ(places(a), (Places{-1, c->lineId, -1, -1}));
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_FLOAT_EQ(a->lineModels[0]->alpha, 0.0f) << "the dropped link's cable is hidden";
    EXPECT_FLOAT_EQ(a->lineModels[1]->alpha, 1.0f);
    EXPECT_FALSE(act(b, 99, a)) << "other actions are not the line's";
}

TEST_F(ZipLineTest, OnlyShootThroughBlocksMayStandBetweenLinkedBlocks)
{
    struct Case {
        const char* what;
        int between; // 0 nothing
        bool links;
    };
    const Case cases[] = {
        {"clear", 0, true}, {"fence", kFence, true}, {"water", kWater, true},
        {"wall", kBuilding, false}, {"ground", kGround, false},
    };
    // Each case gets a row of its own, two cells apart, so one case's blocks never stand in
    // another's path. Five cases use z 0 to 8; a sixth would need a world deeper than 10.
    int z = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ZipLineBlock* a = line(kZip, 1, 1, z);
        ZipLineBlock* b = line(kZip, 6, 1, z);
        if (test.between)
            put(terrain, test.between, 3, 1, z);
        alerts.messages.clear();
        EXPECT_EQ(act(a, ZipLineBlock::kLinkAction, b), test.links);
        EXPECT_EQ(a->isLinkedWith(b->lineId), test.links);
        if (!test.links) {
            EXPECT_EQ(alerts.messages, std::vector<std::string>{
                                           "These zip lines can't be linked. Make sure the path between them is "
                                           "clear."});
        }
        z += 2;
    }
}

TEST_F(ZipLineTest, AMoveRechecksThePathAndABlockInTheWayDropsTheLinkOnBothSides)
{
    ZipLineBlock* a = line(kZip, 1, 2, 4);
    ZipLineBlock* b = line(kZip, 7, 2, 4);
    ASSERT_TRUE(act(a, ZipLineBlock::kLinkAction, b));

    // A clear move redraws the cable to the new end.
    b->translate(0.0f, 10.0f, 0.0f);
    EXPECT_TRUE(a->isLinkedWith(b->lineId));
    // It was b that moved, but the cable belongs to a, so the moved block has to bring its
    // partner's line end up to date.
    EXPECT_FLOAT_EQ(a->lineEnds[0].y, b->center.y);

    // A wall placed later does not break the line by itself.
    put(terrain, kBuilding, 4, 2, 4);
    EXPECT_TRUE(a->isLinkedWith(b->lineId));
    // A shift of one unit is enough to have the path checked again, and now the wall at x 4 stands
    // between x 1 and x 7.
    b->translate(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(places(a), (Places{-1, -1, -1, -1}));
    EXPECT_EQ(places(b), (Places{-1, -1, -1, -1}));
    EXPECT_FLOAT_EQ(a->lineModels[0]->alpha, 0.0f);
}

TEST_F(ZipLineTest, LeavingTheWorldDropsEveryLinkOfThePartners)
{
    ZipLineBlock* a = line(kZip, 1, 1, 1);
    ZipLineBlock* b = line(kZip, 5, 1, 1);
    ZipLineBlock* c = line(kZip, 1, 1, 6);
    // One link leaves a and one arrives at it, so its removal has to clear an in place on b and an
    // out place on c.
    ASSERT_TRUE(act(a, ZipLineBlock::kLinkAction, b));
    ASSERT_TRUE(act(c, ZipLineBlock::kLinkAction, a));
    const int32_t id = a->lineId;
    // The cell is emptied first so that the terrain no longer points at a block that is on its way
    // to deletion.
    terrain.setCellBlock(nullptr, 1, 1, 1);
    a->markForDeletion(true);
    EXPECT_FALSE(a->isRegistered());
    EXPECT_EQ(findZipLine(id), nullptr);
    EXPECT_EQ(places(b), (Places{-1, -1, -1, -1}));
    EXPECT_EQ(places(c), (Places{-1, -1, -1, -1}));
    EXPECT_FALSE(b->canLinkTo(id)) << "an unknown number links nothing";

    // A block without a terrain is never numbered.
    Block* detached = createBlock(nullptr, kZip, 0, -1);
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(static_cast<ZipLineBlock*>(detached)->lineId, 0);
    EXPECT_FALSE(static_cast<ZipLineBlock*>(detached)->isRegistered());
    // No terrain holds this block, so the test has to queue it for deletion itself.
    detached->markForDeletion(false);
}

TEST_F(ZipLineTest, SavedLinksComeBackWhicheverBlockIsLoadedSecond)
{
    uint8_t recordA[Block::kSaveRecordSize] = {};
    uint8_t recordB[Block::kSaveRecordSize] = {};
    int32_t idA = 0, idB = 0;
    {
        // The saved world lives only in this scope. It has to be gone before loading, because the
        // loaded blocks take the same line numbers again.
        Terrain saved(10, 6, 10);
        auto* a = static_cast<ZipLineBlock*>(put(saved, kZip, 1, 1, 1));
        auto* b = static_cast<ZipLineBlock*>(put(saved, kZip, 6, 1, 1));
        a->linkTo(b->lineId);
        idA = a->lineId;
        idB = b->lineId;
        a->writeSaveRecord(recordA);
        b->writeSaveRecord(recordB);
    }
    deleteQueuedBlocks();
    EXPECT_EQ(findZipLine(idA), nullptr);

    // The record's layout: little-endian int16 from byte 24, free places as -1.
    const uint8_t expectedA[10] = {uint8_t(idA), uint8_t(idA >> 8), uint8_t(idB), uint8_t(idB >> 8), 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF};
    // Bytes 24 and 25 hold the block's own number, 26 to 29 the two out places and 30 to 33 the
    // two in places. That is why b's link back to a is read from byte 30 further down.
    EXPECT_TRUE(std::equal(expectedA, expectedA + 10, recordA + 24));
    EXPECT_EQ(recordA[0], kZip);
    EXPECT_EQ(recordA[4], 1) << "cell y";
    EXPECT_EQ(recordB[30] | (recordB[31] << 8), idA);

    ZipLineBlock* a = line(kZip, 1, 1, 1);
    // Reading the record replaces the number that line() had just given the block.
    a->readSaveRecord(recordA);
    EXPECT_EQ(a->lineId, idA);
    EXPECT_EQ(places(a), (Places{-1, -1, -1, -1})) << "its partner is not loaded yet";
    ZipLineBlock* b = line(kZip, 6, 1, 1);
    b->readSaveRecord(recordB);
    // Loading the second block completes the link on both sides, including the out place that a
    // could not fill earlier.
    EXPECT_EQ(places(a), (Places{idB, -1, -1, -1}));
    EXPECT_EQ(places(b), (Places{-1, -1, idA, -1}));
    ASSERT_NE(a->lineModels[0], nullptr);

    // Numbers go on from the highest one loaded.
    uint8_t far[Block::kSaveRecordSize] = {};
    // Forty above the next number leaves a gap, so high + 1 below can only come from the record
    // that was read.
    const int32_t high = nextLineId() + 40;
    far[24] = uint8_t(high);
    far[25] = uint8_t(high >> 8);
    for (int i = 26; i < 34; ++i)
        far[i] = 0xFF;
    line(kZip, 8, 1, 8)->readSaveRecord(far);
    EXPECT_EQ(line(kZip, 8, 2, 8)->lineId, high + 1);

    // A number below 1 from a damaged file would match every free place: the
    // block keeps the number it was given, and its saved links still come back.
    uint8_t damaged[Block::kSaveRecordSize] = {};
    std::copy(recordA, recordA + Block::kSaveRecordSize, damaged);
    damaged[24] = 0;
    damaged[25] = 0;
    // This frees a and b, so the link checked at the end can come only from the damaged record.
    a->unlink(idB);
    ZipLineBlock* renumbered = line(kZip, 1, 1, 3);
    const int32_t given = renumbered->lineId;
    renumbered->readSaveRecord(damaged);
    EXPECT_EQ(renumbered->lineId, given);
    EXPECT_GE(given, 1);
    EXPECT_EQ(places(renumbered), (Places{idB, -1, -1, -1}));
}

TEST_F(ZipLineTest, OwnBlocksCarryTheLinkActions)
{
    // Set before the blocks are made, because the actions are looked up straight after
    // createBlock() and depend on the block's team being the local one.
    gameState.localTeam = 1;
    Block* own = createBlock(&terrain, kZip, 1, 0);
    Block* theirs = createBlock(&terrain, kZip, 2, 0);
    ASSERT_TRUE(own && theirs);
    ASSERT_NE(own->findAction(ZipLineBlock::kLinkAction), nullptr);
    EXPECT_EQ(own->findAction(ZipLineBlock::kLinkAction)->name, "Link");
    EXPECT_EQ(own->findAction(ZipLineBlock::kUnlinkAction)->name, "Unlink");
    EXPECT_EQ(theirs->findAction(ZipLineBlock::kLinkAction), nullptr);
    own->markForDeletion(false);
    theirs->markForDeletion(false);
}

} // namespace
