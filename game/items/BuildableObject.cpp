/*
 * Base for things that can be built: it holds their price, an optional weapon and the
 * modifications installed on them. Prices pass through getCost, which raises the base cost for
 * copies already built, so affording, paying and scaling agree. Allowed modifications say which
 * ids may be installed; each installed one is a separate instance that changes this object through
 * apply and is undone through remove.
 */
#include "game/items/BuildableObject.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/ObjectDescription.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"

namespace {

// Prices are whole amounts; a float beyond their range saturates instead of
// wrapping.
int32_t toAmount(float value)
{
    // The negated test also catches NaN, which fails every comparison and becomes 0. The limit is
    // 2 to the power of 31, which a float holds exactly, unlike INT32_MAX.
    if (!(value < 2147483648.0f))
        return value != value ? 0 : INT32_MAX;
    if (value < -2147483648.0f)
        return INT32_MIN;
    // Drops the fraction, so callers that want rounding must round first.
    return static_cast<int32_t>(value);
}

// Paid and refunded in this order.
const char* const kPriceCurrencies[] = {"minerals", "wood", "gold"};

}  // namespace

BuildableObject::BuildableObject(int32_t catalogueId)
    : cost(new GameCurrencyAmount()),
      catalogueId(catalogueId),
      modificationSlotCost(new GameCurrencyAmount()),
      craftingCost(new GameCurrencyAmount()),
      modificationTotals(new BuildableObjectModification(0))
{
    className = "BuildableObject";
    addStat("coolDownDuration", &coolDownDuration, -999999, 999999, coolDownDuration);
    addStat("reloadDuration", &reloadDuration, -999999, 999999, reloadDuration);
    addStat("groupSize", &groupSize, -999999, 999999, groupSize);
}

BuildableObject::~BuildableObject()
{
    cost->release(1);
    modificationSlotCost->release(1);
    craftingCost->release(1);
    if (weapon)
        weapon->release(1);
    delete modificationTotals;
}

void BuildableObject::finishCreation() {}

void BuildableObject::reservedHook() {}

std::string BuildableObject::getDescription(bool includeModifications)
{
    // Nothing is told about an object the player's level does not yet reach.
    if (requiredCharacterLevel > getPlayerCharacterLevel())
        return std::string();
    // Hit points, power, nourishment and mined amounts of blocks come from the
    // block classes, which tell them once blocks can be made.
    std::string text;
    if (weapon)
        text += ObjectDescription::weaponLines(*weapon);
    if (includeModifications && !installedModifications.empty()) {
        // The heading separates the modifications from the weapon text; with no text before them,
        // the lines stand alone.
        if (!text.empty())
            text += "\nModifications:\n\n";
        text += ObjectDescription::modificationLines(installedModifications);
    }
    return text;
}

// Scales the current price, including the rise for built copies, and rounds halves away from zero:
// 5 at a factor of 0.5 gives 3. The result is a new object that is not kept here.
GameCurrencyAmount* BuildableObject::createScaledCost(float factor)
{
    auto* scaled = new GameCurrencyAmount();
    for (const char* currency : kPriceCurrencies)
        scaled->add(currency, toAmount(std::round(static_cast<float>(getCost(currency)) * factor)));
    return scaled;
}

int32_t BuildableObject::getCost(const std::string& currency)
{
    int32_t price = cost->get(currency);
    if (costIncreasePerBuilt == 0)
        return price;
    const int32_t built = getBuiltCount();
    // The rise compounds and each step drops the fraction: a cost of 100 with an increase of 0.5
    // and three built gives 150, 225, then 337.
    for (int32_t i = 0; i < built; ++i) {
        const int32_t risen = toAmount(static_cast<float>(price) * (1.0f + costIncreasePerBuilt));
        // A small price can stop rising: 5 with an increase of 0.1 gives 5.5, which is cut back to
        // 5. Stopping here also keeps a large built count from costing time.
        if (risen == price)
            break;  // settled (or saturated): further copies change nothing
        price = risen;
    }
    return price;
}

bool BuildableObject::canAfford()
{
    for (const char* currency : kPriceCurrencies)
        if (!canAffordCurrency(currency, getCost(currency), playerNumber))
            return false;
    return true;
}

bool BuildableObject::pay()
{
    // All currencies are checked before any is taken, so a shortage of gold does not leave
    // minerals already spent.
    if (!canAfford())
        return false;
    // The built count is not raised here. Raising it before paying would charge the price of the
    // next copy.
    for (const char* currency : kPriceCurrencies)
        payCurrency(currency, getCost(currency), playerNumber);
    return true;
}

