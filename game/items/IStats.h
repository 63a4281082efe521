#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

class Event;
class Object;
class StatModification;

// Named float stats with bounds and recorded modifications. Inherited
// virtually, so every mix-in layer of one object shares this one copy of the
// data. The three property setters are the engine object's, redeclared so that
// the stat layer's clamping setter is reached through this interface too.
class IStats {
public:
    virtual ~IStats() = default;

    virtual void addStat(const std::string& name, float* variable, float minimum, float maximum,
                         float initialValue) = 0;
    virtual void copyStats(Object* other) = 0;
    virtual void setIntProperty(const std::string& name, int32_t value, bool force = false) = 0;
    virtual void setFloatProperty(const std::string& name, float value, bool force = false) = 0;
    virtual void setDoubleProperty(const std::string& name, double value, bool force = false) = 0;
    virtual void setStat(const std::string& name, float value) = 0;
    virtual void addToStat(const std::string& name, float delta) = 0;
    virtual void applyStatModification(StatModification* modification) = 0;
    virtual float getStat(const std::string& name) const = 0;
    virtual float getBaseStat(const std::string& name) const = 0;
    virtual float getStatMin(const std::string& name) const = 0;
    virtual float getStatMax(const std::string& name) const = 0;
    virtual void modifyAllStats(const std::string& tag, bool isMultiplier, float amount, float duration) = 0;
    // The id, or -1 for a neutral amount (nothing is created).
    virtual int32_t addStatModification(const std::string& tag, const std::string& stat, bool isMultiplier,
                                        float amount, float duration) = 0;
    // The id, or -1 without a source.
    virtual int32_t addBoundStatModification(const std::string& tag, const std::string& stat, Object* source,
                                             const std::string& sourceProperty, bool isMultiplier, float scale) = 0;
    virtual void unapplyStatModification(StatModification* modification) = 0;
    virtual void removeStatModification(int32_t id) = 0;
    virtual void removeStatModificationsByTag(const std::string& tag) = 0;
    virtual void removeAllStatModifications() = 0;
    virtual void onStatModificationExpired(Event* event) = 0;
    virtual void onBoundSourceChanged(Event* event) = 0;
    virtual void onBoundSourceDeleted(Event* event) = 0;
    virtual bool hasStatModifications() const = 0;
    virtual bool hasStatModificationTag(const std::string& tag) const = 0;

    // Owned, in the order added.
    std::list<StatModification*> modifications;
    std::map<std::string, float*> statVariables;
    std::map<std::string, float> statMaxima;
    std::map<std::string, float> statMinima;
};
