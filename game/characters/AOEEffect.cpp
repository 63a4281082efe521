/*
 * Gives bonuses to characters inside a sphere and takes them back when they step out. A periodic
 * update, a direct scan and the final scan all run through scanVisiting, which sorts each living
 * character that passes the filters into applyTo or removeFrom. The members map makes both of
 * these act once per stay, and its pass numbers show who was missed by the latest scan. Bonuses
 * are added to and subtracted from the character's own values, so each applyTo needs exactly one
 * matching removeFrom to cancel out.
 */
#include "game/characters/AOEEffect.h"

#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"

namespace {

struct AuraMark {
    const char* kind;
    int32_t particleKind;
    int32_t r, g, b;
};

// The mark a member shows over its head, by buff kind; other kinds show none.
constexpr AuraMark kMarks[] = {
    {"sergeant", 16, 143, 185, 88},
    {"leader", 23, 143, 185, 88},
    {"regen", 7, 241, 255, 147},
    {"shield", 28, 109, 255, 240},
};

const AuraMark* markOf(const std::string& kind)
{
    for (const AuraMark& mark : kMarks)
        if (kind == mark.kind)
            return &mark;
    return nullptr;
}

} // namespace

AOEEffect::AOEEffect(Terrain* owner) : terrain(owner)
{
    className = "AOEEffect";
}

// The last scan that takes the bonuses back runs inside the turn, from the
// carrier's release (finalScan): here nothing changes game state.
AOEEffect::~AOEEffect() = default;

int32_t AOEEffect::getMemberCount() const
{
    return static_cast<int32_t>(members.size());
}

void AOEEffect::adjustWeapon(TerrainCharacter* character, float sign) const
{
    GameWeapon* weapon = character->weapon;
    if (!weapon)
        return;
    // A melee weapon takes only the melee bonus, whatever its range; one that is neither melee nor
    // ranged gets none.
    if (weapon->melee)
        weapon->damageFactor += sign * meleeDamageBonus;
    else if (weapon->range > 0.0f)
        weapon->damageFactor += sign * rangedDamageBonus;
}

bool AOEEffect::applyTo(TerrainCharacter* character)
{
    auto entry = members.find(character->objectId);
    // A member is only stamped with the current pass; without this check its bonuses would pile up
    // with every scan.
    if (entry != members.end()) {
        entry->second = pass;
        return false;
    }
    members[character->objectId] = pass;
    character->setFloatProperty("hp", character->hp + hpBonus);
    character->setFloatProperty("maxHp", character->maxHp + hpBonus);
    character->speedFactor += speedBonus;
    character->damageTakenFactor -= protection;
    adjustWeapon(character, 1.0f);
    if (cloaks)
        character->setCloaked(true);
    if (const AuraMark* mark = markOf(kind))
        character->showAura(kind, mark->particleKind, mark->r, mark->g, mark->b, 1.0f, -1.0f);
    return true;
}

bool AOEEffect::removeFrom(TerrainCharacter* character)
{
    auto entry = members.find(character->objectId);
    if (entry == members.end())
        return false;
    members.erase(entry);
    character->setFloatProperty("maxHp", character->maxHp - hpBonus);
    // With hp 15, hpBonus 20 and minHp 0 the result would be -5, so the character is left with 1.
    float hp = character->hp - hpBonus;
    // Losing a buff never kills.
    if (hp <= character->minHp)
        hp = character->minHp + 1.0f;
    character->setFloatProperty("hp", hp);
    character->speedFactor -= speedBonus;
    character->damageTakenFactor += protection;
    adjustWeapon(character, -1.0f);
    if (cloaks)
        character->setCloaked(false);
    character->hideAura(kind);
    return true;
}

void AOEEffect::update()
{
    // The timer counts up to framesPerSecond, and the call that finds it there scans and starts
    // again from 0.
    if (scanTimer == static_cast<int32_t>(framesPerSecond)) {
        scanVisiting(true);
        scanTimer = 0;
    } else {
        ++scanTimer;
    }
}

void AOEEffect::scan()
{
    scanVisiting(false);
}

void AOEEffect::finalScan()
{
    if (!members.empty())
        scanVisiting(false, true);
    // Also empties the map when the scan returned early because the terrain is gone.
    members.clear();
}

void AOEEffect::scanVisiting(bool fromUpdate, bool leaving)
{
    if (!terrain || terrain->isReleased())
        return;
    // Marks this scan: in pass 7 those inside are stamped 7, and an entry still at 6 at the end
    // was not seen.
    ++pass;
    const float reach = radius * radius;
    // A copy: bonuses change properties whose listeners may touch the list.
    const std::list<TerrainCharacter*> characters = terrain->characters;
    for (TerrainCharacter* character : characters) {
        if (character->dead || character->isReleased())
            continue;
        if ((teamFilter != -1 && character->team != teamFilter) ||
            (typeFilter != -1 && character->objectType != typeFilter) ||
            (kindFilter != -1 && character->characterKind != kindFilter))
            continue;
        if (leaving || isReleased()) {
            // Does nothing for a character that is no member, so it can be called for everyone who
            // passes the filters.
            removeFrom(character);
            continue;
        }
        const Vec3 c = character->getCenterPosition();
        const float dx = c.x - centre.x, dy = c.y - centre.y, dz = c.z - centre.z;
        if (dx * dx + dy * dy + dz * dz > reach) {
            removeFrom(character);
            continue;
        }
        // Only the timed scan heals, so extra calls to scan() give no additional health. A
        // newcomer is healed before hpBonus raises its maximum.
        if (fromUpdate && regen > 0.0f)
            character->heal(regen);
        applyTo(character);
    }
    // Those not seen died, left the terrain or no longer pass a filter: they
    // keep what they got.
    for (auto entry = members.begin(); entry != members.end();)
        entry = entry->second != pass ? members.erase(entry) : std::next(entry);
}
