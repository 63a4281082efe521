/*
 * Turns the buildable object catalogue into tab-separated text, a header line and then a line per
 * object. table walks the ids and hands each object it finds to row, which formats the fields
 * through the helpers and joins them. kColumns and row must keep the same 13 fields in the same
 * order, since nothing else ties a value to its heading.
 */
#include "game/tools/CatalogueListing.h"

#include <charconv>
#include <vector>

#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

const std::vector<std::string> kColumns = {"id", "name", "category", "buildGroup", "price", "modSlots", "range",
                                           "minDamage", "maxDamage", "coolDownDuration", "aoe", "attackKind",
                                           "damageType"};

// Fields may be empty (a nameless entry), so the tabs go between them.
std::string joined(const std::vector<std::string>& fields)
{
    std::string line;
    // The fields 7, empty and 2 become "7", two tabs and "2", so later columns keep their place.
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i == 0 ? "" : "\t") + fields[i];
    return line + "\n";
}

std::string price(const GameCurrencyAmount& cost)
{
    std::string text;
    // Entries a of 100 and b of 5 give "a=100,b=5". A cost without entries is "free", while an
    // entry of 0 still prints as "a=0".
    for (const auto& [currency, amount] : cost.getEntries()) {
        if (!text.empty())
            text += ',';
        text += currency + "=" + std::to_string(amount);
    }
    return text.empty() ? "free" : text;
}

}  // namespace

std::string CatalogueListing::header()
{
    return joined(kColumns);
}

std::string CatalogueListing::number(float value)
{
    // Fixed notation: 100000 rather than 1e+05.
    char text[64];
    // Writes the shortest digits that read back as the same float, so 0.1f gives "0.1". No
    // terminating zero is written; the end comes from result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

std::string CatalogueListing::row(BuildableObject& object)
{
    const std::string slots = std::to_string(object.modificationSlots) + "/" +
                              std::to_string(object.defaultModificationSlots) + "/" +
                              std::to_string(object.maxModificationSlots);
    const GameWeapon* w = object.weapon;
    // Without a weapon the seven weapon columns each hold "-", so the row still has 13 fields.
    auto weaponField = [w](auto read) { return w ? read(*w) : std::string("-"); };
    return joined({
        std::to_string(object.catalogueId),
        object.name,
        std::to_string(object.category),
        std::to_string(object.buildGroup),
        price(*object.cost),
        slots,
        weaponField([](const GameWeapon& x) { return number(x.range); }),
        weaponField([](const GameWeapon& x) { return number(x.minDamage); }),
        weaponField([](const GameWeapon& x) { return number(x.maxDamage); }),
        weaponField([](const GameWeapon& x) { return number(x.coolDownDuration); }),
        weaponField([](const GameWeapon& x) { return number(x.aoe); }),
        weaponField([](const GameWeapon& x) { return std::to_string(x.attackKind); }),
        weaponField([](const GameWeapon& x) { return std::to_string(x.damageType); }),
    });
}

std::string CatalogueListing::table(int32_t player)
{
    std::string text = header();
    // Ids without an object for this player leave no row; the others come in ascending order.
    for (int32_t id = 0; id < BuildableObjectCatalogue::kTableSize; ++id)
        if (BuildableObject* object = getBuildableObject(id, player))
            text += row(*object);
    return text;
}
