/*
 * Checks how a DataCollection stores, orders and searches its members, and how its filter views
 * keep in step with property changes. Members builds and owns the tagged objects, while a
 * collection only refers to them, and tags() turns a collection's iteration order into one string
 * to compare. Counter records the notices a collection sends. A view is obtained from its parent,
 * follows later changes because the root listens to the members, and is released when the parent
 * is destroyed. Released objects are deleted by a flush, which the fixture runs after each test
 * body.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/core/DataBindings.h"
#include "velmar/engine/core/DataCollection.h"
#include "velmar/engine/math/Random.h"

namespace {

// Size and sort notices are stored with their values, so a test can check their order and also
// that no extra one arrived. The any-property callback receives no value and is only counted.
class Counter : public Object {
public:
    int any = 0;
    std::vector<int32_t> sizes;
    std::vector<std::string> sorts;
    void onAny() { ++any; }
    void onSize(int32_t v) { sizes.push_back(v); }
    void onSort(const std::string& v) { sorts.push_back(v); }
};

// Members named by a "tag" string, with optional int properties.
class Members {
public:
    // The returned pointer is still owned by Members. Each object has its own allocation, so
    // earlier pointers stay valid when the vector grows.
    Object* make(const std::string& tag)
    {
        objects.push_back(std::make_unique<Object>());
        objects.back()->addStringProperty("tag", tag, false);
        return objects.back().get();
    }
    Object* make(const std::string& tag, const std::string& property, int32_t value)
    {
        Object* o = make(tag);
        o->addIntProperty(property, value, false);
        return o;
    }
    // Tests declare their Members before their collections. Locals are destroyed in reverse order,
    // so a collection can still take its listeners off living objects.
    std::vector<std::unique_ptr<Object>> objects;
};

// Views are released with their parent; the frame's flush deletes them.
class DataCollectionTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone, so views released by a collection's
    // destructor are already waiting to be deleted.
    void TearDown() override { flushReleasedObjects(); }
};

// Joins the tags in iteration order, so a single comparison covers both which members are present
// and how they are ordered.
std::string tags(const DataCollection& c)
{
    std::string out;
    for (Object* o : c)
        out += o->getStringProperty("tag");
    return out;
}

TEST_F(DataCollectionTest, AddingAMemberTwiceKeepsOneEntryAndNotifiesInstead)
{
    Members m;
    Object* a = m.make("a");
    DataCollection c;
    Counter counter;
    c.addAnyPropertyListener(FunctorWrapper(&counter, &Counter::onAny));
    c.addPropertyListener("size", FunctorWrapper(&counter, &Counter::onSize));

    c.add(a);
    EXPECT_EQ(counter.sizes, std::vector<int32_t>{1});
    EXPECT_EQ(counter.any, 1);
    // Each of the three repeated adds sends one any-property notice, which takes the count from 1
    // to 4, while the member list and its size stay as they were.
    c.add(a);
    c.addAllFromList({a});
    c.addAllFromVector({a});
    EXPECT_EQ(c.getVector().size(), 1u);
    EXPECT_EQ(counter.sizes, std::vector<int32_t>{1});  // unchanged count: no size notice
    EXPECT_EQ(counter.any, 4);
    EXPECT_EQ(c.getIntProperty("size"), 1);
    EXPECT_TRUE(c.hasMember(a));
    EXPECT_EQ(c.indexOf(a), 0);
    EXPECT_EQ(c.findById(a->getId()), a);
}

// Negative positions count from the end: with three members, -1 is the last and -3 the first, and
// a position outside the range gives null. srands counts draws from the seeded generator, so the
// test can tell whether a call used it.
TEST_F(DataCollectionTest, PositionsAndRandomDraws)
{
    Members m;
    DataCollection c;
    EXPECT_EQ(c.getAt(0), nullptr);
    EXPECT_EQ(c.getAt(-1), nullptr);
    int32_t before = srands;
    EXPECT_EQ(c.getRandom(true), nullptr);
    EXPECT_EQ(srands, before);  // nothing to draw from: no draw

    Object* a = m.make("a");
    c.add(a);
    // A draw is made even when there is only one member to choose from, so the counter moves by
    // one.
    EXPECT_EQ(c.getRandom(true), a);
    EXPECT_EQ(srands, before + 1);
    c.add(m.make("b"));
    c.add(m.make("c"));
    EXPECT_EQ(c.getAt(0), a);
    EXPECT_EQ(c.getAt(-1)->getStringProperty("tag"), "c");
    EXPECT_EQ(c.getAt(-3), a);
    EXPECT_EQ(c.getAt(3), nullptr);
    EXPECT_EQ(c.indexOf(nullptr), -1);
    EXPECT_NE(c.getRandom(false), nullptr);
    EXPECT_EQ(srands, before + 1);  // the free generator is not counted
}

// The members go in as b, a, c, d with ranks 2, 1, 2 and none. Direction 0 is ascending and 1
// descending, both with b before c because their ranks are equal. Directions 2 and -1 give the
// ranked members in reverse member order, c, a, b. The member without a rank comes last in all
// four cases.
TEST_F(DataCollectionTest, SortingKeepsEqualKeysInMemberOrder)
{
    struct Case {
        int direction;
        const char* expected;
    };
    const Case cases[] = {{0, "abcd"}, {1, "bcad"}, {2, "cabd"}, {-1, "cabd"}};
    for (const Case& c : cases) {
        Members m;
        DataCollection collection;
        collection.addAllFromVector(
            {m.make("b", "rank", 2), m.make("a", "rank", 1), m.make("c", "rank", 2), m.make("d")});
        collection.sortBy("rank", c.direction, false);
        EXPECT_EQ(tags(collection), c.expected) << "direction " << c.direction;
        EXPECT_EQ(collection.getStringProperty("sort"), "rank");
    }
}

TEST_F(DataCollectionTest, StringKeysAndCase)
{
    Members m;
    DataCollection c;
    c.addAllFromVector({m.make("a"), m.make("B"), m.make("c")});
    // The last argument makes the comparison case-sensitive. With false, B sorts between a and c.
    c.sortBy("tag", 0, true);
    EXPECT_EQ(tags(c), "Bac");  // bytes: upper case first
    c.sortBy("tag", 0, false);
    EXPECT_EQ(tags(c), "aBc");
}

// The sort notice is sent once by sortBy and once by each of the two later adds, which gives three
// "rank" entries.
TEST_F(DataCollectionTest, SortedCollectionResortsOnEveryAdd)
{
    Members m;
    DataCollection c;
    Counter counter;
    c.addPropertyListener("sort", FunctorWrapper(&counter, &Counter::onSort));
    c.add(m.make("b", "rank", 2));
    c.sortBy("rank", 0, false);
    c.add(m.make("a", "rank", 1));
    c.add(m.make("c", "rank", 3));
    EXPECT_EQ(tags(c), "abc");
    EXPECT_EQ(counter.sorts, (std::vector<std::string>{"rank", "rank", "rank"}));

    // Dropping the sort key leaves the members in the order they have. The next add is then
    // appended, so the member with rank 0 ends up last although its rank is the lowest.
    c.sortBy("", 0, false);
    c.sortBy("", 0, false);  // already unsorted: nothing
    EXPECT_EQ(counter.sorts, (std::vector<std::string>{"rank", "rank", "rank", ""}));
    c.add(m.make("0", "rank", 0));
    EXPECT_EQ(tags(c), "abc0");
}

// The codes are 0 equal, 1 not equal, 2 less, 3 less or equal, 4 greater and 5 greater or equal;
// other codes match nothing. For the values 5, 10 and 20 against 10, code 3 counts 5 and 10, and
// code 4 counts only 20.
TEST_F(DataCollectionTest, QueriesByPropertyAndComparison)
{
    Members m;
    DataCollection c;
    Object* low = m.make("low", "hp", 5);
    Object* mid = m.make("mid", "hp", 10);
    Object* high = m.make("high", "hp", 20);
    Object* none = m.make("none");
    c.addAllFromVector({low, mid, high, none});

    const int expectedCounts[] = {1, 2, 1, 2, 1, 2, 0, 0};  // codes 0..5, then 6 and -1
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c.countByInt("hp", 10, codes[i]), expectedCounts[i]) << "comparison " << codes[i];
    // The search goes in member order: 5 fails "at least 10", so the member with exactly 10 is the
    // first match.
    EXPECT_EQ(c.findFirstByInt("hp", 10, 5), mid);
    EXPECT_EQ(c.findAllByInt("hp", 10, 1), (std::vector<Object*>{low, high}));  // no property: never matches
    EXPECT_EQ(c.findFirstByInt("hp", 100, 4), nullptr);

    // A property of another type reads as that type's zero.
    EXPECT_TRUE(c.matchesInt(none, "tag", 0, 0));
    // A missing property does not match even when compared with 0, unlike a property of another
    // type, which is read as 0.
    EXPECT_FALSE(c.matchesInt(none, "hp", 0, 0));
    EXPECT_FALSE(c.matchesInt(nullptr, "hp", 0, 0));

    EXPECT_EQ(c.countByString("tag", "m", 4), 2);  // "mid" and "none" sort after "m"
    EXPECT_TRUE(c.matchesString(mid, "tag", "midd", 2));  // a proper prefix first
    EXPECT_EQ(c.countByFloat("hp", 10.0f, 0), 0);  // int members read 0 as floats
}

TEST_F(DataCollectionTest, LowestAndHighestDrawAmongTies)
{
    Members m;
    DataCollection c;
    int32_t before = srands;
    EXPECT_EQ(c.getLowestBy("hp", true), nullptr);
    // A member without the property is no candidate. If it were read as 0, x would later beat the
    // two members with value 1 in the search for the lowest.
    c.add(m.make("x"));
    EXPECT_EQ(c.getLowestBy("hp", true), nullptr);
    EXPECT_EQ(srands, before);

    Object* a = m.make("a", "hp", 3);
    Object* b = m.make("b", "hp", 1);
    Object* d = m.make("d", "hp", 7);
    Object* e = m.make("e", "hp", 1);
    c.addAllFromVector({a, b, d, e});
    EXPECT_EQ(c.getHighestBy("hp", true), d);
    EXPECT_EQ(srands, before + 1);  // one candidate still costs one draw
    // Members b and e tie at 1 and the draw decides between them, so either is accepted, but the
    // draw itself must be counted.
    Object* lowest = c.getLowestBy("hp", true);
    EXPECT_TRUE(lowest == b || lowest == e);
    EXPECT_EQ(srands, before + 2);
}

// The view keeps members with hp above 10, so it starts with a (12) and without b (3). Each
// property change on a member of the root files that member again, with no call to the view.
TEST_F(DataCollectionTest, ViewFollowsItsMembersProperties)
{
    Members m;
    DataCollection units;
    units.name = "units";
    Object* a = m.make("a", "hp", 12);
    Object* b = m.make("b", "hp", 3);
    units.addAllFromVector({a, b});

    DataCollection* strong = units.getIntFilter("hp", 10, 4);
    // Asking again with the same property, value and comparison returns the existing view; another
    // comparison gives a different one.
    EXPECT_EQ(units.getIntFilter("hp", 10, 4), strong);
    EXPECT_NE(units.getIntFilter("hp", 10, 5), strong);
    EXPECT_TRUE(strong->isFilterView());
    EXPECT_FALSE(units.isFilterView());
    // A view's name is the parent's name, a plus sign, the property and the value. Floats are
    // written with six decimals, and the comparison code does not appear.
    EXPECT_EQ(strong->getName(), "units+hp10");
    EXPECT_EQ(units.getFloatFilter("hp", 1.5f, 0)->getName(), "units+hp1.500000");
    EXPECT_EQ(units.getStringFilter("tag", "a", 0)->getName(), "units+taga");
    EXPECT_EQ(tags(*strong), "a");

    // The value 10 equals the bound, which "greater" does not accept, so the member leaves; 11
    // brings it back.
    a->setIntProperty("hp", 10);
    EXPECT_EQ(tags(*strong), "");
    EXPECT_EQ(strong->getIntProperty("size"), 0);
    a->setIntProperty("hp", 11);
    EXPECT_EQ(tags(*strong), "a");
    b->setIntProperty("hp", 30);
    EXPECT_EQ(tags(*strong), "ab");

    // Members joining and leaving the parent are filed into and out of its views.
    Object* c = m.make("c", "hp", 50);
    units.add(c);
    EXPECT_EQ(tags(*strong), "abc");
    units.remove(a);
    EXPECT_EQ(tags(*strong), "bc");
    a->setIntProperty("hp", 99);  // no longer watched by the root
    EXPECT_EQ(tags(*strong), "bc");
    // Leaving the root removes both the root's any-property listener and the view's listener for
    // the member's deletion.
    EXPECT_FALSE(a->hasAnyPropertyListenerOf(&units));
    EXPECT_FALSE(a->hasPropertyListenerOf("deleted", strong));
}

// The inner view holds what passes both filters: team equal to 1, then hp above 10. A change seen
// by the root has to travel down through the outer view to reach it.
TEST_F(DataCollectionTest, ViewsOfViewsFollowTheRoot)
{
    Members m;
    DataCollection units;
    Object* a = m.make("a", "team", 1);
    a->addIntProperty("hp", 20, false);
    Object* b = m.make("b", "team", 2);
    b->addIntProperty("hp", 20, false);
    units.addAllFromVector({a, b});

    DataCollection* team1 = units.getIntFilter("team", 1, 0);
    DataCollection* healthy = team1->getIntFilter("hp", 10, 4);
    EXPECT_EQ(tags(*healthy), "a");
    a->setIntProperty("hp", 5);
    EXPECT_EQ(tags(*healthy), "");
    a->setIntProperty("hp", 15);
    EXPECT_EQ(tags(*healthy), "a");
    // One change moves b through two levels: it joins team1 and, as its hp is already 20, the
    // inner view as well.
    b->setIntProperty("team", 1);
    EXPECT_EQ(tags(*team1), "ab");
    EXPECT_EQ(tags(*healthy), "ab");
    // The hp of a is still 15 and passes the inner filter, but a member that leaves the outer view
    // must leave the views below it too.
    a->setIntProperty("team", 3);
    EXPECT_EQ(tags(*team1), "b");
    EXPECT_EQ(tags(*healthy), "b");
}

TEST_F(DataCollectionTest, DestroyedMemberLeavesCollectionAndViews)
{
    Members m;
    Counter rootSizes;
    Counter viewSizes;
    DataCollection units;
    Object* a = m.make("a", "hp", 1);
    // Created outside Members because the test deletes it itself; a unique_ptr there would delete
    // it a second time.
    auto* doomed = new Object();
    doomed->addStringProperty("tag", "x", false);
    doomed->addIntProperty("hp", 1, false);
    units.addAllFromVector({a, doomed});
    DataCollection* view = units.getIntFilter("hp", 1, 0);
    // The listeners are added after both members are filed, so the only size each counter can
    // record is the drop from 2 to 1.
    units.addPropertyListener("size", FunctorWrapper(&rootSizes, &Counter::onSize));
    view->addPropertyListener("size", FunctorWrapper(&viewSizes, &Counter::onSize));

    delete doomed;
    EXPECT_EQ(tags(units), "a");
    EXPECT_EQ(tags(*view), "a");
    EXPECT_EQ(rootSizes.sizes, std::vector<int32_t>{1});
    EXPECT_EQ(viewSizes.sizes, std::vector<int32_t>{1});
}

TEST_F(DataCollectionTest, RefreshFilterRequiresTheViewsType)
{
    Members m;
    DataCollection units;
    Object* a = m.make("a", "hp", 0);
    units.add(a);
    DataCollection* zero = units.getIntFilter("hp", 0, 0);
    EXPECT_EQ(tags(*zero), "a");

    // Redeclared as a string: it still reads 0 as an int, so it stays filed...
    a->removeProperty("hp");
    a->addStringProperty("hp", "zero", false);
    EXPECT_EQ(tags(*zero), "a");
    units.refreshFilter();  // a plain collection: nothing
    EXPECT_EQ(tags(units), "a");
    // ...until the view is refreshed, which also checks the type.
    zero->refreshFilter();
    EXPECT_EQ(tags(*zero), "");
    EXPECT_EQ(tags(units), "a");
}

TEST_F(DataCollectionTest, WatchedViewMembersNotifyTheView)
{
    Members m;
    DataCollection units;
    Object* a = m.make("a", "hp", 1);
    DataCollection* view = units.getIntFilter("hp", 1, 0);
    // The member is already in the view, and adding it with the watch flag gives the view its own
    // any-property listener beside the root's.
    view->add(a, true);
    EXPECT_TRUE(a->hasAnyPropertyListenerOf(view));
    EXPECT_TRUE(a->hasAnyPropertyListenerOf(&units));  // the root always watches
    units.add(a, true);  // watch means nothing to a plain collection
    EXPECT_FALSE(a->hasAnyPropertyListenerOf(nullptr));
}

// A batch counts as one change: adding three members sends size 3, removing b sends 2, and
// removing the other two together sends 0. Null, a stranger and the already removed b send
// nothing.
TEST_F(DataCollectionTest, RemovingAndReplacingMembers)
{
    Members m;
    Object* a = m.make("a");
    Object* b = m.make("b");
    Object* c = m.make("c");
    DataCollection units;
    Counter sizes;
    units.addPropertyListener("size", FunctorWrapper(&sizes, &Counter::onSize));
    units.addAllFromVector({a, b, c});
    units.remove(nullptr);
    units.remove(m.make("stranger"));
    units.removeById(b->getId());
    EXPECT_EQ(tags(units), "ac");
    units.removeAllInVector({a, c, b});
    EXPECT_EQ(tags(units), "");
    EXPECT_EQ(sizes.sizes, (std::vector<int32_t>{3, 2, 0}));
    EXPECT_FALSE(a->hasPropertyListenerOf("deleted", &units));

    units.setMembersFromVector({b, c});
    // Replacing the members also takes over the order of the new list, and b, which is not in it,
    // loses its listeners.
    units.setMembersFromList({c, a});
    EXPECT_EQ(tags(units), "ca");
    EXPECT_FALSE(b->hasAnyPropertyListenerOf(&units));

    // The copy takes the members in order and listens to them on its own account, so clearing the
    // source leaves the copy's listeners in place.
    DataCollection copy(&units);
    EXPECT_EQ(tags(copy), "ca");
    EXPECT_EQ(copy.getIntProperty("size"), 2);
    units.clear();
    EXPECT_EQ(tags(units), "");
    EXPECT_EQ(units.getIntProperty("size"), 0);
    EXPECT_TRUE(c->hasAnyPropertyListenerOf(&copy));
    EXPECT_FALSE(c->hasAnyPropertyListenerOf(&units));
}

// The collection is on the heap so it can be destroyed while its member lives on. The view pointer
// may still be read after the delete, because a released object exists until the flush.
TEST_F(DataCollectionTest, DestroyingTheCollectionFreesMembersAndReleasesViews)
{
    Members m;
    Object* a = m.make("a", "hp", 1);
    auto* units = new DataCollection();
    units->add(a);
    DataCollection* view = units->getIntFilter("hp", 1, 0);
    view->getIntFilter("hp", 1, 0);
    delete units;
    EXPECT_FALSE(a->hasAnyPropertyListenerOf(nullptr));
    EXPECT_FALSE(a->getBindings()->listeners.peek()->count("deleted"));
    EXPECT_TRUE(view->isReleased());
    a->setIntProperty("hp", 2);  // the released views are not reached any more
    flushReleasedObjects();
}

} // namespace
