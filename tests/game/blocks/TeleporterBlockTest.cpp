/*
 * Checks how teleporter pads number, pair, aim, move characters and survive a save. Making a pad
 * in a terrain adds it to the global teleporters list and numbers it from teleporterIdCounter;
 * links are stored as those numbers, and teleport has to find the pad behind the number. An
 * attempt writes teleport1 to teleport4 to the sync log as it passes its stages, so the tests read
 * the log to see how far a refused one got. The order in which pads are made matters, because the
 * first pad in the list is the default partner of later ones.
 */
#include <array>
#include <cstring>

#include "TeleporterFlareTestWorld.h"
#include "SyncLogSupport.h"
#include "game/app/Controls.h"
#include "game/blocks/BlockPower.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/world/GameAction.h"

namespace {

using handbuilt::put;

// Stores each pulse as a {strength, seconds} pair. The test that uses it creates one and passes it
// nowhere, so constructing a Controls has to be enough for the pulses to reach it.
class CompassControls : public Controls {
public:
    void pulseCompass(float strength, float seconds) override
    {
        pulses.push_back({strength, seconds});
    }
    std::vector<std::array<float, 2>> pulses;
};

class TeleporterTest : public UtilityBlockTest {
protected:
    // Writes the received power directly instead of building a power source. The pad's need is
    // 1.0, so 1.0 is just enough and 0.0 leaves it unpowered. The fixed last argument of put is
    // team 1, the local player's.
    TeleporterBlock* pad(int x, int z, bool powered = true, int y = 1)
    {
        auto* p = static_cast<TeleporterBlock*>(put(terrain(), TeleporterBlock::kType, x, y, z, 1));
        p->powerObject->received = powered ? 1.0f : 0.0f;
        return p;
    }

    // Stands a character of the player on the pad's top.
    TerrainPlayerCharacter* standOn(TeleporterBlock* p, int player = kLocalPlayer)
    {
        auto* c = new TerrainPlayerCharacter(&terrain());
        c->playerNumber = player;
        c->isLocal = player == kLocalPlayer;
        c->setPosition(p->center.x, p->corner.y + p->height + 1.0f, p->center.z);
        return c;
    }

    bool target(TeleporterBlock* from, Block* to, int player = kLocalPlayer)
    {
        return from->doFaceTargetAction(record(ActionTarget, player), to->getFace(FaceTop));
    }

