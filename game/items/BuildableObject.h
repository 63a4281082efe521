#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/items/BuildableObjectModification.h"
#include "game/items/Stats.h"
#include "game/items/Usable.h"

class GameCurrencyAmount;
class GameWeapon;

// Kinds of catalogue entry. 3 (a unit placed through the barracks) has no entry.
enum BuildableObjectCategory : int32_t {
    kCategoryBlock = 0,
    kCategoryFaceAddOn = 1,
    kCategoryEquipment = 2,
    kCategoryBot = 4,
};

// One entry of a catalogue table: what a player can build, equip or hire, with
// its price, weapon settings, unlock state and crafted modifications. A
// description, not a thing in the world: blocks, turrets and characters read
// their settings from it when they are made.
class BuildableObject : public Stats<Usable<Object>> {
public:
    explicit BuildableObject(int32_t catalogueId);
    ~BuildableObject() override;

    virtual void finishCreation();
    virtual void reservedHook();
    // Empty while the player's character level is below the required one.
    virtual std::string getDescription(bool includeModifications);
    // Price x factor per currency, to the nearest whole amount; owned by the caller.
    virtual GameCurrencyAmount* createScaledCost(float factor);
    // Rises by costIncreasePerBuilt, compounded, for every copy built.
    virtual int32_t getCost(const std::string& currency);
    virtual bool canAfford();
    virtual bool pay();
    virtual void incrementBuiltCount();
    virtual void decrementBuiltCount();
    virtual int32_t getBuiltCount();
    virtual BuildableObjectModification* addAllowedModification(int32_t modId);
    virtual BuildableObjectModification* findAllowedModification(int32_t modId);
    virtual bool isModificationAllowed(int32_t modId);
    virtual int32_t getAllowedModificationCount();
    // Null when the id is not allowed or every slot is taken.
    virtual BuildableObjectModification* installModification(int32_t modId);
    virtual void uninstallModificationById(int32_t modId);
    // Takes out the last installed modification with the same mod id.
    virtual void uninstallModification(BuildableObjectModification* modification);
    virtual BuildableObjectModification* findInstalledModification(int32_t modId);
    virtual BuildableObjectModification* getInstalledModification(int32_t index);
    // A negative id counts every installed modification.
    virtual int32_t countInstalledModifications(int32_t modId);
    virtual bool hasInstalledModifications();
    virtual bool hasInstalledModification(int32_t modId);
    virtual void applyModifications();
    virtual void removeModifications();
    virtual bool areModificationsApplied();

    bool modificationsApplied = false;
    GameCurrencyAmount* cost;  // "gold", "wood", "minerals"
    int32_t playerNumber = -1;  // -1: the template table
    int32_t catalogueId;
    int32_t category = -1;
    uint8_t buildGroup = 255;
    uint8_t plantFlag = 255;
    uint8_t listOrder = 10;
    bool hidden = false;
    bool unlocked = true;
    bool unlockedByDefault = true;
    bool available = true;
    bool availableByDefault = true;
    int32_t requiredBaseLevel = 0;
    int32_t requiredCharacterLevel = 0;
    int32_t maxBuilt = 0;  // 0: no limit
    float costIncreasePerBuilt = 0;
    bool heldInHand = true;
    bool collected = false;
    bool lockedInSlot = false;
    // Used up by building or using it: leaves its slot, and is lost when the holder dies.
    bool singleUse = false;
    // Stays selected in its slot; equipment that is not is used by a tap instead.
    bool selectable = true;
    // How a slot holding it uses it: not at all by itself, again while held, or again until tapped off.
    bool noAutoUse = false;
    bool repeatWhileHeld = false;
    bool repeatUse = false;
    bool tintedIcon = false;
    int32_t iconTint = 0xFFFFFF;
    // Modes in which the build menu offers the object; -1 empty, all -1 every mode.
    std::array<int8_t, 4> gameModes = {-1, -1, -1, -1};
    std::string name;
    std::string description = "Lorem ipsum dolor sit amet. This object does something cool.";
    std::string iconName;
    std::string buildSound;
    std::string equipmentModel;
    GameWeapon* weapon = nullptr;  // owned
    std::vector<std::string> modelNames;
    GameCurrencyAmount* modificationSlotCost;
    // Rare minerals that unlock the entry for good; empty when it cannot be crafted.
    GameCurrencyAmount* craftingCost;
    // The store product that unlocks it; empty when it cannot be bought.
    std::string storeProductId;
    BuildableObjectModification* modificationTotals;  // sums of the applied modifications
    int32_t modificationSlots = 0;
    int32_t defaultModificationSlots = 0;
    int32_t maxModificationSlots = 0;
    std::vector<std::unique_ptr<BuildableObjectModification>> installedModifications;
    std::vector<std::unique_ptr<BuildableObjectModification>> allowedModifications;
};
