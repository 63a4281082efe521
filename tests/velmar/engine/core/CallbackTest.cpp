/*
 * Checks FunctorWrapper, which stores an object with a member function, or a plain function, for a
 * later call, and SafeIterable, which lets a container be changed while it is being iterated.
 * Calls are read back from logs: each Base object keeps its own, while the plain functions share
 * plainLog. The iteration tests compare addresses and contents to show when a copy is made and
 * which nesting level sees which change. A beginIteration() needs its endIteration(), as changes
 * made inside move outward at that point.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/core/SafeIterable.h"

namespace {

// Global because plain functions have no object to log to; a test has to clear it before it calls
// them.
std::vector<std::string> plainLog;
void plainInt(int32_t v)
{
    plainLog.push_back("plainInt " + std::to_string(v));
}
void plainOther(int32_t v)
{
    plainLog.push_back("plainOther " + std::to_string(v));
}
void plainEvent(Event* e)
{
    plainLog.push_back("plainEvent " + std::to_string(e->type));
}

// One handler per argument kind, as the wrapper takes its kind from the signature. onInt and
// onOtherInt share a signature, so on one object they differ by member address alone.
class Base : public Object {
public:
    std::vector<std::string> log;
    virtual void onEvent(Event* e) { log.push_back("base " + std::to_string(e->type)); }
    void onInt(int32_t v) { log.push_back("int " + std::to_string(v)); }
    void onOtherInt(int32_t v) { log.push_back("other " + std::to_string(v)); }
    void onVoid() { log.push_back("void"); }
    void onString(const std::string& s) { log.push_back("string " + s); }
    void onDouble(double d) { log.push_back("double " + std::to_string(d)); }
    void onData(Data* d) { log.push_back(d ? "data" : "null data"); }
};

class Derived : public Base {
public:
    void onEvent(Event* e) override { log.push_back("derived " + std::to_string(e->type)); }
};

// A class whose Object part does not sit at its start.
struct Padding {
    virtual ~Padding() = default;
    int pad = 0;
};
// Padding comes first and has a virtual destructor, so the Object part lies behind it and its
// address differs from that of the whole object.
class Offset : public Padding, public Object {
public:
    void onVoid() {}
};

TEST(FunctorWrapperTest, Equality)
{
    Base a;
    Base b;
    struct Case {
        FunctorWrapper left;
        FunctorWrapper right;
        bool equal;
        const char* what;
    };
    const Case cases[] = {
        {FunctorWrapper(&a, &Base::onInt), FunctorWrapper(&a, &Base::onInt), true, "same object and member"},
        {FunctorWrapper(&a, &Base::onInt), FunctorWrapper(&b, &Base::onInt), false, "different objects"},
        {FunctorWrapper(&a, &Base::onInt), FunctorWrapper(&a, &Base::onOtherInt), false, "different members"},
        {FunctorWrapper(&a, &Base::onEvent), FunctorWrapper(&a, &Base::onEvent), true, "same virtual member"},
        {FunctorWrapper(&plainInt), FunctorWrapper(&plainInt), true, "same plain function"},
        {FunctorWrapper(&plainInt), FunctorWrapper(&plainOther), false, "different plain functions"},
        {FunctorWrapper(&plainInt), FunctorWrapper(&a, &Base::onInt), false, "plain against member"},
        {FunctorWrapper(&a, &Base::onInt), FunctorWrapper(&plainInt), false, "member against plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left.equals(c.right), c.equal) << c.what;
        // Repeated with a copy on the left, since a copied wrapper must compare like its source.
        EXPECT_EQ(FunctorWrapper(c.left).equals(c.right), c.equal) << c.what << " (copy)";
    }
}

TEST(FunctorWrapperTest, KindsAndTargets)
{
    Base a;
    Offset offset;
    // Member functions give even numbers here and plain ones the number after: int is 8 and 9,
    // Event* is 12 and 13.
    EXPECT_EQ(FunctorWrapper(&a, &Base::onVoid).getFunctionType(), 0);
    EXPECT_EQ(FunctorWrapper(&a, &Base::onDouble).getFunctionType(), 2);
    EXPECT_EQ(FunctorWrapper(&a, &Base::onInt).getFunctionType(), 8);
    EXPECT_EQ(FunctorWrapper(&a, &Base::onString).getFunctionType(), 10);
    EXPECT_EQ(FunctorWrapper(&a, &Base::onEvent).getFunctionType(), 12);
    EXPECT_EQ(FunctorWrapper(&a, &Base::onData).getFunctionType(), 14);
    EXPECT_EQ(FunctorWrapper(&plainInt).getFunctionType(), 9);
    EXPECT_EQ(FunctorWrapper(&plainEvent).getFunctionType(), 13);

    EXPECT_TRUE(FunctorWrapper(&a, &Base::onInt).isBoundTo(&a));
    EXPECT_TRUE(FunctorWrapper(&plainInt).isBoundTo(nullptr));
    // Targets compare by their Object part, whatever the class layout.
    const Object* asObject = &offset;
    // Shows that the two addresses really differ; without that the next check would prove nothing.
    EXPECT_NE(static_cast<const void*>(asObject), static_cast<const void*>(&offset));
    EXPECT_TRUE(FunctorWrapper(&offset, &Offset::onVoid).isBoundTo(asObject));
}

TEST(FunctorWrapperTest, CallsReachOnlyTheirOwnKind)
{
    Derived d;
    FunctorWrapper onInt(&d, &Base::onInt);
    FunctorWrapper onEvent(&d, &Base::onEvent);
    Event e(3);
    // A call of another kind is dropped without conversion: callFloat(1.0f) doesn't reach a
    // handler that takes an int.
    onInt.callEvent(&e);
    onInt.callFloat(1.0f);
    onInt.callVoid();
    onEvent.callInt(1);
    EXPECT_TRUE(d.log.empty());

    onInt.callInt(4);
    onEvent.callEvent(&e);  // virtual: the object's current class answers
    FunctorWrapper(&d, &Base::onString).callString("s");
    FunctorWrapper(&d, &Base::onData).callData(nullptr);
    EXPECT_EQ(d.log, (std::vector<std::string>{"int 4", "derived 3", "string s", "null data"}));

    plainLog.clear();
    FunctorWrapper plain(&plainInt);
    plain.callEvent(&e);
    plain.callDouble(1.0);
    plain.callInt(2);
    FunctorWrapper().callInt(5);  // empty: nothing
    EXPECT_EQ(plainLog, std::vector<std::string>{"plainInt 2"});
}

TEST(FunctorWrapperTest, CopyOutlivesTheOriginal)
{
    Base a;
    auto original = std::make_unique<FunctorWrapper>(&a, &Base::onInt);
    FunctorWrapper copy(*original);
    FunctorWrapper assigned;
    assigned = *original;
    // From here the copies stand alone; a copy that leaned on the original's state would now be
    // calling through freed memory.
    original.reset();
    copy.callInt(1);
    assigned.callInt(2);
    EXPECT_EQ(a.log, (std::vector<std::string>{"int 1", "int 2"}));

    std::vector<FunctorWrapper> grown;
    for (int i = 0; i < 50; ++i)
        grown.push_back(FunctorWrapper(&a, &Base::onInt));  // moved on every reallocation
    a.log.clear();
    grown.front().callInt(7);
    grown.back().callInt(8);
    EXPECT_EQ(a.log, (std::vector<std::string>{"int 7", "int 8"}));
}

using IntList = std::vector<int>;

TEST(SafeIterableTest, IterationSeesItsSnapshot)
{
    SafeIterable<IntList> list;
    list.getWritable() = {1, 2};
    const IntList* before = list.peek();

    // Without changes nothing is copied.
    const IntList& quiet = list.beginIteration();
    // Same address, so a pass without writes costs no copy.
    EXPECT_EQ(&quiet, before);
    list.endIteration();
    EXPECT_EQ(list.peek(), before);

    const IntList& outer = list.beginIteration();
    // The first write inside an iteration goes to a copy, {1, 2, 3}, and outer keeps reading {1,
    // 2}.
    list.getWritable().push_back(3);
    EXPECT_EQ(outer, (IntList{1, 2}));
    {
        // A nested iteration sees the enclosing level's changes so far.
        const IntList& inner = list.beginIteration();
        EXPECT_EQ(inner, (IntList{1, 2, 3}));
        list.getWritable().push_back(4);
        EXPECT_EQ(inner, (IntList{1, 2, 3}));
        list.endIteration();
    }
    EXPECT_EQ(outer, (IntList{1, 2}));
    // Ending the inner level handed its {1, 2, 3, 4} outward. Had the outer level gone on with its
    // own {1, 2, 3}, the 4 would be lost here.
    list.getWritable().push_back(5);  // the outer level writes on top of the inner change
    EXPECT_EQ(*list.peek(), (IntList{1, 2, 3, 4, 5}));
    list.endIteration();

    EXPECT_EQ(list.depth(), 0);
    EXPECT_EQ(*list.peek(), (IntList{1, 2, 3, 4, 5}));
    list.getWritable().push_back(6);
    EXPECT_EQ(*list.peek(), (IntList{1, 2, 3, 4, 5, 6}));
}

TEST(SafeIterableTest, ChangesOnlyInTheInnerLevel)
{
    SafeIterable<IntList> list;
    list.getWritable() = {1};
    const IntList& outer = list.beginIteration();
    const IntList& middle = list.beginIteration();
    const IntList& inner = list.beginIteration();
    list.getWritable().push_back(2);
    list.endIteration();
    (void)inner;
    EXPECT_EQ(middle, IntList{1});
    // A second nested iteration at the same depth sees the change.
    EXPECT_EQ(list.beginIteration(), (IntList{1, 2}));
    list.endIteration();
    // Ends middle, then outer. Neither wrote anything, and the inner change must still reach the
    // list itself.
    list.endIteration();
    EXPECT_EQ(outer, IntList{1});
    list.endIteration();
    EXPECT_EQ(*list.peek(), (IntList{1, 2}));
}

TEST(SafeIterableTest, ClearInsideAnIterationKeepsTheSnapshot)
{
    SafeIterable<IntList> list;
    list.getWritable() = {1, 2};
    const IntList& running = list.beginIteration();
    list.clear();
    EXPECT_EQ(running, (IntList{1, 2}));
    list.endIteration();
    // Cleared inside an iteration the list ends up empty but present, while the clear() outside
    // leaves peek() at null; callers of peek() must handle both.
    EXPECT_TRUE(list.peek()->empty());
    list.clear();
    EXPECT_EQ(list.peek(), nullptr);
}

TEST(SafeIterableDeathTest, NestingBeyondTheLimitStops)
{
    // The loop begins kMaxDepth + 1 iterations, one past the limit. It runs in a child process, so
    // the levels left open don't touch the other tests.
    EXPECT_DEATH(
        {
            SafeIterable<IntList> list;
            for (int i = 0; i <= SafeIterable<IntList>::kMaxDepth; ++i)
                list.beginIteration();
        },
        "");
}

} // namespace
