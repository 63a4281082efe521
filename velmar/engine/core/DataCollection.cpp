/*
 * Keeps an ordered list of objects and derives cached subsets of them from comparisons on named
 * properties. A member's property changes are reported to the root collection, while its deletion
 * is reported to whichever collection holds it. On a change the root tests the member again
 * against its own views, and a view passes the outcome on to views made from it, so updates run
 * from the root downwards. Adding and removing take the same path through updateFilters. A chosen
 * sort is remembered and repeated on additions.
 */
#include "velmar/engine/core/DataCollection.h"

#include <algorithm>
#include <iterator>

#include "velmar/engine/core/DataBindings.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/text/StringHelpers.h"

namespace {

// Listened to on the members, whereas kSize and kSort are properties this collection publishes
// about itself.
constexpr const char kDeleted[] = "deleted";
constexpr const char kSize[] = "size";
constexpr const char kSort[] = "sort";

// Values 0 to 3 are the same numbers as filterType, so refreshFilter can compare the two directly;
// kNoKey equals none of them.
enum KeyType { kNoKey = -1, kIntKey = 0, kFloatKey = 1, kDoubleKey = 2, kStringKey = 3 };

// Bindings are created on first use, so a null container simply means that the object has no
// properties yet.
bool hasProperty(const Object* object, const std::string& name)
{
    const DataBindings* b = object->getBindings();
    return b && b->isDeclared(name);
}

// The type the object declares the name with, tried as int, float, double, string.
int declaredType(const Object* object, const std::string& name)
{
    const DataBindings* b = object->getBindings();
    if (!b || !b->isDeclared(name))
        return kNoKey;
    if (b->intValues.count(name))
        return kIntKey;
    if (b->floatValues.count(name))
        return kFloatKey;
    if (b->doubleValues.count(name))
        return kDoubleKey;
    if (b->stringValues.count(name))
        return kStringKey;
    // Reached by a name that is declared but held by none of the four value maps. Such a member
    // still counts as having the property in hasProperty.
    return kNoKey;
}

// Floating-point values are compared exactly, without a tolerance, and a NaN on either side
// matches only code 1.
template <class V>
bool compareWith(const V& member, const V& value, int comparison)
{
    switch (comparison) {
    case 0:
        return member == value;
    case 1:
        return member != value;
    case 2:
        return member < value;
    case 3:
        return member <= value;
    case 4:
        return member > value;
    case 5:
        return member >= value;
    default:
        return false;
    }
}

template <class V>
int sign(const V& a, const V& b)
{
    // Needs nothing but operator<, so one template serves numbers and strings. Values that are not
    // ordered against each other, such as a NaN and a number, come out as 0, like equal ones.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares two members' keys read through the getter of the key type.
int compareKeys(const Object* a, const Object* b, const std::string& name, int type, bool caseSensitive)
{
    switch (type) {
    case kIntKey:
        return sign(a->getIntProperty(name), b->getIntProperty(name));
    case kFloatKey:
        return sign(a->getFloatProperty(name), b->getFloatProperty(name));
    case kDoubleKey:
        return sign(a->getDoubleProperty(name), b->getDoubleProperty(name));
    // Takes kNoKey as well as kStringKey, so keys without a known type are compared as text.
    default:
        if (caseSensitive)
            return sign(a->getStringProperty(name), b->getStringProperty(name));
        return sign(toLowerCase(a->getStringProperty(name)), toLowerCase(b->getStringProperty(name)));
    }
}

// The count must be at least 1, as the upper bound is count - 1; both callers return early when
// they have nothing to draw from. The flag picks which of the two generators advances.
int drawIndex(int count, bool synced)
{
    return synced ? syncedRandomInt(0, count - 1) : randomInt(0, count - 1);
}

} // namespace

// Starts as its own root. A source only lends its present members: later changes to the source and
// its sort setting are not taken over.
DataCollection::DataCollection(DataCollection* source) : root(this)
{
    className = "DataCollection";
    addIntProperty(kSize, 0, false);
    addStringProperty(kSort, "", false);
    if (source)
        setMembersFromList(source->getList());
}

// Members are detached but not destroyed, since they belong to others. The views in the four
// caches belong to this collection, so its hold on them ends here.
DataCollection::~DataCollection()
{
    for (Object* member : members)
        detach(member);
    members.clear();
    auto releaseViews = [](auto& cache) {
        for (auto& [key, byValue] : cache)
            for (auto& [value, view] : byValue) {
                // Emptied now, so no member keeps calling a view whose parent is gone.
                view->clear();
                view->release(1);
            }
        cache.clear();
    };
    releaseViews(intViews);
    releaseViews(floatViews);
    releaseViews(doubleViews);
    releaseViews(stringViews);
}

// ---- membership bookkeeping -------------------------------------------------

void DataCollection::attach(Object* object)
{
    // The listener checks and registrations below work on the bindings, so these have to exist
    // first.
    object->createBindings();
    // The change listener belongs to the root, not to this collection. An object held by the root
    // and three of its views therefore reports a change to the root once, not four times.
    if (!object->hasAnyPropertyListenerOf(root))
        object->addAnyPropertyListener(FunctorWrapper(root, &DataCollection::onMemberPropertyChanged));
    // Deletion is followed by each holder separately, because each one has to drop the pointer
    // from its own list.
    if (!object->hasPropertyListenerOf(kDeleted, this))
        object->addPropertyListener(kDeleted, FunctorWrapper(this, &DataCollection::onMemberDeleted));
}

// Removes only listeners that belong to this collection. When a view lets go of an object, the
// root's change listener stays, so the root still hears of later changes and can put the object
// back into the view.
void DataCollection::detach(Object* object)
{
    object->removeAnyPropertyListenersOf(this);
    object->removePropertyListener(kDeleted, FunctorWrapper(this, &DataCollection::onMemberDeleted));
}

void DataCollection::updateSize()
{
    setIntProperty(kSize, static_cast<int32_t>(members.size()), false);
}

// The notice carries an id, so the member is searched by id rather than by pointer. Views are not
// touched here, as they have their own deletion listener on the object.
void DataCollection::onMemberDeleted(int32_t objectId)
{
    for (auto it = members.begin(); it != members.end(); ++it) {
        if ((*it)->getId() == objectId) {
            members.erase(it);
            // The erased iterator is no longer valid, so the loop must end here.
            break;
        }
    }
    updateSize();
}

void DataCollection::onMemberPropertyChanged()
{
    // Nested notices overwrite the source, so read it first.
    Object* changed = propertyChangeSource;
    if (changed)
        updateFilters(changed, true);
    // Sent after the views are updated, so listeners of this collection find them already matching
    // the change.
    notifyAnyPropertyListeners();
}

void DataCollection::fileMember(Object* object)
{
    updateFilters(object, true);
}

void DataCollection::unfileMember(Object* object)
{
    updateFilters(object, false);
}

void DataCollection::clearFilters()
{
    updateFilters(nullptr, false);
}

// Brings the direct views up to date in one of three ways: a null object empties them, added false
// takes the object out, and added true tests it again. For a view of "hp" less than 10 (code 2), a
// member going from 12 to 8 now matches and is added; going back to 12 it fails the test and is
// removed. Views of views follow through the add, remove and clear calls made here.
void DataCollection::updateFilters(Object* object, bool added)
{
    auto visit = [this, object, added](auto& cache) {
        for (auto& [key, byValue] : cache) {
            for (auto& [value, view] : byValue) {
                if (!object)
                    view->clear();
                else if (!added)
                    view->remove(object);
                else if (view->matchesView(object))
                    view->add(object, false);
                else
                    view->remove(object);
            }
        }
    };
    visit(intViews);
    visit(floatViews);
    visit(doubleViews);
    visit(stringViews);
}

// Tests against the view's own stored criteria, with filterType choosing which of the four value
// fields is used. Meaningful on a view only, since getFilter is what fills these fields.
bool DataCollection::matchesView(const Object* object) const
{
    switch (filterType) {
    case kIntKey:
        return matchesInt(object, propertyName, intValue, comparison);
    case kFloatKey:
        return matchesFloat(object, propertyName, floatValue, comparison);
    case kDoubleKey:
        return matchesDouble(object, propertyName, doubleValue, comparison);
    default:
        return matchesString(object, propertyName, stringValue, comparison);
    }
}

// Replaces the whole membership. The size property is written once, at the end of
// addAllFromVector, so it does not pass through 0 on the way.
void DataCollection::setMembersFromVector(const std::vector<Object*>& objects)
{
    for (Object* member : members)
        detach(member);
    members.clear();
    // The views must lose the old members before the new ones are filed, or they would keep
    // objects this collection has dropped.
    clearFilters();
    addAllFromVector(objects);
}

void DataCollection::setMembersFromList(const std::list<Object*>& objects)
{
    setMembersFromVector(std::vector<Object*>(objects.begin(), objects.end()));
}

// Null is ignored and an object is held at most once. Adding it again leaves the list alone, but
// notifies listeners and files the object into the views again.
void DataCollection::add(Object* object, bool watch)
{
    if (!object)
        return;
    if (contains(object)) {
        notifyAnyPropertyListeners();
        fileMember(object);
        return;
    }
    object->createBindings();
    // Gives the view a listener of its own beside the root's. It is skipped on a plain collection,
    // where attach registers that same listener anyway.
    if (watch && isFilterView() && !object->hasAnyPropertyListenerOf(this))
        object->addAnyPropertyListener(FunctorWrapper(this, &DataCollection::onMemberPropertyChanged));
    attach(object);
    members.push_back(object);
    // The new member sits at the end, so the remembered sort is run again over the whole list to
    // move it into place.
    if (!sortName.empty())
        sortBy(sortName, sortDirection, sortCaseSensitive);
    updateSize();
    // Comes last, so the list and the size are already up to date when views start to notify.
    fileMember(object);
}

// Works like repeated add calls without watch, except that sorting and the size update happen once
// after the loop. An object listed twice is caught on its second turn, because the first is
// already in the list.
void DataCollection::addAllFromVector(const std::vector<Object*>& objects)
{
    for (Object* object : objects) {
        if (!object)
            continue;
        if (contains(object)) {
            notifyAnyPropertyListeners();
            fileMember(object);
            continue;
        }
        attach(object);
        members.push_back(object);
        fileMember(object);
    }
    if (!sortName.empty())
        sortBy(sortName, sortDirection, sortCaseSensitive);
    updateSize();
}

void DataCollection::addAllFromList(const std::list<Object*>& objects)
{
    addAllFromVector(std::vector<Object*>(objects.begin(), objects.end()));
}

// Null and objects not held are ignored without touching the size. Otherwise the object also
// leaves the views, and through them the views made from those.
void DataCollection::remove(Object* object)
{
    if (!object)
        return;
    auto it = std::find(members.begin(), members.end(), object);
    if (it == members.end())
        return;
    members.erase(it);
    detach(object);
    updateSize();
    unfileMember(object);
}

// An unknown id gives null from findById, which remove ignores.
void DataCollection::removeById(int32_t objectId)
{
    remove(findById(objectId));
}

void DataCollection::removeAllInVector(const std::vector<Object*>& objects)
{
    for (Object* object : objects) {
        auto it = std::find(members.begin(), members.end(), object);
        if (it == members.end())
            continue;
        members.erase(it);
        detach(object);
        unfileMember(object);
    }
    // Written once for the whole batch, even if none of the objects was held.
    updateSize();
}

void DataCollection::removeAllInList(const std::list<Object*>& objects)
{
    removeAllInVector(std::vector<Object*>(objects.begin(), objects.end()));
}

void DataCollection::refreshFilter()
{
    if (!isFilterView())
        return;
    // Collected first and removed afterwards, as removing a member inside the loop would
    // invalidate the iterator in use.
    std::list<Object*> stale;
    for (Object* member : members)
        if (declaredType(member, propertyName) != filterType || !matchesView(member))
            stale.push_back(member);
    removeAllInList(stale);
}

void DataCollection::clear()
{
    // Must run before the list is emptied, because it is the only record of which objects carry
    // our listeners.
    for (Object* member : members)
        detach(member);
    members.clear();
    setIntProperty(kSize, 0, false);
    clearFilters();
}

// ---- queries -----------------------------------------------------------------

bool DataCollection::contains(const Object* object) const
{
    return std::find(members.begin(), members.end(), object) != members.end();
}

bool DataCollection::hasMember(const Object* object) const
{
    return contains(object);
}

Object* DataCollection::findById(int32_t objectId) const
{
    for (Object* member : members)
        if (member->getId() == objectId)
            return member;
    return nullptr;
}

// With 5 members, -1 becomes 4, the last one, while -6 becomes -1 and gives null. The list is
// walked from the front, so the cost grows with the index.
Object* DataCollection::getAt(int index) const
{
    int count = static_cast<int>(members.size());
    if (index < 0)
        index += count;
    if (index < 0 || index >= count)
        return nullptr;
    return *std::next(members.begin(), index);
}

int DataCollection::indexOf(const Object* object) const
{
    int index = 0;
    for (Object* member : members) {
        if (member == object)
            return index;
        ++index;
    }
    return -1;
}

Object* DataCollection::getRandom(bool synced) const
{
    if (members.empty())
        return nullptr;
    return getAt(drawIndex(static_cast<int>(members.size()), synced));
}

// Gathers all members sharing the best key in one pass, then draws among them. Looking for the
// lowest of 7, 3, 9, 3, the candidates go from {7} to {3}, stay so at 9 and end as both 3s, so the
// draw is between 0 and 1. Members without the property are passed over.
Object* DataCollection::pickBy(const std::string& property, bool synced, bool lowest) const
{
    int type = kNoKey;
    std::vector<Object*> candidates;
    for (Object* member : members) {
        if (!hasProperty(member, property))
            continue;
        // The first member with a known type decides how all later keys are read, so comparisons
        // in one call use a single getter.
        if (type == kNoKey)
            type = declaredType(member, property);
        if (candidates.empty()) {
            candidates.push_back(member);
            continue;
        }
        int order = compareKeys(member, candidates.front(), property, type, true);
        if (lowest ? order < 0 : order > 0) {
            // A strictly better key makes every earlier candidate obsolete; an equal one joins
            // them below.
            candidates.clear();
            candidates.push_back(member);
        } else if (order == 0) {
            candidates.push_back(member);
        }
    }
    if (candidates.empty())
        return nullptr;
    return candidates[static_cast<size_t>(drawIndex(static_cast<int>(candidates.size()), synced))];
}

Object* DataCollection::getLowestBy(const std::string& property, bool synced) const
{
    return pickBy(property, synced, true);
}

Object* DataCollection::getHighestBy(const std::string& property, bool synced) const
{
    return pickBy(property, synced, false);
}

std::list<Object*> DataCollection::getList() const
{
    return members;
}

std::vector<Object*> DataCollection::getVector() const
{
    return std::vector<Object*>(members.begin(), members.end());
}

// An object that does not declare the property never matches, not even with code 1 (not equal).
// The three variants below keep the same rule.
bool DataCollection::matchesInt(const Object* object, const std::string& property, int32_t value, int comparison) const
{
    return object && hasProperty(object, property) && compareWith(object->getIntProperty(property), value, comparison);
}

bool DataCollection::matchesFloat(const Object* object, const std::string& property, float value, int comparison) const
{
    return object && hasProperty(object, property) && compareWith(object->getFloatProperty(property), value, comparison);
}

bool DataCollection::matchesDouble(const Object* object, const std::string& property, double value,
                                   int comparison) const
{
    return object && hasProperty(object, property)
        && compareWith(object->getDoubleProperty(property), value, comparison);
}

bool DataCollection::matchesString(const Object* object, const std::string& property, const std::string& value,
                                   int comparison) const
{
    return object && hasProperty(object, property)
        && compareWith(object->getStringProperty(property), value, comparison);
}

// Results keep the member order, so they follow the current sort. The returned vector is a
// snapshot, unlike the views from getIntFilter and its siblings.
std::vector<Object*> DataCollection::findAllByInt(const std::string& property, int32_t value, int comparison) const
{
    std::vector<Object*> found;
    for (Object* member : members)
        if (matchesInt(member, property, value, comparison))
            found.push_back(member);
    return found;
}

std::vector<Object*> DataCollection::findAllByFloat(const std::string& property, float value, int comparison) const
{
    std::vector<Object*> found;
    for (Object* member : members)
        if (matchesFloat(member, property, value, comparison))
            found.push_back(member);
    return found;
}

std::vector<Object*> DataCollection::findAllByDouble(const std::string& property, double value, int comparison) const
{
    std::vector<Object*> found;
    for (Object* member : members)
        if (matchesDouble(member, property, value, comparison))
            found.push_back(member);
    return found;
}

std::vector<Object*> DataCollection::findAllByString(const std::string& property, const std::string& value,
                                                     int comparison) const
{
    std::vector<Object*> found;
    for (Object* member : members)
        if (matchesString(member, property, value, comparison))
            found.push_back(member);
    return found;
}

// Stops at the first match in member order, so after a sort it gives the match that ranks first.
Object* DataCollection::findFirstByInt(const std::string& property, int32_t value, int comparison) const
{
    for (Object* member : members)
        if (matchesInt(member, property, value, comparison))
            return member;
    return nullptr;
}

Object* DataCollection::findFirstByFloat(const std::string& property, float value, int comparison) const
{
    for (Object* member : members)
        if (matchesFloat(member, property, value, comparison))
            return member;
    return nullptr;
}

Object* DataCollection::findFirstByDouble(const std::string& property, double value, int comparison) const
{
    for (Object* member : members)
        if (matchesDouble(member, property, value, comparison))
            return member;
    return nullptr;
}

Object* DataCollection::findFirstByString(const std::string& property, const std::string& value, int comparison) const
{
    for (Object* member : members)
        if (matchesString(member, property, value, comparison))
            return member;
    return nullptr;
}

// Builds the full result vector just to take its size; where only existence matters,
// findFirstByInt can stop earlier.
int DataCollection::countByInt(const std::string& property, int32_t value, int comparison) const
{
    return static_cast<int>(findAllByInt(property, value, comparison).size());
}

int DataCollection::countByFloat(const std::string& property, float value, int comparison) const
{
    return static_cast<int>(findAllByFloat(property, value, comparison).size());
}

int DataCollection::countByDouble(const std::string& property, double value, int comparison) const
{
    return static_cast<int>(findAllByDouble(property, value, comparison).size());
}

int DataCollection::countByString(const std::string& property, const std::string& value, int comparison) const
{
    return static_cast<int>(findAllByString(property, value, comparison).size());
}

// ---- views -------------------------------------------------------------------

template <class V>
DataCollection* DataCollection::getFilter(ViewCache<V>& cache, int type, const std::string& property, const V& value,
                                          int comparison, const std::string& valueText)
{
    // Comparison and property form the outer key and the value the inner one: "hp" less than 10 is
    // found under "2//hp", then 10. Asking again with the same three returns the same view.
    auto& byValue = cache[std::to_string(comparison) + "//" + property];
    auto hit = byValue.find(value);
    if (hit != byValue.end())
        return hit->second;

    auto* view = new DataCollection(nullptr);
    // Has to be set before the view is filled, because attach registers the change listener on
    // root. Taking our root rather than this keeps one root for views of views.
    view->root = root;
    // For a collection named "units", a view on "hp" with value 10 is named "units+hp10". The
    // comparison is not part of it, so views differing only in that share a name.
    view->name = name + "+" + property + valueText;
    view->filterType = type;
    view->propertyName = property;
    view->comparison = comparison;
    if constexpr (std::is_same_v<V, int32_t>)
        view->intValue = value;
    else if constexpr (std::is_same_v<V, float>)
        view->floatValue = value;
    else if constexpr (std::is_same_v<V, double>)
        view->doubleValue = value;
    else
        view->stringValue = value;
    byValue[value] = view;
    std::vector<Object*> found;
    // Only our own members are tested, so a view made from a view can never hold more than its
    // parent does.
    for (Object* member : members)
        if (view->matchesView(member))
            found.push_back(member);
    view->addAllFromVector(found);
    return view;
}

// The four public variants pair a cache with its KeyType and supply the value as text, which is
// used for the view's name alone.
DataCollection* DataCollection::getIntFilter(const std::string& property, int32_t value, int comparison)
{
    return getFilter<int32_t>(intViews, kIntKey, property, value, comparison, intToString(value));
}

DataCollection* DataCollection::getFloatFilter(const std::string& property, float value, int comparison)
{
    return getFilter<float>(floatViews, kFloatKey, property, value, comparison, floatToString(value));
}

DataCollection* DataCollection::getDoubleFilter(const std::string& property, double value, int comparison)
{
    return getFilter<double>(doubleViews, kDoubleKey, property, value, comparison, doubleToString(value));
}

DataCollection* DataCollection::getStringFilter(const std::string& property, const std::string& value, int comparison)
{
    return getFilter<std::string>(stringViews, kStringKey, property, value, comparison, value);
}

// ---- sorting -----------------------------------------------------------------

void DataCollection::sortBy(const std::string& property, int direction, bool caseSensitive)
{
    // Ends the remembered sort but leaves the members in their present order. With no sort set
    // there is nothing to end, so no property is written.
    if (property.empty()) {
        if (sortName.empty())
            return;
        sortName.clear();
        sortDirection = direction;
        sortCaseSensitive = caseSensitive;
        setStringProperty(kSort, "", true);
        return;
    }

    // Members without the property are set aside, since they have no key to compare, and rejoin at
    // the end in their old order.
    std::list<Object*> keyed;
    std::list<Object*> unkeyed;
    int type = kNoKey;
    for (Object* member : members) {
        if (hasProperty(member, property)) {
            if (type == kNoKey)
                type = declaredType(member, property);
            keyed.push_back(member);
        } else {
            unkeyed.push_back(member);
        }
    }

    // Stable insertion: equal keys keep their member order.
    std::list<Object*> sorted;
    // Each member goes in front of the first one that must come after it, and passes equal keys.
    // Ascending, the keys 3, 1, 3 grow as [3], [1, 3], [1, 3, 3], with the later 3 behind the
    // earlier. The time grows with the square of the member count.
    for (Object* member : keyed) {
        auto place = sorted.begin();
        for (; place != sorted.end(); ++place) {
            int order = compareKeys(*place, member, property, type, caseSensitive);
            // Any direction other than 0 or 1 puts each member at the front, which reverses the
            // order of those that have the property.
            bool before = direction == 0 ? order > 0 : direction == 1 ? order < 0 : true;
            if (before)
                break;
        }
        sorted.insert(place, member);
    }
    sorted.splice(sorted.end(), unkeyed);

    members.swap(sorted);
    // Remembered for later additions. A change to a member's key does not move it by itself; the
    // order is restored at the next addition or sortBy call.
    sortName = property;
    sortDirection = direction;
    sortCaseSensitive = caseSensitive;
    // Written after the swap, so whoever reacts to the property already finds the new order.
    setStringProperty(kSort, property, true);
}

std::string DataCollection::getName() const
{
    return name;
}

// A plain collection keeps itself as root from the constructor; getFilter is what points a view at
// another one.
bool DataCollection::isFilterView() const
{
    return root != this;
}
