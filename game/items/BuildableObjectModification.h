#pragma once

#include <cstdint>
#include <string>

class BuildableObject;
class GameCurrencyAmount;

// What one modification changes. Objects read the sums of these from their
// totals modification; weapons get the weapon factors as stat modifications.
struct ModificationFactors {
    float damageFactor = 0;        // share of base min and max damage added
    float rangeFactor = 0;         // share of base range added
    float aoeBonus = 0;            // world units added to aoe
    float stunFactor = 0;          // share of the free stun headroom added
    float slowFactor = 0;          // share of the free slow headroom added
    float fireRateFactor = 0;      // share of the cool-down headroom taken off
    float coolDownCut = 0;         // seconds taken off the cool-down
    float reloadFactor = 0;        // share of base reload time taken off
    int32_t energyCore = 0;        // the weapon loses its clips (and reloads)
    float ammoFactor = 0;          // share of base group size added, at least 1
    float armorPiercingBonus = 0;
    float accuracyFactor = 0;      // share of base spread taken off
    float rechargeFactor = 0;      // share of the object's own base reload taken off
    int32_t powerSource = 0;
    float repair = 0;
    int32_t detector = 0;
    int32_t salvage = 0;
    int32_t powerBonus = 0;
    float growthFactor = 0;
    int32_t nourishmentBonus = 0;
    int32_t hpBonus = 0;
    int32_t regen = 0;
    float moveSpeedBonus = 0;
    float speedAdjustment = 0;
    float armorBonus = 0;
    float rangedArmorBonus = 0;
    float meleeArmorBonus = 0;
    float rangeBonus = 0;          // world units
    int32_t identification = 0;
    int32_t statusDisplay = 0;
    int32_t barracksLocator = 0;
};

// One crafted upgrade of one catalogue object, made from its mod id (1-37;
// any other id gives an empty modification, and 0 is an object's totals).
// Owned by its object, which deletes it directly.
class BuildableObjectModification : public ModificationFactors {
public:
    explicit BuildableObjectModification(int32_t modId);
    virtual ~BuildableObjectModification();
    BuildableObjectModification(const BuildableObjectModification&) = delete;
    BuildableObjectModification& operator=(const BuildableObjectModification&) = delete;

    // Takes effect only while the object's modifications are applied; once
    // applied it stays so until removed from the same object.
    virtual void apply(BuildableObject* object);
    virtual void remove(BuildableObject* object);
    virtual void addTo(BuildableObjectModification* totals) const;
    virtual void subtractFrom(BuildableObjectModification* totals) const;

    // The tag of the stat modifications this one places.
    std::string getTag() const;

    int32_t appliedTo = -1;  // catalogue id of the object it is applied to
    int32_t uniqueNumber;
    int32_t modId;
    int32_t maxPerObject = 0;  // 0: no limit
    std::string name;
    std::string description;
    GameCurrencyAmount* rareCost;  // crafting price in the rare minerals
};

// Mod ids run from 1 to this.
constexpr int32_t kLastModificationId = 37;
