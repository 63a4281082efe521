#pragma once

#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

// An ordered, observable set of Objects (not owned), queried and filtered by
// the members' named properties. Filtered views are cached live collections
// that follow their members' property changes; a member that dies leaves every
// collection and view that holds it. Reports "size" (int) and "sort" (string).
//
// Comparison codes, member value against the given value: 0 equal, 1 not
// equal, 2 less, 3 less or equal, 4 greater, 5 greater or equal; others never match.
class DataCollection : public EventDispatcher {
public:
    explicit DataCollection(DataCollection* source = nullptr);
    ~DataCollection() override;

    virtual void onMemberDeleted(int32_t objectId);
    virtual void onMemberPropertyChanged();
    virtual void fileMember(Object* object);
    virtual void unfileMember(Object* object);
    virtual void clearFilters();
    virtual void updateFilters(Object* object, bool added);
    virtual void setMembersFromVector(const std::vector<Object*>& objects);
    virtual void setMembersFromList(const std::list<Object*>& objects);
    // With watch set on a view, the view itself also follows the object's changes.
    virtual void add(Object* object, bool watch = false);
    virtual void addAllFromVector(const std::vector<Object*>& objects);
    virtual void addAllFromList(const std::list<Object*>& objects);
    virtual void remove(Object* object);
    virtual void removeById(int32_t objectId);
    virtual void removeAllInVector(const std::vector<Object*>& objects);
    virtual void removeAllInList(const std::list<Object*>& objects);
    // Views only: drops members that no longer match; adds nothing.
    virtual void refreshFilter();
    virtual void clear();
    virtual bool contains(const Object* object) const;
    virtual Object* findById(int32_t objectId) const;
    // Negative indices count from the end; null when empty or out of range.
    virtual Object* getAt(int index) const;
    virtual Object* getRandom(bool synced) const;
    // Ties are broken by one random draw (always made when there is a candidate).
    virtual Object* getLowestBy(const std::string& property, bool synced) const;
    virtual Object* getHighestBy(const std::string& property, bool synced) const;
    virtual std::list<Object*> getList() const;
    virtual std::vector<Object*> getVector() const;

    virtual std::vector<Object*> findAllByInt(const std::string& property, int32_t value, int comparison) const;
    virtual std::vector<Object*> findAllByFloat(const std::string& property, float value, int comparison) const;
    virtual std::vector<Object*> findAllByDouble(const std::string& property, double value, int comparison) const;
    virtual std::vector<Object*> findAllByString(const std::string& property, const std::string& value,
                                                 int comparison) const;
    virtual Object* findFirstByInt(const std::string& property, int32_t value, int comparison) const;
    virtual Object* findFirstByFloat(const std::string& property, float value, int comparison) const;
    virtual Object* findFirstByDouble(const std::string& property, double value, int comparison) const;
    virtual Object* findFirstByString(const std::string& property, const std::string& value, int comparison) const;
    // The cached live view, made on first request; owned by this collection.
    virtual DataCollection* getIntFilter(const std::string& property, int32_t value, int comparison);
    virtual DataCollection* getFloatFilter(const std::string& property, float value, int comparison);
    virtual DataCollection* getDoubleFilter(const std::string& property, double value, int comparison);
    virtual DataCollection* getStringFilter(const std::string& property, const std::string& value, int comparison);
    virtual int countByInt(const std::string& property, int32_t value, int comparison) const;
    virtual int countByFloat(const std::string& property, float value, int comparison) const;
    virtual int countByDouble(const std::string& property, double value, int comparison) const;
    virtual int countByString(const std::string& property, const std::string& value, int comparison) const;
    virtual bool matchesInt(const Object* object, const std::string& property, int32_t value, int comparison) const;
    virtual bool matchesFloat(const Object* object, const std::string& property, float value, int comparison) const;
    virtual bool matchesDouble(const Object* object, const std::string& property, double value, int comparison) const;
    virtual bool matchesString(const Object* object, const std::string& property, const std::string& value,
                               int comparison) const;
    // Direction 0 ascending, 1 descending; members without the property go last.
    // An empty property stops keeping the members sorted.
    virtual void sortBy(const std::string& property, int direction, bool caseSensitive);
    virtual bool hasMember(const Object* object) const;
    virtual int indexOf(const Object* object) const;
    virtual std::string getName() const;
    virtual bool isFilterView() const;

    std::list<Object*>::const_iterator begin() const { return members.begin(); }
    std::list<Object*>::const_iterator end() const { return members.end(); }

private:
    // Orders NaN after every number so that a NaN view value cannot break the cache.
    struct FloatOrder {
        template <class F>
        bool operator()(F a, F b) const
        {
            return std::isnan(b) ? !std::isnan(a) : a < b;
        }
    };

    template <class V>
    using ViewCache = std::map<std::string, std::map<V, DataCollection*, std::conditional_t<std::is_floating_point_v<V>, FloatOrder, std::less<V>>>>;

    void attach(Object* object);
    void detach(Object* object);
    void updateSize();
    bool matchesView(const Object* object) const;
    template <class V>
    DataCollection* getFilter(ViewCache<V>& cache, int type, const std::string& property, const V& value,
                              int comparison, const std::string& valueText);
    Object* pickBy(const std::string& property, bool synced, bool lowest) const;

    int32_t filterType = 0;  // 0 int, 1 float, 2 double, 3 string
    DataCollection* root;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    double doubleValue = 0.0;
    std::string stringValue;
    std::string sortName;
    int32_t sortDirection = 0;
    bool sortCaseSensitive = false;
    std::list<Object*> members;
    ViewCache<int32_t> intViews;
    ViewCache<float> floatViews;
    ViewCache<double> doubleViews;
    ViewCache<std::string> stringViews;
    int32_t comparison = 0;
    std::string propertyName;
};
