/*
 * Keeps a capped store of currencies that players fill and empty by turn actions, and saves its
 * amounts with the block. An action's parameters become a temporary amount, which put or get
 * checks in full before moving anything between the player and producedItem, and then releases.
 * The constructor creates producedItem, and the methods here empty or refill that object rather
 * than swap it for another. Order carries meaning: parameters follow the storable currency names,
 * and record fields follow the entries of producedItem.
 */
#include "game/blocks/StorageBlock.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/blocks/BlockSetup.h"
#include "game/multiplayer/LocalPlayer.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

constexpr float kWoodenCrateHp = 50.0f;
constexpr float kLargeCrateHp = 500.0f;

int32_t wholeAmount(float value)
{
    // Drops the fraction and lets nothing below 0 through: 12.9 gives 12, while -3 and NaN give 0.
    return std::isfinite(value) ? std::max(truncateToInt32(value), 0) : 0;
}

} // namespace

StorageBlock::StorageBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindStorage;
    // Both crate types get 250; another type would keep the member's default capacity and take the
    // wooden crate's hit points and materials below.
    if (typeId == kWoodenCrateType || typeId == kLargeCrateType)
        storageCapacity = kCrateCapacity;
    if (typeId == kLargeCrateType) {
        setHitPoints(*this, kLargeCrateHp);
        setFaceMaterials(*this, 58, 43, 42);
    } else {
        setHitPoints(*this, kWoodenCrateHp);
        setFaceMaterials(*this, 56, 56, 56);
    }
    producedItem = new GameCurrencyAmount();
    // Saving and loading walk the entries of this object, so each storable currency is set here,
    // at 0, before a record is read.
    for (const std::string& name : getCurrencyNamesInGroup(kStorableCurrencyGroup))
        producedItem->set(name, 0);
    producedItem->cap = storageCapacity;
}

void StorageBlock::init()
{
    Block::init();
    // Only blocks of the local team ask for the two actions here; doGameAction handles them
    // whatever the team.
    if (getTeam() == gameState.localTeam) {
        getAction(ActionPut, "");
        getAction(ActionGet, "");
    }
}

GameCurrencyAmount* StorageBlock::amountFromParams(const TurnActionRecord& action)
{
    auto* amount = new GameCurrencyAmount();
    const std::vector<std::string> names = getCurrencyNamesInGroup(kStorableCurrencyGroup);
    const size_t count = std::min(names.size(), kRecordAmounts);
    // Parameters {20, 5, 0, 0} ask for 20 of the first storable currency and 5 of the second. The
    // caller must release the result.
    for (size_t i = 0; i < count; ++i)
        amount->add(names[i], wholeAmount(action.params[i]));
    return amount;
}

bool StorageBlock::doGameAction(const TurnActionRecord& action)
{
    switch (action.actionType) {
    case ActionPut:
        return put(action);
    case ActionGet:
        return get(action);
    default:
        return Block::doGameAction(action);
    }
}

bool StorageBlock::put(const TurnActionRecord& action)
{
    GameCurrencyAmount* amount = amountFromParams(action);
    const bool affordable = canAffordAmount(*amount, action.playerNumber);
    // More than the room left is refused whole: the player would pay for what
    // the cap throws away.
    const bool done = affordable && fits(*amount);
    if (done) {
        // Payment comes only after both checks, so a refused put leaves the player and the crate
        // unchanged.
        takeAmount(*amount, action.playerNumber);
        if (producedItem)
            producedItem->addAll(*amount);
    } else if (!affordable && action.playerNumber == getLocalPlayerNumber()) {
        // Shown only to the player who acted, and only for lack of resources; a put refused for
        // lack of room gives no message.
        showMessage("You enough resources to put that much into this storage block.", -1, 2.0f);
    }
    amount->release(1);
    return done;
}

bool StorageBlock::fits(const GameCurrencyAmount& amount) const
{
    // A negative cap means no limit.
    if (!producedItem || producedItem->cap < 0)
        return true;
    // With a cap of 250 and 200 held, an amount totalling 50 fits and 51 does not.
    return amount.getTotal() <= producedItem->cap - producedItem->getTotal();
}

bool StorageBlock::playerCanHold(const GameCurrencyAmount& amount, int32_t player)
{
    for (const auto& [name, n] : amount.getEntries()) {
        const int32_t maximum = getCurrencyMax(name);
        // A maximum of 0 or less sets no limit. With a maximum of 1000 and 950 held, 50 passes and
        // 51 fails; subtracting from the maximum avoids the overflow that adding a huge n could
        // cause.
        if (n > 0 && maximum > 0 && n > maximum - getCurrencyAmount(name, player))
            return false;
    }
    return true;
}

bool StorageBlock::get(const TurnActionRecord& action)
{
    if (!producedItem)
        return false;
    GameCurrencyAmount* wanted = amountFromParams(action);
    // Nothing moves unless the crate holds all of it and the player can keep
    // all of it under the currencies' maxima.
    if (producedItem->covers(*wanted) && playerCanHold(*wanted, action.playerNumber)) {
        producedItem->subtractAll(*wanted);
        addAmount(*wanted, action.playerNumber);
    }
    wanted->release(1);
    // Handled even when the crate held too little.
    return true;
}

void StorageBlock::emptyContent()
{
    if (!producedItem)
        return;
    // The amounts are copied first so that subtractAll does not read from the object it is
    // changing.
    const GameCurrencyAmount held(producedItem);
    producedItem->subtractAll(held);
}

void StorageBlock::setProducedItem(GameCurrencyAmount* item)
{
    // Without this test the content would be emptied before being added to itself, and then
    // released while still in use.
    if (item == producedItem)
        return;
    emptyContent();
    if (item) {
        if (producedItem)
            producedItem->addAll(*item);
        item->release(1);
    }
}

GameCurrencyAmount* StorageBlock::takeProducedItem()
{
    if (!producedItem)
        return nullptr;
    auto* copy = new GameCurrencyAmount(producedItem);
    emptyContent();
    return copy;
}

void StorageBlock::writeSaveRecord(uint8_t* record) const
{
    Block::writeSaveRecord(record);
    if (!producedItem)
        return;
    size_t field = 0;
    for (const auto& [name, n] : producedItem->getEntries()) {
        if (field == kRecordAmounts)
            break;
        // The entries go to offsets 24, 26, 28 and 30, in the order readSaveRecord expects.
        writeRecordInt16(record, kRecordAmountsOffset + 2 * field, n);
        ++field;
    }
}

void StorageBlock::readSaveRecord(const uint8_t* record)
{
    Block::readSaveRecord(record);
    if (!producedItem)
        return;
    // A file's amounts are trusted no further than the crate could hold:
    // negative values read as 0, and the cap trims the total. Entries past
    // the fourth are not in the record and keep what they hold.
    std::vector<std::string> names;
    // Names are collected before the first set, so the entries are not changed while they are
    // being walked.
    for (const auto& [name, n] : producedItem->getEntries())
        if (names.size() < kRecordAmounts)
            names.push_back(name);
    // All the amounts go to 0 before the first add; otherwise old content would still take up room
    // under the cap.
    for (const std::string& name : names)
        producedItem->set(name, 0);
    for (size_t i = 0; i < names.size(); ++i) {
        const int32_t stored = readRecordInt16(record, kRecordAmountsOffset + 2 * i);
        // For a crate of 250, a stored -5 reads as 0 and a stored 300 as 250.
        producedItem->add(names[i], std::clamp(stored, 0, storageCapacity));
    }
}
