/*
 * Carries an item's list of stat bonuses onto a holder and takes them off again. equip turns each
 * recorded bonus into a modification and remembers its id, so that a single bonus can be removed
 * later, while unequip clears them together by tag. The holder pointer outlives unequip, so the
 * equipped flag, not the pointer, tells whether the bonuses are in force.
 */
#pragma once

#include <string>
#include <utility>

#include "game/items/IEquippable.h"
#include "game/items/IStats.h"
#include "velmar/engine/math/MathHelpers.h"

// Adds equipping on a stat holder to a class T (an event dispatcher). Each
// non-zero bonus becomes one additive modification on the holder under the
// item's own tag, so unequipping removes them all at once.
template <class T>
class Equippable : public T, public virtual IEquippable {
public:
    template <class... Args>
    explicit Equippable(Args&&... args) : T(std::forward<Args>(args)...)
    {
        // The unique number keeps one item's removal by tag from taking another item's bonuses off
        // the same holder.
        equipTag = "Equippable" + std::to_string(nextUniqueId());
        this->addIntProperty("Equippable", 1, true);
    }

    // Not unequipped: the holder keeps the modifications until they are removed by tag.
    ~Equippable() override = default;

    void equip(IStats* newHolder, bool force) override
    {
        if (equipped) {
            // While equipped on A, equip(B, false) changes nothing; equip(B, true) first unequips
            // from A, with its event, and then equips on B.
            if (newHolder == holder || (holder && !force))
                return;
            if (holder)
                unequip();
        }
        holder = newHolder;
        if (!holder)
            return;
        for (EquipBonus& bonus : equipBonuses) {
            if (bonus.modificationId >= 0)
                holder->removeStatModification(bonus.modificationId);
            bonus.modificationId = holder->addStatModification(equipTag, bonus.stat, false, bonus.amount, 0.0f);
        }
        // Set after the bonuses are in place, so listeners to the event find the item fully
        // equipped.
        equipped = 1;
        this->dispatchEvent(kEquippedEvent);
    }

    void unequip() override
    {
        if (!equipped)
            return;
        if (holder)
            holder->removeStatModificationsByTag(equipTag);
        equipped = 0;
        this->dispatchEvent(kUnequippedEvent);
    }

    bool isEquipped() override { return equipped != 0; }
    IStats* getHolder() override { return holder; }

    // Only records the bonus: one added while equipped reaches the holder at the next equip that
    // goes through.
    int32_t addEquipBonus(const std::string& stat, float amount) override
    {
        EquipBonus bonus;
        bonus.id = nextUniqueId();
        bonus.stat = stat;
        bonus.amount = amount;
        equipBonuses.push_back(bonus);
        return bonus.id;
    }

    void removeEquipBonus(const std::string& stat, float amount) override
    {
        for (size_t i = 0; i < equipBonuses.size();) {
            // The index stays put after an erase because the next bonus slides into its place.
            // Amounts must match exactly.
            if (equipBonuses[i].stat == stat && equipBonuses[i].amount == amount)
                eraseBonus(i);
            else
                ++i;
        }
    }

    void removeEquipBonusById(int32_t id) override
    {
        for (size_t i = 0; i < equipBonuses.size(); ++i)
            if (equipBonuses[i].id == id) {
                eraseBonus(i);
                return;
            }
    }

    void clearEquipBonuses() override
    {
        if (holder)
            holder->removeStatModificationsByTag(equipTag);
        equipBonuses.clear();
    }

private:
    void eraseBonus(size_t index)
    {
        const EquipBonus& bonus = equipBonuses[index];
        // The id stays in the bonus after unequip, so the flag is checked too. This must come
        // before the erase, which invalidates the reference.
        if (holder && equipped && bonus.modificationId >= 0)
            holder->removeStatModification(bonus.modificationId);
        equipBonuses.erase(equipBonuses.begin() + static_cast<std::ptrdiff_t>(index));
    }
};