    // The 13 is the pad's height of 12 plus the same 1 unit of clearance standOn uses. A pad at y
    // = 1 has its corner at 50, which gives the 63 expected of an arrival.
    static Vec3 arrival(const TeleporterBlock* p) { return {p->center.x, p->corner.y + 13.0f, p->center.z}; }
};

TEST_F(TeleporterTest, TheFirstTwoPadsPairUpAndLaterOnesSendToTheFirst)
{
    TeleporterBlock* a = pad(1, 1);
    EXPECT_EQ(a->teleporterId, 1);
    EXPECT_EQ(a->linkedTeleporterId, 0) << "a lone pad sends nowhere";
    // Making the second pad changes the first one too: a goes from no link to 2 while b gets 1.
    // The third pad links itself to 1 and leaves the pair as it is.
    TeleporterBlock* b = pad(5, 1);
    TeleporterBlock* c = pad(8, 8);
    EXPECT_EQ(b->teleporterId, 2);
    EXPECT_EQ(c->teleporterId, 3);
    EXPECT_EQ(a->linkedTeleporterId, 2);
    EXPECT_EQ(b->linkedTeleporterId, 1);
    EXPECT_EQ(c->linkedTeleporterId, 1) << "one way: the first keeps its partner";
    EXPECT_EQ(a->linkedTeleporterId, 2);
    EXPECT_EQ(teleporters, (std::vector<TeleporterBlock*>{a, b, c}));

    // The pad's settings.
    EXPECT_EQ(a->getKind(), BlockKindOther);
    EXPECT_FLOAT_EQ(a->maxHp, 120.0f);
    EXPECT_EQ(a->height, 12);
    EXPECT_TRUE(a->transparent);
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(a->getFace(FaceTop)->attachLevel, 1);
    EXPECT_EQ(a->getFace(FaceBottom)->attachLevel, 255);
    EXPECT_FLOAT_EQ(a->powerObject->need, 1.0f);
    GameAction* action = a->findAction(ActionTarget);
    ASSERT_NE(action, nullptr) << "the local team aims its pads";
    EXPECT_EQ(action->name, "Target");
    EXPECT_EQ(action->target1, 0);
    auto* foreign = static_cast<TeleporterBlock*>(put(terrain(), TeleporterBlock::kType, 3, 1, 8, 2));
    EXPECT_EQ(foreign->findAction(ActionTarget), nullptr);
}

TEST_F(TeleporterTest, PadsMadeWhileTheWorldIsBuiltDoNotPairAndARemovedPadLeavesTheList)
{
    // While notBuilt is set, pads still get numbers 1 and 2 and enter the list, but pairing is
    // skipped, which leaves the links to be filled in by a loaded record.
    terrain().notBuilt = 1;
    TeleporterBlock* a = pad(1, 1);
    TeleporterBlock* b = pad(5, 1);
    EXPECT_EQ(a->linkedTeleporterId, 0);
    EXPECT_EQ(b->linkedTeleporterId, 0);
    terrain().notBuilt = 0;

    TeleporterBlock* c = pad(8, 8);
    EXPECT_EQ(c->linkedTeleporterId, 1);
    a->markForDeletion(true);
    EXPECT_FALSE(a->isInTeleporterList());
    EXPECT_EQ(teleporters, (std::vector<TeleporterBlock*>{b, c}));
    a->unregisterTeleporter();
    EXPECT_EQ(teleporters.size(), 2u) << "taken off once";
    EXPECT_EQ(c->linkedTeleporterId, 1) << "a link to a removed pad stays";
    // The list holds just b and c at this point, so the 4 comes from the counter and not from the
    // list's size.
    TeleporterBlock* d = pad(3, 3);
    EXPECT_EQ(d->teleporterId, 4) << "numbers are never given twice";
    EXPECT_EQ(d->linkedTeleporterId, b->teleporterId) << "the new first pad";
}

TEST_F(TeleporterTest, TheTargetActionLinksBackOnlyAPadWithoutALink)
{
    // Made without pairing, all three start with link 0. In a built world a and b would already
    // point at each other and the link back could not be observed.
    terrain().notBuilt = 1;
    TeleporterBlock* a = pad(1, 1);
    TeleporterBlock* b = pad(5, 1);
    TeleporterBlock* c = pad(8, 8);
    terrain().notBuilt = 0;

    EXPECT_TRUE(target(a, b));
    EXPECT_EQ(a->linkedTeleporterId, b->teleporterId);
    EXPECT_EQ(b->linkedTeleporterId, a->teleporterId) << "B had no link";
    EXPECT_TRUE(target(c, b));
    EXPECT_EQ(c->linkedTeleporterId, b->teleporterId);
    EXPECT_EQ(b->linkedTeleporterId, a->teleporterId) << "B keeps its own link";
    EXPECT_TRUE(top.alerts.empty());

    // Another block's face: refused with the message for the acting player only.
    Block* ground = terrain().getBlockAt(3, 0, 3);
    EXPECT_FALSE(target(a, ground, kOtherPlayer));
    EXPECT_TRUE(top.alerts.empty());
    EXPECT_FALSE(target(a, ground));
    EXPECT_EQ(top.alerts, (std::vector<std::string>{"You can only teleport to other teleporter blocks."}));
    EXPECT_EQ(a->linkedTeleporterId, b->teleporterId);
    EXPECT_FALSE(a->doFaceTargetAction(record(ActionTarget), nullptr));

    // Other actions are the base's.
    EXPECT_FALSE(a->doFaceTargetAction(record(ActionUntarget), b->getFace(FaceTop)));
    EXPECT_EQ(a->linkedTeleporterId, b->teleporterId);
}

TEST_F(TeleporterTest, ACharacterIsMovedOnTopOfTheLinkedPadOnce)
{
    CompassControls hud;
    TeleporterBlock* a = pad(1, 1);
    TeleporterBlock* b = pad(7, 6);
    TerrainPlayerCharacter* c = standOn(a);

    c->useTeleporter(a);
    const Vec3 at = arrival(b);
    EXPECT_FLOAT_EQ(c->x, at.x);
    EXPECT_FLOAT_EQ(c->y, 63.0f);
    EXPECT_FLOAT_EQ(c->z, at.z);
    // This holds the pad's objectId, not its teleporterId; the two numberings are separate.
    EXPECT_EQ(c->lastTeleporterId, b->objectId);
    ASSERT_EQ(hud.pulses.size(), 1u);
    EXPECT_FLOAT_EQ(hud.pulses[0][0], 3.0f);
    EXPECT_FLOAT_EQ(hud.pulses[0][1], 1.0f);
    for (const char* line : {"teleport1", "teleport3", "teleport4", "teleported to"})
        EXPECT_TRUE(syncLogHas(line)) << line;
    EXPECT_TRUE(syncLogHas("teleport2 (target " + std::to_string(b->objectId) + ")"));

    // Arriving on B does not send it straight back; stepping off and on again does.
    c->useTeleporter(b);
    EXPECT_FLOAT_EQ(c->x, at.x);
    // Using a ground block, which is no pad, stands for stepping off: after it the next use of b
    // sends the character again.
    c->useTeleporter(terrain().getBlockAt(4, 0, 4));
    c->useTeleporter(b);
    EXPECT_FLOAT_EQ(c->x, a->center.x);
    EXPECT_FLOAT_EQ(c->z, a->center.z);

    // Another player's character moves without the local compass.
    TerrainPlayerCharacter* other = standOn(a, kOtherPlayer);
    EXPECT_TRUE(a->teleport(other));
    EXPECT_FLOAT_EQ(other->x, at.x);
    EXPECT_EQ(hud.pulses.size(), 2u);
}

TEST_F(TeleporterTest, CoveredUnpoweredOrUnlinkedPadsDoNothing)
{
    struct Case {
        const char* what;
        bool fromPowered, toPowered;
        bool coverFrom, coverTo;
        int link; // 0: the partner's number
        bool reachesFirstLine;
        const char* lastLine;
    };
    // Checks on the departure pad come before teleport1 is logged, so an unpowered or covered one
    // leaves no line. Number 99 belongs to no pad and the attempt ends after teleport1; an
    // unpowered or covered arrival pad is found first and ends it after teleport2.
    const Case cases[] = {
        {"the departure pad unpowered", false, true, false, false, 0, false, nullptr},
        {"the arrival pad unpowered", true, false, false, false, 0, true, "teleport2"},
        {"a block on the departure pad", true, true, true, false, 0, false, nullptr},
        {"a block on the arrival pad", true, true, false, true, 0, true, "teleport2"},
        {"a link to no pad", true, true, false, false, 99, true, "teleport1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Emptying the list and the counter makes each row's pads 1 and 2 again, so they pair up
        // and a link column of 0 can leave them as they are.
        teleporters.clear();
        teleporterIdCounter = 0;
        TeleporterBlock* a = pad(1, 1, k.fromPowered);
        TeleporterBlock* b = pad(7, 6, k.toPowered);
        if (k.link)
            a->linkedTeleporterId = k.link;
        if (k.coverFrom)
            put(terrain(), handbuilt::kBuilding, 1, 2, 1);
        if (k.coverTo)
            put(terrain(), handbuilt::kBuilding, 7, 2, 6);
        TerrainPlayerCharacter* c = standOn(a);
        const Vec3 start{c->x, c->y, c->z};
        clearSyncLog();

        EXPECT_FALSE(a->teleport(c));
        EXPECT_FLOAT_EQ(c->x, start.x);
        EXPECT_FLOAT_EQ(c->y, start.y);
        EXPECT_EQ(syncLogHas("teleport1"), k.reachesFirstLine);
        if (k.lastLine) {
            EXPECT_TRUE(syncLogHas(k.lastLine));
        }
        EXPECT_FALSE(syncLogHas("teleport3"));
        EXPECT_TRUE(top.messages.empty()) << "nothing is said";

        // Clear the world again for the next case.
        for (Block* blk : {terrain().getBlockAt(1, 2, 1), terrain().getBlockAt(7, 2, 6), static_cast<Block*>(a),
                           static_cast<Block*>(b)})
            if (blk)
                terrain().removeBlock(blk);
        deleteQueuedBlocks();
    }
}

TEST_F(TeleporterTest, NoRoomAtTheTargetKeepsTheCharacterAndTellsOnlyItsPlayer)
{
    // A wide character at a pad beside a wall, and at a pad on the world's edge.
    TeleporterBlock* a = pad(4, 4);
    TeleporterBlock* b = pad(7, 6);
    put(terrain(), handbuilt::kBuilding, 8, 1, 7); // where a wide body's corner reaches
    TeleporterBlock* edge = pad(0, 8);
    const std::string noRoom = "There's not enough room to teleport to the other location!";

    for (int player : {kOtherPlayer, kLocalPlayer}) {
        for (TeleporterBlock* to : {b, edge}) {
            SCOPED_TRACE(testing::Message() << "player " << player << " to pad " << to->teleporterId);
            top.messages.clear();
            clearSyncLog();
            // Overrides the automatic link to b, so the same departure pad can be tried against
            // both cramped targets.
            a->linkedTeleporterId = to->teleporterId;
            TerrainPlayerCharacter* c = standOn(a, player);
            c->boundingRadius = 30.0f;
            const float startX = c->x;
            EXPECT_FALSE(a->teleport(c));
            EXPECT_FLOAT_EQ(c->x, startX);
            // The room check sits between teleport3 and teleport4: power, cover and link were all
            // accepted by then.
            EXPECT_TRUE(syncLogHas("teleport3"));
            EXPECT_FALSE(syncLogHas("teleport4"));
            if (player == kLocalPlayer) {
                EXPECT_EQ(top.messages, (std::vector<std::string>{noRoom}));
                ASSERT_EQ(top.durations.size(), 1u);
                EXPECT_FLOAT_EQ(top.durations.back(), 2.0f);
                // The loop's reset clears messages but not durations, so they are emptied here for
                // the next local attempt to find exactly one.
                top.durations.clear();
            } else {
                EXPECT_TRUE(top.messages.empty());
            }
        }
    }
    // A character of the usual width fits beside the wall.
    a->linkedTeleporterId = b->teleporterId;
    TerrainPlayerCharacter* slim = standOn(a);
    EXPECT_TRUE(a->teleport(slim));
}

TEST_F(TeleporterTest, NumbersAndLinksSurviveTheRecordAndLaterPadsNumberAbove)
{
    // Pads 5 and 9 of a saved game, linked to each other, and pad 7 sending to 5.
    struct Saved {
        int id, link;
    };
    const Saved saved[] = {{5, 9}, {9, 5}, {7, -1}};
    std::vector<std::array<uint8_t, Block::kSaveRecordSize>> records;
    {
        TeleporterBlock* p = pad(2, 2);
        for (const Saved& s : saved) {
            p->teleporterId = s.id;
            p->linkedTeleporterId = s.link;
            std::array<uint8_t, Block::kSaveRecordSize> r{};
            p->writeSaveRecord(r.data());
            records.push_back(r);
        }
        // The number sits at bytes 24 and 25 and the link at 26 and 27, low byte first, so a link
        // of 9 is 09 00 and -1 is FF FF.
        EXPECT_EQ(records[0][24], 5);
        EXPECT_EQ(records[0][25], 0);
        EXPECT_EQ(records[0][26], 9);
        EXPECT_EQ(records[2][26], 0xFF) << "signed 16-bit, little-endian";
        EXPECT_EQ(records[2][27], 0xFF);
        terrain().removeBlock(p);
        deleteQueuedBlocks();
    }

    // A fresh game loads them into a world that is being built.
    teleporters.clear();
    teleporterIdCounter = 0;
    terrain().notBuilt = 1;
    std::vector<TeleporterBlock*> loaded;
    for (size_t i = 0; i < records.size(); ++i) {
        TeleporterBlock* p = pad(2 + 3 * static_cast<int>(i), 5);
        // Each pad takes a fresh number when made and then swaps it for the recorded one. A higher
        // recorded number lifts the counter, so after the 9 the third pad starts as 10; its
        // recorded 7 is lower and leaves the counter alone.
        p->readSaveRecord(records[i].data());
        loaded.push_back(p);
    }
    terrain().notBuilt = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(loaded[i]->teleporterId, saved[i].id);
        EXPECT_EQ(loaded[i]->linkedTeleporterId, saved[i].link);
    }
    // The third pad took 10 when it was made, before its record said 7.
    EXPECT_EQ(teleporterIdCounter, 10);

    TeleporterBlock* later = pad(8, 8);
    EXPECT_EQ(later->teleporterId, 11);
    EXPECT_EQ(later->linkedTeleporterId, 5) << "the first pad of the list";

    // The loaded pair still works.
    TerrainPlayerCharacter* c = standOn(loaded[0]);
    // Works across the load because the link is the number 9, which loaded[1] took back from its
    // record.
    EXPECT_TRUE(loaded[0]->teleport(c));
    EXPECT_FLOAT_EQ(c->x, loaded[1]->center.x);
}

TEST_F(TeleporterTest, TheFactoryMakesPadsWithoutATerrainUnnumbered)
{
    // Without a terrain the pad stays out of the list and uses up no number, so a block made this
    // way cannot shift the numbering of placed pads.
    Block* loose = createBlock(nullptr, TeleporterBlock::kType, 1, 0);
    ASSERT_NE(loose, nullptr);
    auto* p = static_cast<TeleporterBlock*>(loose);
    EXPECT_EQ(p->teleporterId, 0);
    EXPECT_FALSE(p->isInTeleporterList());
    EXPECT_TRUE(teleporters.empty());
    EXPECT_EQ(teleporterIdCounter, 0);
    p->markForDeletion(false);
}

} // namespace
