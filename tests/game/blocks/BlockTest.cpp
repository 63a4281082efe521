/*
 * Exercises blocks from creation to destruction: damage and healing, player actions, faces,
 * neighbours, regeneration and membership in structures. Many tests use detached blocks, made with
 * a null terrain, so that one rule can be measured without a grid around it; those that need
 * neighbours, object ids or shared hit points build a small Terrain first. The game state,
 * currencies, wallets and the buildable catalogue are shared between tests, so a test sets what it
 * relies on before making blocks and clears the currencies it registered.
 */
#include <memory>

#include "WorldTestSupport.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockStructure.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameAction.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"

namespace {

class BlockTest : public WorldTest {
protected:
    // A detached block of a destructible type with the given hit points.
    static Block* detached(int32_t typeId, float hp)
    {
        Block* block = createBlock(nullptr, typeId, 0, -1);
        // Both values are set because healing stops at maxHp: a block left at 95 of 100 and healed
        // by 50 ends at 100.
        block->hp = hp;
        block->maxHp = hp;
        return block;
    }

    // Type and player are narrowed to one byte and so must lie in 0 to 255. The parameters stay
    // floats, which lets the paint test pass fractions and values far outside the byte range.
    static TurnActionRecord record(int32_t type, int32_t player, float p1 = 0, float p2 = 0, float p3 = 0)
    {
        TurnActionRecord r;
        r.actionType = static_cast<uint8_t>(type);
        r.playerNumber = static_cast<uint8_t>(player);
        r.params[0] = p1;
        r.params[1] = p2;
        r.params[2] = p3;
        return r;
    }
};

TEST_F(BlockTest, DamageSplitsPiercingFromArmouredShare)
{
    struct Case {
        float armor, bonus, amount, piercing;
        bool changed;
        float hpAfter;
    };
    // The pierced share is taken whole; the rest is scaled by the armour factor and shifted by the
    // bonus, and counts for nothing if that falls below zero. With amount 10, piercing 1 and bonus
    // -20 the loss is therefore still 10. The rows with a bonus all have armour 1, so they say
    // nothing about which of the two is applied first.
    const Case cases[] = {
        {1.0f, 0.0f, 10.0f, 0.0f, true, 90.0f},
        {0.05f, 0.0f, 10.0f, 0.0f, true, 99.0f}, // armour counts as at least 0.1
        {0.5f, 0.0f, 10.0f, 0.5f, true, 92.5f},  // 5 pierced, 5 x 0.5 more
        {1.0f, 0.0f, 0.0f, 0.0f, false, 100.0f}, // nothing to take
        {1.0f, -20.0f, 10.0f, 0.0f, false, 100.0f},
        {1.0f, -20.0f, 10.0f, 1.0f, true, 90.0f}, // the pierced share ignores the bonus
        {1.0f, 5.0f, 10.0f, 0.0f, true, 85.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.armor << " " << c.bonus << " " << c.amount << " " << c.piercing);
        // A fresh block for each row, since hit points lost in one row would shift the expected
        // value of the next.
        Block* block = detached(24, 100.0f);
        block->armorFactor = c.armor;
        block->damageBonus = c.bonus;
        EXPECT_EQ(block->takeDamage(0, c.amount, c.piercing), c.changed);
        EXPECT_FLOAT_EQ(block->hp, c.hpAfter);
        EXPECT_FALSE(block->dead);
        block->markForDeletion(false);
    }
}

TEST_F(BlockTest, BlocksThatTakeNoDamage)
{
    Block* bottomRow = detached(24, 100.0f);
    // Row 0 is the floor of the world and cannot be damaged. The other detached blocks here do
    // take damage without setting cellY, so they do not start in row 0.
    bottomRow->cellY = 0;
    Block* placeholder = detached(24, 100.0f);
    placeholder->placeholder = true;
    Block* invulnerable = detached(24, 100.0f);
    invulnerable->invulnerable = true;
    for (Block* block : {bottomRow, placeholder, invulnerable}) {
        // Half of the hit is piercing, so the refusal has to come before the split into shares;
        // otherwise the pierced 25 would get through.
        EXPECT_FALSE(block->takeDamage(0, 50.0f, 0.5f));
        EXPECT_FALSE(block->takeDamageAt(0, 50.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(block->hp, 100.0f);
        block->markForDeletion(false);
    }
}

TEST_F(BlockTest, AKillingHitDestroysOnce)
{
    Block* block = detached(24, 100.0f);
    // The hit is larger than the hit points left: 100 - 150 is held at 0, and the call still
    // reports a change.
    EXPECT_TRUE(block->takeDamage(0, 150.0f, 0.0f));
    EXPECT_TRUE(block->dead);
    EXPECT_FLOAT_EQ(block->hp, 0.0f);
    // Dead blocks take nothing more and cannot be healed.
    EXPECT_FALSE(block->takeDamage(0, 10.0f, 1.0f));
    block->heal(50.0f);
    EXPECT_FLOAT_EQ(block->hp, 0.0f);
    block->markForDeletion(false);

    Block* living = detached(24, 100.0f);
    living->hp = 95.0f;
    living->heal(50.0f);
    EXPECT_FLOAT_EQ(living->hp, 100.0f);
    living->markForDeletion(false);
}

TEST_F(BlockTest, ArmourOnTheHitFaceScalesTheHit)
{
    Block* block = detached(24, 100.0f);
    // Asserted rather than expected, because the armoured figures below mean nothing without the
    // add-on.
    ASSERT_NE(block->faces[FacePlusX]->attachAddOn(150, 0, 255), nullptr);
    // The x offset is the smallest: the +x face, (10 - 1) x 0.5.
    EXPECT_TRUE(block->takeDamageAt(0, 10.0f, 30.0f, 45.0f, 45.0f));
    // Offsets from the centre (25, 25, 25) are 5, 20 and 20, so x decides. 9 x 0.5 = 4.5 is lost.
    EXPECT_FLOAT_EQ(block->hp, 95.5f);
    // A hit on the top face is not armoured.
    EXPECT_TRUE(block->takeDamageAt(0, 10.0f, 40.0f, 30.0f, 45.0f));
    // Offsets are 15, 5 and 20, so y decides and the point lies above the centre: the full 10 is
    // lost although the +x face still carries its armour.
    EXPECT_FLOAT_EQ(block->hp, 85.5f);
    // No point (x below 0): no face, no armour.
    EXPECT_TRUE(block->takeDamageAt(0, 10.0f, -1.0f, 25.0f, 25.0f));
    EXPECT_FLOAT_EQ(block->hp, 75.5f);
    block->markForDeletion(false);
}

TEST_F(BlockTest, NearestFaceLiesOnTheAxisOfTheSmallestOffset)
{
    Block* block = detached(24, 100.0f); // centre (25, 25, 25)
    struct Case {
        float x, y, z;
        int32_t face;
    };
    // The x or z axis is chosen only when its offset is strictly the smallest; every other case
    // falls to y, even where y is the largest offset. On the chosen axis a coordinate equal to the
    // centre counts as the plus side.
    const Case cases[] = {
        {30, 40, 45, FacePlusX},  {20, 40, 45, FaceMinusX}, {40, 30, 45, FaceTop},
        {40, 20, 45, FaceBottom}, {45, 40, 28, FacePlusZ},  {45, 40, 22, FaceMinusZ},
        {30, 100, 30, FaceTop},   // straight above, equal x and z offsets: the tie rule
        {50, 25, 25, FaceTop},    // on the +x side, but y and z tie at 0
        {25, 25, 25, FaceTop},    // the centre itself
        {25, 0, 40, FacePlusX},   // x offset 0 is strictly smallest; "at least the centre" is +x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(block->getFaceNearestPoint(c.x, c.y, c.z), block->getFace(c.face));
    }
    // Indices outside 0 to 5 give null instead of reading past the six faces.
    EXPECT_EQ(block->getFace(-1), nullptr);
    EXPECT_EQ(block->getFace(6), nullptr);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(block->getFace(i)->direction, i);
    block->markForDeletion(false);
}

TEST_F(BlockTest, ActionSlots)
{
    Block* block = detached(24, 100.0f);
    // Asking for an action creates it if the block does not hold that type, with a default name
    // when the given one is empty. Asking again returns the held object and leaves its name alone,
    // as the "Other" request shows.
    GameAction* repair = block->getAction(ActionRepair, "");
    ASSERT_NE(repair, nullptr);
    EXPECT_EQ(repair->name, "Repair");
    EXPECT_EQ(repair->owner, block);
    EXPECT_EQ(repair->ownerKind, ActionObjectBlock);
    EXPECT_EQ(repair->ownerId, block->objectId);
    EXPECT_EQ(block->getAction(ActionRepair, "Other"), repair);
    EXPECT_EQ(block->getAction(ActionPaint, "Brush")->name, "Brush");
    block->getAction(ActionGet, "");
    // Type 40 has no default name of its own and gets the general one. It also fills the last of
    // the four slots.
    GameAction* fourth = block->getAction(40, "");
    EXPECT_EQ(fourth->name, "Game Action");
    EXPECT_TRUE(block->ownsAction(fourth));
    // Four held: null even for a held type.
    EXPECT_EQ(block->getAction(ActionRepair, ""), nullptr);
    EXPECT_EQ(block->getAction(ActionReload, ""), nullptr);
    // findAction only looks, so it still finds the repair action while getAction refuses because
    // the slots are full.
    EXPECT_EQ(block->findAction(ActionRepair), repair);
    EXPECT_TRUE(block->hasActionOfType(repair));
    // Removing one action frees its slot, which is why the reload action refused above can now be
    // created.
    block->removeAction(ActionRepair);
    EXPECT_EQ(block->findAction(ActionRepair), nullptr);
    EXPECT_NE(block->getAction(ActionReload, ""), nullptr);
    block->markForDeletion(false);
}

TEST_F(BlockTest, InitFollowsTeamAndTerrainRules)
{
    // A natural block of team 0 cannot be destroyed when terrain is not destructible.
    gameState.destructibleTerrain = false;
    Block* natural = createBlock(nullptr, 11, 0, -1);
    EXPECT_TRUE(natural->invulnerable);
    Block* local = createBlock(nullptr, 24, 1, 0);
    // Team 1 is not covered by the terrain rule: its block can be destroyed either way, but gets
    // no repair action while the setting is off.
    EXPECT_FALSE(local->invulnerable);
    EXPECT_EQ(local->findAction(ActionRepair), nullptr);
    // The setting is changed before further blocks are made, because these checks are about what
    // creation gives a block. Now the block of team 1 can be repaired, the one of team 2 cannot,
    // and natural ground is no longer invulnerable.
    gameState.destructibleTerrain = true;
    Block* repairable = createBlock(nullptr, 24, 1, 0);
    EXPECT_NE(repairable->findAction(ActionRepair), nullptr);
    Block* foreign = createBlock(nullptr, 24, 2, 1);
    EXPECT_EQ(foreign->findAction(ActionRepair), nullptr);
    Block* ground = createBlock(nullptr, 11, 0, -1);
    EXPECT_FALSE(ground->invulnerable);
    for (Block* b : {natural, local, repairable, foreign, ground})
        b->markForDeletion(false);
}

TEST_F(BlockTest, PaintActionBoundsItsColourToBytes)
{
    Block* block = detached(52, 100.0f);
    // Fractions are cut off, not rounded (10.9 gives 10), and 300 is held at 255.
    EXPECT_TRUE(block->doGameAction(record(ActionPaint, 1, 10.9f, 20.0f, 300.0f)));
    EXPECT_EQ(block->paintColor[0], 10);
    EXPECT_EQ(block->paintColor[1], 20);
    EXPECT_EQ(block->paintColor[2], 255);
    for (const BlockFace* face : block->faces) {
        EXPECT_EQ(face->colorR, 10);
        EXPECT_EQ(face->colorB, 255);
    }
    // 1e30 fits no integer type, so the value has to be bounded while it is still a float;
    // converting it first would be undefined behaviour.
    EXPECT_TRUE(block->doGameAction(record(ActionRepaint, 1, -5.0f, 1e30f, 0.0f)));
    EXPECT_EQ(block->paintColor[0], 0);
    EXPECT_EQ(block->paintColor[1], 255);
    // The return value tells whether the block handles the action type, not whether anything
    // changed: rotating is refused, while the upgrade below is accepted and does nothing.
    EXPECT_FALSE(block->doGameAction(record(ActionRotate, 1)));
    // Upgrading anything but the barracks is handled without effect.
    EXPECT_TRUE(block->doGameAction(record(ActionUpgrade, 1)));
    EXPECT_EQ(block->paintColor[0], 0);
    EXPECT_FALSE(block->doGameAction(record(ActionPut, 1)));
    block->markForDeletion(false);
}

TEST_F(BlockTest, ProducedItemsGoToTheActingPlayer)
{
    registerCurrency("gold", "Gold", "", "", 0, 100000);
    GameCurrencyAmount start;
    setWallet(3, &start);
    Block* block = detached(24, 100.0f);
    auto* first = new GameCurrencyAmount();
    first->add("gold", 5);
    block->setProducedItem(first);
    auto* second = new GameCurrencyAmount();
    second->add("gold", 7);
    block->setProducedItem(second); // the first is given up
    EXPECT_TRUE(first->isReleased());
    EXPECT_TRUE(block->doGameAction(record(ActionGet, 3)));
    // 7 and not 12: a new produced item replaces the held one, the two are not added up.
    EXPECT_EQ(getCurrencyAmount("gold", 3), 7);
    EXPECT_EQ(block->producedItem, nullptr);
    // Nothing held: still handled, nothing added.
    EXPECT_TRUE(block->doGameAction(record(ActionGet, 3)));
    EXPECT_EQ(getCurrencyAmount("gold", 3), 7);
    block->markForDeletion(false);
    // The currency registry outlives the test, so it is emptied for the tests that follow.
    clearCurrencies();
}

TEST_F(BlockTest, RepairTakesAtMostTenPaidByTheActingPlayer)
{
    // Currencies come first, then the templates, then the objects made from them, so that the
    // price read below is expressed in registered currencies.
    registerCurrency("gold", "Gold", "", "", 0, 100000);
    registerCurrency("wood", "Wood", "", "", 0, 100000);
    registerCurrency("minerals", "Minerals", "", "", 0, 100000);
    rebuildBuildableObjectTemplates();
    createBuildableObjects(0);
    BuildableObject* wood = getBuildableObject(24, 0);
    ASSERT_NE(wood, nullptr);
    GameCurrencyAmount* price = wood->createScaledCost(1.0f);
    // A full repair costs half the price, and 10 of 100 hit points is a tenth of that. The scaling
    // is done in two steps because rounding twice can differ from scaling once by 0.05.
    GameCurrencyAmount expected(price);
    expected.scale(0.5f);
    expected.scale(0.1f);
    GameCurrencyAmount rich;
    for (const auto& [name, n] : price->getEntries())
        rich.add(name, n * 10);
    price->release(1);
    setWallet(2, &rich);
    GameCurrencyAmount poor;
    setWallet(4, &poor);

    // The block belongs to team 1 while players 4 and 2 act on it, so the bill can be seen to
    // follow the acting player. 25 hit points are missing, more than the 10 one repair restores.
    Block* block = createBlock(nullptr, 24, 1, 0);
    block->hp = 75.0f;
    block->maxHp = 100.0f;
    // A player who cannot pay changes nothing, but the action is handled.
    EXPECT_TRUE(block->doGameAction(record(ActionRepair, 4)));
    EXPECT_FLOAT_EQ(block->hp, 75.0f);
    EXPECT_TRUE(block->doGameAction(record(ActionRepair, 2)));
    EXPECT_FLOAT_EQ(block->hp, 85.0f);
    // Guards against an empty success: if the expected cost came out as zero everywhere, the
    // comparisons would pass without any payment.
    bool paidSomething = false;
    for (const auto& [name, n] : rich.getEntries()) {
        EXPECT_EQ(getCurrencyAmount(name, 2), n - expected.get(name)) << name;
        paidSomething = paidSomething || expected.get(name) > 0;
    }
    EXPECT_TRUE(paidSomething);
    block->hp = 100.0f;
    // At full hit points there is nothing to repair and the action is reported as not handled.
    EXPECT_FALSE(block->doGameAction(record(ActionRepair, 2)));
    block->markForDeletion(false);
    BuildableObjectCatalogue::get().destroyAll();
    clearCurrencies();
}

TEST_F(BlockTest, NeighboursComeFromTheTerrainGrid)
{
    // Cell (1, 1, 1) of a 4 x 4 x 4 grid has all six neighbours inside the world, at coordinates 0
    // to 2.
    Terrain terrain(4, 4, 4);
    Block* middle = createBlock(&terrain, 24, 1, 0);
    // moveToCell sets the block's own cell and position, and setCellBlock below enters it in the
    // grid. Cells are 50 units wide, so row 1 has its centre at 50 + 25 = 75.
    middle->moveToCell(1, 1, 1);
    EXPECT_EQ(middle->cellX, 1);
    EXPECT_EQ(middle->cellY, 1);
    EXPECT_EQ(middle->cellZ, 1);
    EXPECT_FLOAT_EQ(middle->center.y, 75.0f);
    terrain.setCellBlock(middle, 1, 1, 1);
    struct Around {
        int32_t dx, dy, dz;
        Block* (Block::*query)() const;
    };
    // The block above must stay first: the falling checks below read made[0] as the block above
    // and expect null from index 1 on.
    const Around around[] = {{0, 1, 0, &Block::getBlockAbove},  {0, -1, 0, &Block::getBlockBelow},
                             {1, 0, 0, &Block::getBlockPlusX},  {-1, 0, 0, &Block::getBlockMinusX},
                             {0, 0, 1, &Block::getBlockPlusZ},  {0, 0, -1, &Block::getBlockMinusZ}};
    std::vector<Block*> made;
    for (const Around& a : around) {
        Block* other = createBlock(&terrain, 24, 1, 0);
        terrain.setCellBlock(other, 1 + a.dx, 1 + a.dy, 1 + a.dz);
        made.push_back(other);
        EXPECT_EQ((middle->*a.query)(), other);
    }
    // While falling only the block above is known.
    middle->falling = true;
    EXPECT_EQ(middle->getBlockAbove(), made[0]);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ((middle->*around[i].query)(), nullptr);
    // A falling block does not move by cell.
    middle->moveToCell(3, 3, 3);
    EXPECT_EQ(middle->cellX, 1);
    middle->falling = false;
    middle->placeholder = true;
    EXPECT_EQ(middle->getBlockAbove(), nullptr);
    middle->placeholder = false;
    // Detached blocks have no neighbours.
    Block* alone = createBlock(nullptr, 24, 1, 0);
    // The cell above (1, 0, 1) is occupied in the terrain by the middle block. The null answer
    // shows that the search goes through the block's own terrain pointer, which is null here.
    alone->moveToCell(1, 0, 1);
    EXPECT_EQ(alone->getBlockAbove(), nullptr);
    alone->markForDeletion(false);
}

TEST_F(BlockTest, RegenerationHealsOncePerWholeSecond)
{
    ActiveBlock block(nullptr, 70);
    EXPECT_TRUE(block.active);
    block.hp = 5.0f;
    block.maxHp = 10.0f;
    block.regenPerSecond = 1;
    int32_t heals = 0;
    float last = block.hp;
    // At 30 turns a second the heals fall on turns 30, 60 and 90; the last 5 turns do not make a
    // whole second. Three heals of 1 take 5 to 8, below the maximum of 10, so the cap does not
    // hide a surplus heal.
    for (int32_t turn = 1; turn <= 95; ++turn) {
        block.updateTurn();
        if (block.hp != last) {
            ++heals;
            last = block.hp;
        }
        if (turn == 29) {
            EXPECT_FLOAT_EQ(block.hp, 5.0f);
        }
    }
    EXPECT_EQ(heals, 3);
    EXPECT_FLOAT_EQ(block.hp, 8.0f);
    EXPECT_NEAR(block.turnTime, 95.0f / 30.0f, 1e-4f);
}

TEST_F(BlockTest, StateCodeReportsAChange)
{
    Block* block = detached(24, 100.0f);
    EXPECT_EQ(block->stateCode, 'P');
    EXPECT_FALSE(block->setStateCode('P'));
    EXPECT_TRUE(block->setStateCode('R'));
    EXPECT_EQ(block->stateCode, 'R');
    block->markForDeletion(false);
}

TEST_F(BlockTest, ObjectIdsOnlyWithATerrain)
{
    gameState.objectIdCounter = 500;
    Terrain terrain(2, 2, 2);
    Block* placed = createBlock(&terrain, 24, 1, 0);
    Block* detachedBlock = createBlock(nullptr, 24, 1, 0);
    EXPECT_EQ(placed->objectId, 500);
    EXPECT_EQ(detachedBlock->objectId, -1);
    // 501 and not 502, since the detached block drew no number from the counter.
    EXPECT_EQ(nextObjectId(), 501);
    placed->markForDeletion(false);
    detachedBlock->markForDeletion(false);
}

TEST_F(BlockTest, MarkingDetachesAddOnsAndUncountsThem)
{
    // Built counts live in the shared catalogue, so they are cleared to make the expected 1 and 0
    // exact.
    resetBuiltCounts();
    Block* block = detached(24, 100.0f);
    ASSERT_NE(block->faces[FaceMinusZ]->attachAddOn(153, 1, 0), nullptr);
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(153), 1);
    EXPECT_TRUE(block->hasFaceAddOns());
    block->markForDeletion(true);
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(153), 0);
    EXPECT_FALSE(block->anyFaceHasAddOn());
}

TEST_F(BlockTest, PooledStructuresTakeTheirMembersHits)
{
    Terrain terrain(6, 6, 6);
    Block* a = terrain.addBlockAt(createBlock(&terrain, 24, 1, 0), 1, 1, 1);
    Block* b = terrain.addBlockAt(createBlock(&terrain, 24, 1, 0), 2, 1, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    BlockStructure* structure = createStructure(&terrain, 0);
    structure->addBlock(a);
    structure->addBlock(b);
    ASSERT_TRUE(structure->sharesHitPoints);
    // Read after both blocks have joined, because the checks below measure changes from the full
    // pool.
    const float pooled = structure->hp;
    // The block's armour scales the hit once; the structure takes it unpierced.
    a->armorFactor = 0.5f;
    // 10 x 0.5 = 5 although the hit is fully piercing: inside a pooled structure piercing does not
    // bypass the block's armour as it does for a single block. The block's own hit points stay
    // untouched.
    EXPECT_TRUE(a->takeDamage(0, 10.0f, 1.0f));
    EXPECT_FLOAT_EQ(structure->hp, pooled - 5.0f);
    EXPECT_FLOAT_EQ(a->hp, 100.0f);
    // The bonus comes after the armour: 10 x 0.5 - 5 = 0, so nothing is taken. Applied before it,
    // (10 - 5) x 0.5 would have left 2.5.
    a->damageBonus = -5.0f;
    EXPECT_FALSE(a->takeDamage(0, 10.0f, 0.0f));
    // Healing one member feeds the pool: 5 lost and 3 regained leaves it 2 short.
    b->heal(3.0f);
    EXPECT_FLOAT_EQ(structure->hp, pooled - 2.0f);
    // Destroying one member kills the structure once, which ends every member.
    b->destroy();
    EXPECT_TRUE(a->dead);
    EXPECT_TRUE(b->dead);
    EXPECT_EQ(terrain.getBlockAt(1, 1, 1), nullptr);
    EXPECT_EQ(terrain.getBlockAt(2, 1, 1), nullptr);
    EXPECT_EQ(a->structure, nullptr);
}

TEST_F(BlockTest, PlaceholdersNeverJoinStructures)
{
    Terrain terrain(4, 4, 4);
    Block* placeholder = terrain.getPlaceholderBlock(11);
    BlockStructure* structure = createStructure(&terrain, 0);
    placeholder->setStructure(structure);
    EXPECT_EQ(placeholder->structure, nullptr);
    Block* member = createBlock(&terrain, 24, 1, 0);
    member->setStructure(structure);
    EXPECT_EQ(member->structure, structure);
    // A block already in a structure stays there.
    BlockStructure* other = createStructure(&terrain, 0);
    member->setStructure(other);
    EXPECT_EQ(member->structure, structure);
    // Null is the way out of a structure; only after that could the block join another.
    member->setStructure(nullptr);
    EXPECT_EQ(member->structure, nullptr);
    // No block ever joined this structure, so the test gives it up itself.
    other->release(1);
    member->markForDeletion(false);
}

} // namespace