// The catalogue keeps the count under catalogueId, so objects with the same id share it and its
// price rise.
void BuildableObject::incrementBuiltCount()
{
    BuildableObjectCatalogue::get().incrementBuiltCount(catalogueId);
}

void BuildableObject::decrementBuiltCount()
{
    BuildableObjectCatalogue::get().decrementBuiltCount(catalogueId);
}

int32_t BuildableObject::getBuiltCount()
{
    return BuildableObjectCatalogue::get().getBuiltCount(catalogueId);
}

BuildableObjectModification* BuildableObject::addAllowedModification(int32_t modId)
{
    // Adding an id twice returns the entry already there, so the list holds no duplicates.
    if (BuildableObjectModification* allowed = findAllowedModification(modId))
        return allowed;
    allowedModifications.push_back(std::make_unique<BuildableObjectModification>(modId));
    return allowedModifications.back().get();
}

BuildableObjectModification* BuildableObject::findAllowedModification(int32_t modId)
{
    for (const auto& modification : allowedModifications)
        if (modification->modId == modId)
            return modification.get();
    return nullptr;
}

bool BuildableObject::isModificationAllowed(int32_t modId)
{
    return findAllowedModification(modId) != nullptr;
}

int32_t BuildableObject::getAllowedModificationCount()
{
    return static_cast<int32_t>(allowedModifications.size());
}

BuildableObjectModification* BuildableObject::installModification(int32_t modId)
{
    // Every installed copy takes a slot, and the same id may be installed more than once while
    // slots are free.
    if (!isModificationAllowed(modId) || countInstalledModifications(-1) >= modificationSlots)
        return nullptr;
    auto modification = std::make_unique<BuildableObjectModification>(modId);
    modification->apply(this);
    installedModifications.push_back(std::move(modification));
    // The entry lives on the heap, so the pointer stays valid as the list grows, until that entry
    // is uninstalled.
    return installedModifications.back().get();
}

void BuildableObject::uninstallModificationById(int32_t modId)
{
    if (BuildableObjectModification* installed = findInstalledModification(modId))
        uninstallModification(installed);
}

// Uses the argument just for its id and removes the latest installed copy with that id, which may
// not be the one passed in. With ids 3, 5, 3, uninstalling 3 leaves 3, 5. Pointers to the removed
// copy are invalid afterwards.
void BuildableObject::uninstallModification(BuildableObjectModification* modification)
{
    if (!modification)
        return;
    const int32_t modId = modification->modId;
    auto last = std::find_if(installedModifications.rbegin(), installedModifications.rend(),
                             [modId](const auto& installed) { return installed->modId == modId; });
    if (last == installedModifications.rend())
        return;
    (*last)->remove(this);
    // The base of a reverse iterator lies one element after it, so it is advanced once to make
    // erase hit the element found.
    installedModifications.erase(std::next(last).base());
}

BuildableObjectModification* BuildableObject::findInstalledModification(int32_t modId)
{
    for (const auto& modification : installedModifications)
        if (modification->modId == modId)
            return modification.get();
    return nullptr;
}

BuildableObjectModification* BuildableObject::getInstalledModification(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(installedModifications.size()))
        return nullptr;
    return installedModifications[static_cast<size_t>(index)].get();
}

// A negative id counts all installed modifications, which is how installModification measures the
// slots in use.
int32_t BuildableObject::countInstalledModifications(int32_t modId)
{
    if (modId < 0)
        return static_cast<int32_t>(installedModifications.size());
    return static_cast<int32_t>(std::count_if(installedModifications.begin(), installedModifications.end(),
                                              [modId](const auto& installed) { return installed->modId == modId; }));
}

bool BuildableObject::hasInstalledModifications()
{
    return !installedModifications.empty();
}

bool BuildableObject::hasInstalledModification(int32_t modId)
{
    return findInstalledModification(modId) != nullptr;
}

void BuildableObject::applyModifications()
{
    // The flag makes a repeated call harmless; otherwise each modification would change the stats
    // twice.
    if (modificationsApplied)
        return;
    modificationsApplied = true;
    for (const auto& modification : installedModifications)
        modification->apply(this);
}

// Takes the effects off but leaves the modifications installed, so applyModifications can put them
// back.
void BuildableObject::removeModifications()
{
    if (!modificationsApplied)
        return;
    modificationsApplied = false;
    for (const auto& modification : installedModifications)
        modification->remove(this);
}

bool BuildableObject::areModificationsApplied()
{
    return modificationsApplied;
}
