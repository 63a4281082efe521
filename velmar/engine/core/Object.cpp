/*
 * Gives objects unique ids, deferred deletion, and named typed properties with listeners, kept in
 * a DataBindings made on first need. A setter goes through setProperty, which stores the value and
 * then calls the name's listeners, followed by the any-property listeners. The property "deleted"
 * carries death notices: links and tracked references listen to it on their target, the destructor
 * sends the id through it, and the holder nulls the pointers with that id. The list of released
 * objects has no lock, so releasing with bit 0 and flushing must not overlap between threads.
 */
#include "velmar/engine/core/Object.h"

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <sstream>
#include <vector>

#include "velmar/engine/core/DataBindings.h"
#include "velmar/engine/core/EngineState.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/io/Compression.h"
#include "velmar/engine/math/MathHelpers.h"

// Any-property listeners take no argument, so this names the changed object to them; read it
// inside the callback, as the next notification overwrites it.
Object* propertyChangeSource = nullptr;
void (*stopAnimationsOfHook)(Object* target, bool includeDelayed) = nullptr;
void (*stopFollowItemsOfHook)(Object* target) = nullptr;

namespace {

// Objects are made on the update, render and background threads.
std::atomic<int32_t> objectCounter{1000};

std::vector<Object*>& releasedObjects()
{
    static std::vector<Object*> list;
    return list;
}

constexpr const char kDeleted[] = "deleted";

// Casting a double outside float's range is undefined, so 1e39 becomes infinity here. NaN fails
// both comparisons and passes through the cast as NaN.
float narrowToFloat(double value)
{
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(value);
}

// The C library's reading of a number text: leading blanks, a sign, digits.
int32_t parseInt(const std::string& text)
{
    // "3000000000" is clamped to 2147483647; text without digits gives 0.
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Selects the maps for a value type, so one template serves ints, floats, doubles and strings.
// bound holds addresses of outside variables; values holds the value given at declaration, which
// is also the current value while no variable is bound.
template <class V>
struct PropertyMaps;

template <>
struct PropertyMaps<int32_t> {
    static auto& bound(DataBindings& b) { return b.boundInts; }
    static auto& values(DataBindings& b) { return b.intValues; }
};
template <>
struct PropertyMaps<float> {
    static auto& bound(DataBindings& b) { return b.boundFloats; }
    static auto& values(DataBindings& b) { return b.floatValues; }
};
template <>
struct PropertyMaps<double> {
    static auto& bound(DataBindings& b) { return b.boundDoubles; }
    static auto& values(DataBindings& b) { return b.doubleValues; }
};
template <>
struct PropertyMaps<std::string> {
    static auto& bound(DataBindings& b) { return b.boundStrings; }
    static auto& values(DataBindings& b) { return b.stringValues; }
};

// The values map that contains a name decides its type, since both addProperty and bindProperty
// fill it. which uses the numbers from typeIndex.
bool declaredAs(const DataBindings& constBindings, const std::string& name, int which)
{
    DataBindings& b = const_cast<DataBindings&>(constBindings);
    if (!b.isDeclared(name))
        return false;
    switch (which) {
    case 0:
        return b.intValues.count(name) != 0;
    case 1:
        return b.floatValues.count(name) != 0;
    case 2:
        return b.doubleValues.count(name) != 0;
    default:
        return b.stringValues.count(name) != 0;
    }
}

// The numbers must stay in step with the cases in declaredAs, or properties would be checked
// against the wrong map.
template <class V>
constexpr int typeIndex()
{
    if constexpr (std::is_same_v<V, int32_t>)
        return 0;
    else if constexpr (std::is_same_v<V, float>)
        return 1;
    else if constexpr (std::is_same_v<V, double>)
        return 2;
    else
        return 3;
}

// Calls every number listener of the list with the value in its own kind.
template <class V>
void callNumberListeners(const DataBindings::ListenerList& list, V value)
{
    for (const FunctorWrapper& listener : list) {
        switch (listener.getKind()) {
        case kFunctorDouble:
            listener.callDouble(static_cast<double>(value));
            break;
        case kFunctorFloat:
            if constexpr (std::is_same_v<V, double>)
                listener.callFloat(narrowToFloat(value));
            else
                listener.callFloat(static_cast<float>(value));
            break;
        case kFunctorInt:
            if constexpr (std::is_same_v<V, int32_t>)
                listener.callInt(value);
            else
                listener.callInt(truncateToInt32(static_cast<double>(value)));
            break;
        default:
            break;
        }
    }
}

// A null target empties the list, plain functions included; a given target drops just the
// listeners bound to it.
template <class List>
void eraseMatching(List& list, const void* target)
{
    if (!target) {
        list.clear();
        return;
    }
    std::erase_if(list, [target](const FunctorWrapper& f) { return f.isBoundTo(target); });
}

bool isPersistent(const DataBindings& b, const std::string& name)
{
    auto flag = b.persistent.find(name);
    return flag != b.persistent.end() && flag->second;
}

// Writes six decimals, so 0.5f becomes "0.500000"; the 64-byte buffer covers the 47 characters of
// -FLT_MAX.
std::string formatFloat(float value)
{
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    if (n >= 0 && n < static_cast<int>(sizeof buffer))
        return std::string(buffer, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", static_cast<double>(value));
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string formatDouble(double value)
{
    std::ostringstream out;
    // Seventeen significant digits already identify a double, so strtod in loadProperties gets the
    // same value back.
    out << std::setprecision(20) << value;
    return out.str();
}

} // namespace

// ---- lifetime ---------------------------------------------------------------

Object::Object() : id(objectCounter.fetch_add(1) + 1)
{
}

// The order matters: first this object stops listening to its targets, then its own holders are
// told, and then the bindings go. With the first step missing, a target dying later would call
// into freed memory.
Object::~Object()
{
    if (bindings) {
        unlinkAll();
        // Any-property listeners must not hear the death notice.
        removeAnyPropertyListenersOf(nullptr);
        // clearBindings also drops the "deleted" property; holders that linked
        // afterwards must still hear of the death.
        if (declaredAs(*bindings, kDeleted, 0))
            setIntProperty(kDeleted, id, true);
        else
            notifyIntPropertyListeners(kDeleted, id);
        clearBindings();
        delete bindings;
        bindings = nullptr;
    }
    if (!engineFinished.load()) {
        if (stopAnimationsOfHook)
            stopAnimationsOfHook(this, true);
        if (stopFollowItemsOfHook)
            stopFollowItemsOfHook(this);
        cancelScheduledCallsEverywhere(this);
    }
}

// Bit 0 queues the object for flushReleasedObjects. Just the first release can do so, which keeps
// it from being queued and deleted twice; release(0) followed by release(1) does not queue it.
void Object::release(int flags)
{
    if (!released && (flags & 1))
        releasedObjects().push_back(this);
    released = true;
}

void releaseLater(Object* object)
{
    if (object)
        object->release(1);
}

void flushReleasedObjects()
{
    // Walked by index because an appended object may reallocate the vector and invalidate
    // iterators.
    std::vector<Object*>& list = releasedObjects();
    // Destructors may release more objects; they are appended and deleted in this walk.
    for (size_t i = 0; i < list.size(); ++i)
        delete list[i];
    list.clear();
}

// ---- simple operations -----------------------------------------------------

std::string Object::toString() const
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(this));
    return std::string(buffer) + ":" + className;
}

std::string Object::getClassName() const
{
    return className;
}

void Object::applyData(Data*)
{
}

bool Object::setState(int16_t newState)
{
    state = newState;
    return true;
}

int16_t Object::getState() const
{
    return state;
}

std::string Object::getIdString() const
{
    return std::to_string(id);
}

// Empties properties and listeners but keeps the DataBindings object, the links, the tracked
// references and the weak references, so the destructor calls unlinkAll separately.
void Object::clearBindings()
{
    if (!bindings)
        return;
    clearProperties();
    bindings->listeners.clear();
    bindings->anyListeners.clear();
}

void Object::createBindings()
{
    if (bindings)
        return;
    // Must be set before the next line: addIntProperty calls createBindings again, which then
    // returns at once instead of recursing forever.
    bindings = new DataBindings();
    // The counter hands out ids from 1001 up, so -1 cannot be mistaken for a death notice.
    addIntProperty(kDeleted, -1, true);
}

// ---- declaring, setting and reading ----------------------------------------

template <class V>
void Object::addProperty(const std::string& name, const V& value, bool overwrite)
{
    // Declares a property without binding a variable to it, and as not persistent, so
    // saveProperties leaves it out.
    createBindings();
    DataBindings& b = *bindings;
    // An existing name is replaced just with overwrite and the same type: adding a float over an
    // int changes nothing.
    if (b.isDeclared(name) && !(overwrite && declaredAs(b, name, typeIndex<V>())))
        return;
    b.persistent[name] = false;
    b.notifyOnly[name] = false;
    PropertyMaps<V>::values(b)[name] = value;
    notifyProperty(name, value);
}

// Ties a property to a variable of the caller, which must outlive the binding because setters and
// getters use its address. With a null variable, a new property keeps its value in the bindings.
// Binding the name again works for the same type; another type changes neither the property nor
// the variable.
template <class V>
void Object::bindProperty(const std::string& name, V* variable, const V& value, bool persistent, bool notifyOnly)
{
    createBindings();
    DataBindings& b = *bindings;
    if (b.isDeclared(name) && !declaredAs(b, name, typeIndex<V>()))
        return;
    if (variable) {
        *variable = value;
        PropertyMaps<V>::bound(b)[name] = variable;
    }
    b.persistent[name] = persistent;
    b.notifyOnly[name] = notifyOnly;
    // Later sets write just the variable, so this entry keeps the value from binding time, to
    // which reapplyProperties returns the variable. With 5 bound and 8 set later, the variable
    // holds 8 and this entry 5.
    PropertyMaps<V>::values(b)[name] = value;
    notifyProperty(name, value);
}

// A bound variable is written in preference to the stored value, and both branches store before
// notifying, so a listener that reads the property sees the new value. A name declared with
// another type is ignored.
template <class V>
void Object::setProperty(const std::string& name, const V& value, bool force)
{
    if (!bindings || !declaredAs(*bindings, name, typeIndex<V>()))
        return;
    DataBindings& b = *bindings;
    // Notify-only properties store nothing here: a forced set tells the listeners, an unforced one
    // is dropped.
    if (b.notifyOnly[name]) {
        if (force)
            notifyProperty(name, value);
        return;
    }
    auto& bound = PropertyMaps<V>::bound(b);
    auto variable = bound.find(name);
    if (variable != bound.end()) {
        // Equal values are not announced unless forced. NaN differs from itself, so setting a NaN
        // notifies each time.
        if (!force && *variable->second == value)
            return;
        *variable->second = value;
    } else {
        V& stored = PropertyMaps<V>::values(b)[name];
        if (!force && stored == value)
            return;
        stored = value;
    }
    notifyProperty(name, value);
}

// Reads a bound variable directly, so writes made past setProperty are seen here, though listeners
// heard nothing of them. An undeclared name or a wrong type gives 0 or an empty string.
template <class V>
V Object::getProperty(const std::string& name) const
{
    if (!bindings || !declaredAs(*bindings, name, typeIndex<V>()))
        return V();
    DataBindings& b = *bindings;
    auto& bound = PropertyMaps<V>::bound(b);
    auto variable = bound.find(name);
    if (variable != bound.end())
        return *variable->second;
    return PropertyMaps<V>::values(b)[name];
}

template <class V>
void Object::notifyProperty(const std::string& name, const V& value)
{
    if constexpr (std::is_same_v<V, int32_t>)
        notifyIntPropertyListeners(name, value);
    else if constexpr (std::is_same_v<V, float>)
        notifyFloatPropertyListeners(name, value);
    else if constexpr (std::is_same_v<V, double>)
        notifyDoublePropertyListeners(name, value);
    else
        notifyStringPropertyListeners(name, value);
}

void Object::addIntProperty(const std::string& name, int32_t value, bool overwrite)
{
    addProperty<int32_t>(name, value, overwrite);
}

void Object::addFloatProperty(const std::string& name, float value, bool overwrite)
{
    addProperty<float>(name, value, overwrite);
}

void Object::addDoubleProperty(const std::string& name, double value, bool overwrite)
{
    addProperty<double>(name, value, overwrite);
}

void Object::addStringProperty(const std::string& name, const std::string& value, bool overwrite)
{
    addProperty<std::string>(name, value, overwrite);
}

void Object::bindIntProperty(const std::string& name, int32_t* variable, int32_t value, bool persistent, bool notifyOnly)
{
    bindProperty<int32_t>(name, variable, value, persistent, notifyOnly);
}

void Object::bindFloatProperty(const std::string& name, float* variable, float value, bool persistent, bool notifyOnly)
{
    bindProperty<float>(name, variable, value, persistent, notifyOnly);
}

void Object::bindDoubleProperty(const std::string& name, double* variable, double value, bool persistent, bool notifyOnly)
{
    bindProperty<double>(name, variable, value, persistent, notifyOnly);
}

void Object::bindStringProperty(const std::string& name, std::string* variable, const std::string& value, bool persistent,
                                bool notifyOnly)
{
    bindProperty<std::string>(name, variable, value, persistent, notifyOnly);
}

void Object::setIntProperty(const std::string& name, int32_t value, bool force)
{
    setProperty<int32_t>(name, value, force);
}

void Object::setFloatProperty(const std::string& name, float value, bool force)
{
    setProperty<float>(name, value, force);
}

void Object::setDoubleProperty(const std::string& name, double value, bool force)
{
    setProperty<double>(name, value, force);
}

void Object::setStringProperty(const std::string& name, const std::string& value, bool force)
{
    setProperty<std::string>(name, value, force);
}

int32_t Object::getIntProperty(const std::string& name) const
{
    return getProperty<int32_t>(name);
}

float Object::getFloatProperty(const std::string& name) const
{
    return getProperty<float>(name);
}

double Object::getDoubleProperty(const std::string& name) const
{
    return getProperty<double>(name);
}

std::string Object::getStringProperty(const std::string& name) const
{
    return getProperty<std::string>(name);
}

// An undeclared name is taken as the name of a weak reference, whose record is dropped. A declared
// one is erased from the maps of all four types without looking up its own, as erasing a missing
// key is harmless, and its listeners go with it.
void Object::removeProperty(const std::string& name)
{
    if (!bindings)
        return;
    DataBindings& b = *bindings;
    if (!b.isDeclared(name)) {
        b.weakReferences.erase(name);
        return;
    }
    b.boundInts.erase(name);
    b.boundFloats.erase(name);
    b.boundDoubles.erase(name);
    b.boundStrings.erase(name);
    b.intValues.erase(name);
    b.floatValues.erase(name);
    b.doubleValues.erase(name);
    b.stringValues.erase(name);
    b.persistent.erase(name);
    b.notifyOnly.erase(name);
    removePropertyListenersOf(name, nullptr);
}

void Object::clearProperties()
{
    if (!bindings)
        return;
    removeAllPropertyListenersOf(nullptr);
    removeAnyPropertyListenersOf(nullptr);
    DataBindings& b = *bindings;
    b.boundInts.clear();
    b.boundFloats.clear();
    b.boundDoubles.clear();
    b.boundStrings.clear();
    b.intValues.clear();
    b.floatValues.clear();
    b.doubleValues.clear();
    b.stringValues.clear();
    b.persistent.clear();
    b.notifyOnly.clear();
}

// Sets each property to its entry in the values maps. For an unbound one that is its current
// value, so nothing happens; a bound variable goes back to the value recorded there, and listeners
// hear of it if it differed. Notify-only properties are skipped, as the sets are unforced. The
// call then recurses into weak-reference targets, so those must not lead back to this object.
void Object::reapplyProperties()
{
    if (!bindings)
        return;
    // Copies: listeners may declare or remove properties meanwhile.
    const auto ints = bindings->intValues;
    for (const auto& [name, value] : ints)
        setIntProperty(name, value, false);
    const auto floats = bindings->floatValues;
    for (const auto& [name, value] : floats)
        setFloatProperty(name, value, false);
    const auto doubles = bindings->doubleValues;
    for (const auto& [name, value] : doubles)
        setDoubleProperty(name, value, false);
    const auto strings = bindings->stringValues;
    for (const auto& [name, value] : strings)
        setStringProperty(name, value, false);

    if (!bindings)
        return;
    std::vector<Object*> targets;
    for (const auto& [name, record] : bindings->weakReferences)
        if (Object* target = dynamic_cast<Object*>(record.getTarget()))
            targets.push_back(target);
    for (Object* target : targets)
        target->reapplyProperties();
}

// ---- notification ----------------------------------------------------------

void Object::notifyAnyPropertyListeners()
{
    if (!bindings)
        return;
    DataBindings& b = *bindings;
    const DataBindings::ListenerList& list = b.anyListeners.beginIteration();
    for (const FunctorWrapper& listener : list) {
        // Set again for each listener, since the previous one may have changed another object and
        // so overwritten it.
        propertyChangeSource = this;
        listener.callVoid();
    }
    b.anyListeners.endIteration();
}

template <class V>
void Object::notifyNumberListeners(const std::string& name, V value)
{
    if (!bindings)
        return;
    DataBindings& b = *bindings;
    const auto& table = b.listeners.beginIteration();
    auto entry = table.find(name);
    if (entry != table.end())
        callNumberListeners(entry->second, value);
    // Pairs with beginIteration, so no path may return between the two, not even when the name has
    // no listeners.
    b.listeners.endIteration();
    notifyAnyPropertyListeners();
}

void Object::notifyIntPropertyListeners(const std::string& name, int32_t value)
{
    notifyNumberListeners<int32_t>(name, value);
}

void Object::notifyFloatPropertyListeners(const std::string& name, float value)
{
    notifyNumberListeners<float>(name, value);
}

void Object::notifyDoublePropertyListeners(const std::string& name, double value)
{
    notifyNumberListeners<double>(name, value);
}

void Object::notifyStringPropertyListeners(const std::string& name, const std::string& value)
{
    if (!bindings)
        return;
    DataBindings& b = *bindings;
    const auto& table = b.listeners.beginIteration();
    auto entry = table.find(name);
    if (entry != table.end()) {
        for (const FunctorWrapper& listener : entry->second)
            if (listener.getKind() == kFunctorString)
                listener.callString(value);
    }
    b.listeners.endIteration();
    notifyAnyPropertyListeners();
}

// ---- listeners -------------------------------------------------------------

void Object::addAnyPropertyListener(const FunctorWrapper& listener)
{
    createBindings();
    // At most one any-property listener per target object.
    eraseMatching(bindings->anyListeners.getWritable(), listener.getTarget());
    bindings->anyListeners.getWritable().push_back(listener);
}

// The name need not be declared yet. Duplicates are kept, so a listener added twice is called
// twice, and removePropertyListener drops both.
void Object::addPropertyListener(const std::string& name, const FunctorWrapper& listener)
{
    createBindings();
    bindings->listeners.getWritable()[name].push_back(listener);
}

void Object::removeAllPropertyListenersOf(const Object* target)
{
    if (!bindings)
        return;
    auto& table = bindings->listeners.getWritable();
    for (auto entry = table.begin(); entry != table.end();) {
        eraseMatching(entry->second, target);
        entry = entry->second.empty() ? table.erase(entry) : std::next(entry);
    }
    removeAnyPropertyListenersOf(target);
}

void Object::removePropertyListener(const std::string& name, const FunctorWrapper& listener)
{
    if (!bindings)
        return;
    auto& table = bindings->listeners.getWritable();
    auto entry = table.find(name);
    if (entry == table.end())
        return;
    // Removes every equal copy, which is why setLinkedObject and trackReference first check that
    // no other link needs the listener.
    std::erase_if(entry->second, [&listener](const FunctorWrapper& f) { return f.equals(listener); });
    if (entry->second.empty())
        table.erase(entry);
}

void Object::removePropertyListenersOf(const std::string& name, const Object* target)
{
    if (!bindings)
        return;
    auto& table = bindings->listeners.getWritable();
    auto entry = table.find(name);
    if (entry == table.end())
        return;
    eraseMatching(entry->second, target);
    if (entry->second.empty())
        table.erase(entry);
}

void Object::removeAnyPropertyListenersOf(const Object* target)
{
    if (!bindings)
        return;
    eraseMatching(bindings->anyListeners.getWritable(), target);
}

// Null asks for a plain-function listener here, unlike the remove methods ending in Of, where null
// means every listener.
bool Object::hasPropertyListenerOf(const std::string& name, const Object* target) const
{
    if (!bindings)
        return false;
    const auto* table = bindings->listeners.peek();
    if (!table)
        return false;
    auto entry = table->find(name);
    if (entry == table->end())
        return false;
    for (const FunctorWrapper& f : entry->second)
        if (f.isBoundTo(target))
            return true;
    return false;
}

bool Object::hasAnyPropertyListenerOf(const Object* target) const
{
    if (!bindings)
        return false;
    const auto* list = bindings->anyListeners.peek();
    if (!list)
        return false;
    for (const FunctorWrapper& f : *list)
        if (f.isBoundTo(target))
            return true;
    return false;
}

// ---- links, tracked references, weak references ---------------------------

Object* Object::getLinkedObject(const std::string& name) const
{
    if (!bindings)
        return nullptr;
    auto entry = bindings->linkedObjects.find(name);
    return entry == bindings->linkedObjects.end() ? nullptr : entry->second;
}

// Needs bindings to exist and a non-null object, since emptied links hold null and would match.
bool Object::linkedElsewhere(const Object* object) const
{
    for (const auto& [name, linked] : bindings->linkedObjects)
        if (linked == object)
            return true;
    return false;
}

void Object::setLinkedObject(const std::string& name, Object* object)
{
    createBindings();
    Object*& entry = bindings->linkedObjects[name];
    if (Object* old = entry) {
        // Cleared before the search, or the link would find itself and the listener would stay on
        // the old object.
        entry = nullptr;
        // With "a" and "b" both linked to one object, resetting "a" must leave the listener:
        // removal takes out all equal copies, and "b" would then not be cleared at that object's
        // death.
        if (!linkedElsewhere(old))
            old->removePropertyListener(kDeleted, FunctorWrapper(this, &Object::clearLinkedObjectsWithId));
    }
    entry = object;
    if (object)
        object->addPropertyListener(kDeleted, FunctorWrapper(this, &Object::clearLinkedObjectsWithId));
}

void Object::setObjectReference(Object** variable, Object* value)
{
    // The two lambdas capture nothing and so convert to function pointers, which lets
    // trackReference handle pointer variables of different types through void*.
    trackReference(
        variable, value, [](void* v) -> Object* { return *static_cast<Object**>(v); },
        [](void* v, Object* o) { *static_cast<Object**>(v) = o; });
}

// Assigns the variable and has it nulled on the target's death. The variable must already hold
// null or a living object, since its old value is used to take the listener off.
void Object::trackReference(void* variable, Object* value, ReferenceReader read, ReferenceWriter write)
{
    Object* old = read(variable);
    // A variable that already holds the value is left as it is, so one assigned directly
    // beforehand is not tracked.
    if (old == value)
        return;
    createBindings();
    auto& tracked = bindings->trackedReferences;
    if (old) {
        // Erased before the scan so that the variable does not count itself as another holder.
        tracked.erase(variable);
        bool heldElsewhere = false;
        for (const auto& [address, reference] : tracked) {
            Object* held = reference.read(address);
            if (held && held->getId() == old->getId()) {
                heldElsewhere = true;
                break;
            }
        }
        if (!heldElsewhere)
            old->removePropertyListener(kDeleted, FunctorWrapper(this, &Object::clearObjectReferencesWithId));
    }
    write(variable, value);
    if (value) {
        tracked[variable] = DataBindings::TrackedReference{read, write};
        value->addPropertyListener(kDeleted, FunctorWrapper(this, &Object::clearObjectReferencesWithId));
    }
}

// Runs as a listener of the target's "deleted" property, from inside the target's destructor, so
// its id is still readable. The names stay in the map with null.
void Object::clearLinkedObjectsWithId(int32_t objectId)
{
    if (!bindings)
        return;
    for (auto& [name, linked] : bindings->linkedObjects)
        if (linked && linked->getId() == objectId)
            linked = nullptr;
}

void Object::clearObjectReferencesWithId(int32_t objectId)
{
    if (!bindings)
        return;
    // The variables stay tracked; they only read null.
    for (const auto& [address, reference] : bindings->trackedReferences) {
        Object* held = reference.read(address);
        if (held && held->getId() == objectId)
            reference.write(address, nullptr);
    }
}

// Nulls links and references and takes this object's listeners off the targets. A target held
// twice is handled twice; the second removal finds nothing.
void Object::unlinkAll()
{
    if (!bindings)
        return;
    for (auto& [name, linked] : bindings->linkedObjects) {
        if (Object* old = linked) {
            linked = nullptr;
            old->removePropertyListener(kDeleted, FunctorWrapper(this, &Object::clearLinkedObjectsWithId));
        }
    }
    for (const auto& [address, reference] : bindings->trackedReferences) {
        if (Object* old = reference.read(address)) {
            reference.write(address, nullptr);
            old->removePropertyListener(kDeleted, FunctorWrapper(this, &Object::clearObjectReferencesWithId));
        }
    }
}

// The record belongs to the bindings, so the returned pointer must not be used after
// removeProperty drops the name or this object dies.
ReferenceBase* Object::setWeakReference(const std::string& name, ReferenceObject* target)
{
    createBindings();
    ReferenceBase& record = bindings->weakReferences[name];
    record.setTarget(target);
    return &record;
}

// ---- property text ---------------------------------------------------------

std::string Object::saveProperties()
{
    // Covers bound, persistent properties; one bound with a null variable has no entry in the
    // bound maps and is left out.
    if (!bindings)
        return std::string();
    DataBindings& b = *bindings;
    std::map<std::string, std::string> texts;
    for (const auto& [name, variable] : b.boundInts)
        if (isPersistent(b, name))
            texts[name] = std::to_string(*variable);
    for (const auto& [name, variable] : b.boundFloats)
        if (isPersistent(b, name))
            texts[name] = formatFloat(*variable);
    for (const auto& [name, variable] : b.boundDoubles)
        if (isPersistent(b, name))
            texts[name] = formatDouble(*variable);
    for (const auto& [name, variable] : b.boundStrings)
        if (isPersistent(b, name))
            texts[name] = *variable;
    // A target's whole text becomes one value nested inside this one, so weak references must not
    // form a cycle. It replaces the text of a property with the same name.
    for (const auto& [name, record] : b.weakReferences)
        if (Object* target = dynamic_cast<Object*>(record.getTarget()))
            texts[name] = target->saveProperties();
    if (texts.empty())
        return std::string();
    return encodeStringMap(texts);
}

// Fills properties that are already bound and persistent, so bind before loading; pairs that match
// neither these nor a weak reference are ignored. The type comes from the binding, not from the
// text.
void Object::loadProperties(const std::string& text)
{
    if (text.empty() || !bindings)
        return;
    // Text that does not decode, or does not inflate, gives no pairs.
    std::map<std::string, std::string> pairs = decodeStringMap(text);
    if (pairs.empty())
        return;

    DataBindings& b = *bindings;
    auto take = [&pairs, &b](const std::string& name, std::string& value) {
        if (!isPersistent(b, name))
            return false;
        auto pair = pairs.find(name);
        if (pair == pairs.end())
            return false;
        value = pair->second;
        // A used pair is removed so that a weak reference of the same name does not take it as
        // nested text.
        pairs.erase(pair);
        return true;
    };

    // Name lists first: setters notify listeners, which may change the maps.
    std::string value;
    std::vector<std::string> names;
    for (const auto& entry : b.boundInts)
        names.push_back(entry.first);
    // Checked again because a listener called for an earlier name may have removed this one.
    for (const std::string& name : names)
        if (bindings->boundInts.count(name) && take(name, value))
            setIntProperty(name, parseInt(value), false);
    names.clear();
    for (const auto& entry : b.boundFloats)
        names.push_back(entry.first);
    for (const std::string& name : names)
        if (bindings->boundFloats.count(name) && take(name, value))
            setFloatProperty(name, std::strtof(value.c_str(), nullptr), false);
    names.clear();
    for (const auto& entry : b.boundDoubles)
        names.push_back(entry.first);
    for (const std::string& name : names)
        if (bindings->boundDoubles.count(name) && take(name, value))
            setDoubleProperty(name, std::strtod(value.c_str(), nullptr), false);
    names.clear();
    for (const auto& entry : b.boundStrings)
        names.push_back(entry.first);
    for (const std::string& name : names)
        if (bindings->boundStrings.count(name) && take(name, value))
            setStringProperty(name, value, false);

    // Gathered first, since loading a target calls listeners that may change weakReferences.
    std::vector<std::pair<Object*, std::string>> nested;
    for (const auto& [name, record] : b.weakReferences) {
        Object* target = dynamic_cast<Object*>(record.getTarget());
        auto pair = pairs.find(name);
        if (target && pair != pairs.end()) {
            nested.emplace_back(target, pair->second);
            pairs.erase(pair);
        }
    }
    for (auto& [target, nestedText] : nested)
        target->loadProperties(nestedText);
}
