/*
 * Tests Object's property bindings, listeners, deferred release, links, weak references and saved
 * property text. A Probe turns each callback into a prefixed string, so a test can compare which
 * kind of listener ran, with what value and in what order. The property tests declare or bind
 * names on a local Object, change them, and read back the value, the bound variable and the
 * Probe's log. The deletion tests destroy a target or its holder and check that no pointer or
 * listener is left behind. The text tests save one object and load the result into another that
 * binds the same names.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "velmar/engine/core/DataBindings.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/core/ReferenceBase.h"

namespace {

// Records what its listeners hear.
class Probe : public Object {
public:
    // The prefix keeps equal numbers of different kinds apart: 7 is logged as i7, f7.000000 or
    // d7.000000, depending on the listener called.
    std::vector<std::string> heard;

    void onInt(int32_t v) { heard.push_back("i" + std::to_string(v)); }
    void onFloat(float v) { heard.push_back("f" + std::to_string(v)); }
    void onDouble(double v) { heard.push_back("d" + std::to_string(v)); }
    void onString(const std::string& v) { heard.push_back("s" + v); }
    // Receives no value, so it finds the changed object through the global propertyChangeSource,
    // which is set when a change is announced. A null source is logged as text instead of being
    // dereferenced.
    void onAny()
    {
        heard.push_back("any:" + (propertyChangeSource ? propertyChangeSource->getIdString() : std::string("null")));
    }
};

// Counts its own deletions and may release another object from its destructor.
class Counted : public Object {
public:
    // The counter must outlive this object, because the destructor writes through the pointer. The
    // other object is not deleted here, only queued for release.
    explicit Counted(int* deletions, Object* releaseOnDelete = nullptr)
        : deletions(deletions), releaseOnDelete(releaseOnDelete)
    {
    }
    ~Counted() override
    {
        ++*deletions;
        // When the object dies in a flush, this adds to the release queue while that flush is
        // still running, which is the case DeferredDeletion checks.
        if (releaseOnDelete)
            releaseLater(releaseOnDelete);
    }

private:
    int* deletions;
    Object* releaseOnDelete;
};

// Ids come from one counter shared by the whole process. Apart from the very first object, the
// test therefore compares ids with each other and not with fixed numbers.
TEST(ObjectIdTest, CountsFromTheFirstObjectOfTheProcess)
{
    // The first object made is the global bus, created while the scheduled-call
    // listeners register during static initialisation.
    EXPECT_EQ(getGlobalEventDispatcher()->getId(), 1001);
    // No other Object may be created between these two, or their ids would no longer be
    // neighbours.
    Object a;
    Object b;
    EXPECT_EQ(b.getId(), a.getId() + 1);
    EXPECT_GT(a.getId(), 1001);
    EXPECT_EQ(a.getIdString(), std::to_string(a.getId()));
    EXPECT_EQ(a.getState(), -1);
    EXPECT_EQ(a.getClassName(), "Object");
    EXPECT_EQ(EventDispatcher().getClassName(), "EventDispatcher");
    std::string text = a.toString();
    // Only the tail from the colon on is compared. Without a colon, find gives npos and substr
    // throws, which fails the test as well.
    EXPECT_EQ(text.substr(text.find(':')), ":Object");
    EXPECT_EQ(a.getBindings(), nullptr);  // no container until first use
}

// Covers three ways to let go of an object: marking it with release, queueing it with
// releaseLater, and queueing it from another object's destructor.
TEST(ReleaseTest, DeferredDeletion)
{
    int deletions = 0;
    auto* marked = new Counted(&deletions);
    // release(0) marks the object without queueing it, so the flush below leaves it alive and the
    // test has to delete it by hand.
    marked->release(0);
    EXPECT_TRUE(marked->isReleased());
    marked->release(1);  // already released: not queued
    flushReleasedObjects();
    EXPECT_EQ(deletions, 0);
    delete marked;
    EXPECT_EQ(deletions, 1);

    deletions = 0;
    auto* twice = new Counted(&deletions);
    releaseLater(twice);
    releaseLater(twice);
    EXPECT_EQ(deletions, 0);
    flushReleasedObjects();
    EXPECT_EQ(deletions, 1);  // queued once, deleted once

    // One released from a destructor during the flush goes in the same flush.
    deletions = 0;
    auto* second = new Counted(&deletions);
    // The flush deletes this object first, and its destructor then queues second. Both deletions
    // must be counted before the flush returns.
    releaseLater(new Counted(&deletions, second));
    flushReleasedObjects();
    EXPECT_EQ(deletions, 2);
    // The queue must be empty by now; an entry left behind would be deleted a second time.
    flushReleasedObjects();
    EXPECT_EQ(deletions, 2);
}

// The last argument of the add calls decides whether an existing value is overwritten. An
// overwrite goes through the listeners like a normal change, and a declaration of another type
// leaves the property as it was.
TEST(PropertyTest, DeclaringRespectsTypeAndOverwrite)
{
    Probe listener;
    Object o;
    o.addIntProperty("hp", 3, false);
    o.addPropertyListener("hp", FunctorWrapper(&listener, &Probe::onInt));

    // hp already exists, so without overwrite the 3 stays and the listener hears nothing.
    o.addIntProperty("hp", 5, false);
    EXPECT_EQ(o.getIntProperty("hp"), 3);
    EXPECT_TRUE(listener.heard.empty());

    o.addIntProperty("hp", 5, true);
    EXPECT_EQ(o.getIntProperty("hp"), 5);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"i5"});

    listener.heard.clear();
    o.addFloatProperty("hp", 1.0f, true);  // declared as int: nothing happens
    // The force argument does not get past the type check: a float setter on an int property
    // neither stores nor notifies.
    o.setFloatProperty("hp", 2.0f, true);
    EXPECT_EQ(o.getIntProperty("hp"), 5);
    // Reading through the wrong type gives zero and not a converted 5.
    EXPECT_EQ(o.getFloatProperty("hp"), 0.0f);
    EXPECT_TRUE(listener.heard.empty());

    // A missing name also reads as zero, so the value alone does not tell a caller whether the
    // property exists.
    EXPECT_EQ(o.getIntProperty("missing"), 0);
    EXPECT_EQ(o.getStringProperty("hp"), "");
    EXPECT_EQ(o.getIntProperty("deleted"), -1);  // every object with bindings has it
}

// A set notifies when the value differs from the stored one or when the last argument forces it.
TEST(PropertyTest, SettingNotifiesOnChangeOrForce)
{
    Probe listener;
    Object o;
    o.addIntProperty("hp", 5, false);
    o.addPropertyListener("hp", FunctorWrapper(&listener, &Probe::onInt));

    o.setIntProperty("hp", 5, false);
    EXPECT_TRUE(listener.heard.empty());
    // Forcing announces the unchanged 5 again. The next call needs no force, because 5 becomes 6.
    o.setIntProperty("hp", 5, true);
    o.setIntProperty("hp", 6, false);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"i5", "i6"}));

    // Notify-only: stores nothing, speaks only when forced.
    listener.heard.clear();
    int32_t backing = 0;
    // The last two arguments are the persistent and notify-only flags. Binding writes the default
    // 3 into backing, and the 9 set later reaches the listener but neither the variable nor the
    // getter.
    o.bindIntProperty("pulse", &backing, 3, false, true);
    o.addPropertyListener("pulse", FunctorWrapper(&listener, &Probe::onInt));
    o.setIntProperty("pulse", 9, false);
    EXPECT_TRUE(listener.heard.empty());
    o.setIntProperty("pulse", 9, true);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"i9"});
    EXPECT_EQ(o.getIntProperty("pulse"), 3);
    EXPECT_EQ(backing, 3);

    // Strings compare by content.
    listener.heard.clear();
    o.addStringProperty("title", "a", false);
    o.addPropertyListener("title", FunctorWrapper(&listener, &Probe::onString));
    // An equal string held in another buffer is no change, so the only notice is the one for b.
    o.setStringProperty("title", std::string("a"), false);
    o.setStringProperty("title", "b", false);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"sb"});
}

// Each property gets one listener per value kind. A numeric change is converted for the three
// numeric listeners and skips the string one, while a string change reaches the string listener
// alone, even when the text is a number such as 7.
TEST(PropertyTest, ListenersHearTheValueInTheirOwnKind)
{
    Probe listener;
    Object o;
    o.addIntProperty("i", 0, false);
    o.addFloatProperty("f", 0.0f, false);
    o.addDoubleProperty("d", 0.0, false);
    o.addStringProperty("s", "", false);
    for (const char* name : {"i", "f", "d", "s"}) {
        // The numeric entries are expected in this order: double, float, int.
        o.addPropertyListener(name, FunctorWrapper(&listener, &Probe::onDouble));
        o.addPropertyListener(name, FunctorWrapper(&listener, &Probe::onFloat));
        o.addPropertyListener(name, FunctorWrapper(&listener, &Probe::onInt));
        o.addPropertyListener(name, FunctorWrapper(&listener, &Probe::onString));
    }

    // One setter call with the exact log it must leave. The lambdas capture nothing, so they
    // convert to the plain function pointer.
    struct Case {
        void (*set)(Object&);
        std::vector<std::string> expected;
    };
    // Conversion to int cuts off the fraction, so -2.9 is heard as -2 and 2.75 as 2. The double
    // 1e300 is too large for both narrower kinds: the float listener hears infinity and the int
    // listener the largest int32 value, 2147483647.
    const Case cases[] = {
        {[](Object& x) { x.setIntProperty("i", 7); }, {"d7.000000", "f7.000000", "i7"}},
        {[](Object& x) { x.setFloatProperty("f", -2.9f); }, {"d-2.900000", "f-2.900000", "i-2"}},
        {[](Object& x) { x.setDoubleProperty("d", 2.75); }, {"d2.750000", "f2.750000", "i2"}},
        {[](Object& x) { x.setDoubleProperty("d", 1e300); }, {"d" + std::to_string(1e300), "finf", "i2147483647"}},
        {[](Object& x) { x.setStringProperty("s", "7"); }, {"s7"}},
    };
    for (const Case& c : cases) {
        // Empty the log first, so that each case is compared with its own notices only.
        listener.heard.clear();
        c.set(o);
        EXPECT_EQ(listener.heard, c.expected);
    }
}

// Follows one name through binding, change, reapplying, rebinding and removal. The steps build on
// each other, so the values expected later depend on the earlier ones.
TEST(PropertyTest, BoundVariablesAndReapply)
{
    Probe listener;
    Object o;
    int32_t level = 0;
    // The default goes into the variable as soon as it is bound, so level is 4 before any set.
    o.bindIntProperty("level", &level, 4, true, false);
    EXPECT_EQ(level, 4);
    o.addPropertyListener("level", FunctorWrapper(&listener, &Probe::onInt));

    o.setIntProperty("level", 8);
    EXPECT_EQ(level, 8);
    EXPECT_EQ(o.getIntProperty("level"), 8);
    level = 8;  // unchanged through the variable: no notice
    o.setIntProperty("level", 8);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"i8"});

    listener.heard.clear();
    // Reapplying writes the default from the binding back, so level goes from 8 to 4, and
    // listeners hear it like any other change.
    o.reapplyProperties();
    EXPECT_EQ(level, 4);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"i4"});

    // A bound name may be bound again; a name of another type may not.
    float other = 0.0f;
    // The name already belongs to an int, so the float binding is refused and its default 1.5
    // never reaches other.
    o.bindFloatProperty("level", &other, 1.5f, true, false);
    EXPECT_EQ(other, 0.0f);
    int32_t level2 = 0;
    // Rebinding with the same type moves the property to the new variable. The old one is no
    // longer written and keeps its 4 when the property becomes 7.
    o.bindIntProperty("level", &level2, 6, true, false);
    o.setIntProperty("level", 7);
    EXPECT_EQ(level2, 7);
    EXPECT_EQ(level, 4);

    // Removal takes the listeners along with the value. The set that follows does not bring the
    // property back, so the name reads as 0 and nothing is heard.
    o.removeProperty("level");
    listener.heard.clear();
    o.setIntProperty("level", 9);
    EXPECT_EQ(o.getIntProperty("level"), 0);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_FALSE(o.hasPropertyListenerOf("level", &listener));
}

// A listener may add and remove listeners while it is being called. The notice in progress still
// goes to the listeners it started with, and the changes count from the next one.
TEST(PropertyTest, ListenerChangesDuringANotificationTakeEffectAfterIt)
{
    Object o;
    o.addIntProperty("hp", 0, false);
    Probe late;
    Probe removed;

    // Adds `late` and removes `removed` while the notice is going round.
    struct Changer : public Object {
        Object* subject = nullptr;
        Probe* late = nullptr;
        Probe* removed = nullptr;
        int calls = 0;
        void onInt(int32_t)
        {
            ++calls;
            subject->addPropertyListener("hp", FunctorWrapper(late, &Probe::onInt));
            subject->removePropertyListener("hp", FunctorWrapper(removed, &Probe::onInt));
        }
    } changer;
    changer.subject = &o;
    changer.late = &late;
    changer.removed = &removed;

    o.addPropertyListener("hp", FunctorWrapper(&changer, &Changer::onInt));
    o.addPropertyListener("hp", FunctorWrapper(&removed, &Probe::onInt));
    // Both changes are made inside this notice, yet removed, which stands after changer, is still
    // called and late is not.
    o.setIntProperty("hp", 1);
    EXPECT_EQ(changer.calls, 1);
    EXPECT_TRUE(late.heard.empty());
    EXPECT_EQ(removed.heard, std::vector<std::string>{"i1"});

    // With changer gone, the next notice goes to the listeners the first one left behind: late is
    // in and removed is out.
    o.removePropertyListener("hp", FunctorWrapper(&changer, &Changer::onInt));
    o.setIntProperty("hp", 2);
    EXPECT_EQ(late.heard, std::vector<std::string>{"i2"});
    EXPECT_EQ(removed.heard, std::vector<std::string>{"i1"});
}

// Any-property listeners are kept once per target object, unlike listeners on a single name, which
// are called once for each time they were added.
TEST(PropertyTest, AnyPropertyListenersOnePerTarget)
{
    Probe a;
    Probe b;
    Object o;
    o.addIntProperty("x", 0, false);
    o.addAnyPropertyListener(FunctorWrapper(&a, &Probe::onAny));
    o.addAnyPropertyListener(FunctorWrapper(&a, &Probe::onAny));
    o.addAnyPropertyListener(FunctorWrapper(&b, &Probe::onAny));
    EXPECT_TRUE(o.hasAnyPropertyListenerOf(&a));

    // The global keeps its last value after a notice, so clear what an earlier change left there.
    // The check below then proves that this set wrote it.
    propertyChangeSource = nullptr;
    o.setIntProperty("x", 1);
    // The listener on a was added twice, yet a single entry is expected.
    std::vector<std::string> once{"any:" + o.getIdString()};
    EXPECT_EQ(a.heard, once);
    EXPECT_EQ(b.heard, once);
    EXPECT_EQ(propertyChangeSource, &o);

    o.removeAnyPropertyListenersOf(&a);
    o.setIntProperty("x", 2);
    EXPECT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(b.heard.size(), 2u);
    EXPECT_FALSE(o.hasAnyPropertyListenerOf(&a));
    EXPECT_TRUE(o.hasAnyPropertyListenerOf(&b));
}

// Listeners are stored by name, apart from the properties themselves, and duplicates are kept
// until they are removed.
TEST(PropertyTest, PropertyListenerBookkeeping)
{
    Probe a;
    Object o;
    o.addIntProperty("x", 0, false);
    o.addPropertyListener("x", FunctorWrapper(&a, &Probe::onInt));
    o.addPropertyListener("x", FunctorWrapper(&a, &Probe::onInt));  // twice: called twice
    // No property y is declared. The listener is recorded under that name all the same.
    o.addPropertyListener("y", FunctorWrapper(&a, &Probe::onInt));
    o.setIntProperty("x", 1);
    EXPECT_EQ(a.heard.size(), 2u);
    EXPECT_TRUE(o.hasPropertyListenerOf("x", &a));
    // Null is not a wildcard: it matches no target, even though x has listeners.
    EXPECT_FALSE(o.hasPropertyListenerOf("x", nullptr));

    o.removePropertyListener("x", FunctorWrapper(&a, &Probe::onInt));  // every equal one
    EXPECT_FALSE(o.hasPropertyListenerOf("x", &a));
    EXPECT_TRUE(o.hasPropertyListenerOf("y", &a));
    // Works on the target and not on a name, so it also finds the entry under y.
    o.removeAllPropertyListenersOf(&a);
    EXPECT_FALSE(o.hasPropertyListenerOf("y", &a));
    EXPECT_EQ(o.getBindings()->listeners.peek()->count("y"), 0u);  // emptied names go

    Object bare;
    // Queries on an object without bindings answer false and must not create the container as a
    // side effect.
    EXPECT_FALSE(bare.hasPropertyListenerOf("x", nullptr));
    EXPECT_FALSE(bare.hasAnyPropertyListenerOf(nullptr));
    EXPECT_EQ(bare.getBindings(), nullptr);
}

// The watcher has both kinds of listener on the dying object. Only the one on the deleted property
// may speak, and the value it hears is the object's id.
TEST(DeletionTest, DeletedListenersHearTheIdAnyListenersNothing)
{
    Probe watcher;
    auto* o = new Object();
    // Read the id now, because the object is gone by the time the log is compared.
    int32_t id = o->getId();
    o->addIntProperty("hp", 1, false);
    o->addPropertyListener("deleted", FunctorWrapper(&watcher, &Probe::onInt));
    o->addAnyPropertyListener(FunctorWrapper(&watcher, &Probe::onAny));
    delete o;
    EXPECT_EQ(watcher.heard, std::vector<std::string>{"i" + std::to_string(id)});
}

// One target is held under two names and by a plain pointer, so a single death has to clear all
// three.
TEST(DeletionTest, LinksAndTrackedReferencesClearThemselves)
{
    Object holder;
    auto* target = new Object();
    holder.setLinkedObject("first", target);
    holder.setLinkedObject("second", target);
    EXPECT_EQ(holder.getLinkedObject("first"), target);

    Object* plain = nullptr;
    EventDispatcher* typed = nullptr;
    auto* dispatcher = new EventDispatcher();
    // The target is stored through the pointer's address, and null is written there when the
    // target dies. This works for a pointer to a subclass too, as typed shows.
    holder.setObjectReference(&plain, target);
    holder.setObjectReference(&typed, dispatcher);
    EXPECT_EQ(plain, target);
    EXPECT_EQ(typed, dispatcher);

    delete target;
    EXPECT_EQ(holder.getLinkedObject("first"), nullptr);
    EXPECT_EQ(holder.getLinkedObject("second"), nullptr);
    EXPECT_EQ(plain, nullptr);
    // Only references to the dead object are cleared; typed follows another one and keeps its
    // value.
    EXPECT_EQ(typed, dispatcher);

    delete dispatcher;
    EXPECT_EQ(typed, nullptr);
}

// The holder hears of a target's death through one of the target's listeners. That listener must
// stay while another link or tracked pointer still uses the target, or the remaining one would
// dangle.
TEST(DeletionTest, RelinkingDropsTheOldListenerOnlyWhenUnused)
{
    Object holder;
    Object a;
    Object b;
    holder.setLinkedObject("x", &a);
    holder.setLinkedObject("y", &a);
    holder.setLinkedObject("x", &b);
    EXPECT_TRUE(a.hasPropertyListenerOf("deleted", &holder));  // still linked as y
    // Linking null gives up y, the last use of a, so the listener goes with it.
    holder.setLinkedObject("y", nullptr);
    EXPECT_FALSE(a.hasPropertyListenerOf("deleted", &holder));

    Object* r1 = nullptr;
    Object* r2 = nullptr;
    holder.setObjectReference(&r1, &a);
    holder.setObjectReference(&r2, &a);
    holder.setObjectReference(&r1, &b);
    EXPECT_TRUE(a.hasPropertyListenerOf("deleted", &holder));  // r2 still holds a
    holder.setObjectReference(&r2, nullptr);
    EXPECT_FALSE(a.hasPropertyListenerOf("deleted", &holder));

    // By now link x and pointer r1 both refer to b. unlinkAll has to clear the two kinds together,
    // or the listener on b would remain.
    holder.unlinkAll();
    EXPECT_EQ(holder.getLinkedObject("x"), nullptr);
    EXPECT_EQ(r1, nullptr);
    EXPECT_FALSE(b.hasPropertyListenerOf("deleted", &holder));
}

TEST(DeletionTest, HoldersLinkedAfterClearBindingsStillHearTheDeath)
{
    Object holder;
    auto* target = new Object();
    target->addIntProperty("hp", 1, false);
    target->clearBindings();  // also drops its "deleted" property
    // Links made after the clear still have to hear of the death, although the property that
    // announces it was dropped along with the other bindings.
    holder.setLinkedObject("x", target);
    Object* ref = nullptr;
    holder.setObjectReference(&ref, target);
    delete target;
    EXPECT_EQ(holder.getLinkedObject("x"), nullptr);
    EXPECT_EQ(ref, nullptr);
}

// The inner scope makes the holder die while its target lives on.
TEST(DeletionTest, HolderDyingFirstLeavesNoListenerBehind)
{
    Object target;
    {
        Object holder;
        holder.setLinkedObject("x", &target);
        Object* ref = nullptr;
        holder.setObjectReference(&ref, &target);
        EXPECT_TRUE(target.hasPropertyListenerOf("deleted", &holder));
    }
    // The name must be gone from the target's map altogether. An entry left there would call into
    // the dead holder when the target is destroyed.
    EXPECT_FALSE(target.getBindings()->listeners.peek()->count("deleted"));
}

TEST(WeakReferenceTest, ClearedOnDeathAndMovedOnRetarget)
{
    Object holder;
    auto* first = new Object();
    auto* second = new Object();
    // The returned record belongs to the name and not to the target: setting pet again moves the
    // same record, so the pointer stays valid across the change.
    ReferenceBase* record = holder.setWeakReference("pet", first);
    ReferenceBase standalone;
    standalone.setTarget(first);
    EXPECT_EQ(record->getTarget(), first);

    EXPECT_EQ(holder.setWeakReference("pet", second), record);
    // Both references started on first, but only standalone still points to it when it dies.
    delete first;
    EXPECT_EQ(record->getTarget(), second);  // unlinked from first before it died
    EXPECT_EQ(standalone.getTarget(), nullptr);

    delete second;
    EXPECT_EQ(record->getTarget(), nullptr);

    // A record that dies first unlinks itself from its target's list.
    Object third;
    {
        // Two records share the target here, so shortLived leaves the list while another record is
        // still in it.
        ReferenceBase shortLived;
        shortLived.setTarget(&third);
        standalone.setTarget(&third);
    }
    // This works only if the dead record left the list intact for the one that remained.
    standalone.setTarget(nullptr);
}

// Independent reading of a saved property text: Base64, then one zlib stream.
std::string unpack(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    int bits = 0;
    int buffer = 0;
    for (char c : text) {
        if (c == '=')
            break;
        // Each character adds six bits, and a byte is taken once eight are there. After two
        // characters there are 12 bits: the upper 8 become a byte and 4 wait for the next
        // character. The mask drops bits that were already used.
        buffer = (buffer << 6) | static_cast<int>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // size goes in as the room available and comes back as the length written. Data that unpacks
    // to more than 4096 bytes makes uncompress fail and gives the <bad> text.
    std::string out(4096, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                   bytes.size())
        != Z_OK)
        return "<bad>";
    out.resize(size);
    return out;
}

// Fixes the saved format byte for byte, then loads the text into a second object to show that it
// can be read back.
TEST(PropertyTextTest, SavedBytesOfTwoBoundProperties)
{
    Object o;
    int32_t b = 0;
    std::string a;
    o.bindIntProperty("b", &b, 2, true, false);
    o.bindStringProperty("a", &a, "x", true, false);
    std::string text = o.saveProperties();

    // A four-byte count with the lowest byte first, then name and value of each pair, each closed
    // by a zero byte. The pairs are ordered by name: b was bound first but a is written first.
    const char payload[] = {2, 0, 0, 0, 'a', 0, 'x', 0, 'b', 0, '2', 0};
    EXPECT_EQ(unpack(text), std::string(payload, sizeof payload));
    // Compares the packed text too, so a change in the compression is noticed even when the
    // unpacked bytes stay the same.
    EXPECT_EQ(text, "eJxjYmBgSGSoYEhiMGIAAAfoAXA=");

    Object fresh;
    int32_t b2 = 0;
    std::string a2;
    // b2 starts at 0, so the 2 expected below can only come from the text.
    fresh.bindIntProperty("b", &b2, 0, true, false);
    fresh.bindStringProperty("a", &a2, "", true, false);
    fresh.loadProperties(text);
    EXPECT_EQ(b2, 2);
    EXPECT_EQ(a2, "x");
}

TEST(PropertyTextTest, NumberForms)
{
    Object o;
    float f = 0.0f;
    double d = 0.0;
    o.bindFloatProperty("f", &f, 0.5f, true, false);
    o.bindDoubleProperty("d", &d, 0.1, true, false);
    // A double is written with 20 decimals and a float with six. The literal is split after a zero
    // escape because a digit right behind it would be read as part of that escape. The zero that
    // closes the last value is the literal's own terminator, which sizeof counts.
    const char payload[] = "\x02\0\0\0d\0" "0.10000000000000000555\0f\0" "0.500000";
    EXPECT_EQ(unpack(o.saveProperties()), std::string(payload, sizeof payload));
}

TEST(PropertyTextTest, OnlyBoundPersistentPropertiesAreSaved)
{
    Object added;
    // Added and not bound to a variable, so the property is left out of the saved text.
    added.addIntProperty("hp", 5, false);
    EXPECT_EQ(added.saveProperties(), "");
    EXPECT_EQ(Object().saveProperties(), "");

    Object mixed;
    int32_t kept = 1;
    int32_t transient = 2;
    mixed.bindIntProperty("kept", &kept, 1, true, false);
    // The fourth argument is false, so this one is not saved and the count in the payload is 1.
    mixed.bindIntProperty("transient", &transient, 2, false, false);
    const char payload[] = "\x01\0\0\0kept\0" "1";
    EXPECT_EQ(unpack(mixed.saveProperties()), std::string(payload, sizeof payload));
}

TEST(PropertyTextTest, LoadingSetsOnlyPersistentBoundPropertiesAndNotifiesChanges)
{
    Object source;
    int32_t hp = 0, mp = 0, extra = 0;
    source.bindIntProperty("hp", &hp, 10, true, false);
    source.bindIntProperty("mp", &mp, 3, true, false);
    source.bindIntProperty("extra", &extra, 7, true, false);
    std::string text = source.saveProperties();

    Probe listener;
    Object target;
    int32_t thp = 0, tmp = 0;
    target.bindIntProperty("hp", &thp, 10, true, false);
    target.bindIntProperty("mp", &tmp, 1, false, false);  // not persistent here
    target.addPropertyListener("hp", FunctorWrapper(&listener, &Probe::onInt));
    // None of the three saved pairs changes anything: hp already holds 10, mp is not persistent in
    // the target, and extra is not bound there at all.
    target.loadProperties(text);
    EXPECT_EQ(thp, 10);
    EXPECT_EQ(tmp, 1);
    EXPECT_TRUE(listener.heard.empty());  // unchanged value: no notice

    Object noBindings;
    // Loading into an object without bindings does nothing and must not create the container.
    noBindings.loadProperties(text);
    EXPECT_EQ(noBindings.getBindings(), nullptr);
}

TEST(PropertyTextTest, BadTextSetsNothing)
{
    Object o;
    int32_t hp = 5;
    o.bindIntProperty("hp", &hp, 5, true, false);
    Object other;
    int32_t otherHp = 0;
    other.bindIntProperty("hp", &otherHp, 9, true, false);
    std::string good = other.saveProperties();

    // Four characters are one whole Base64 group, so the shortened text still has a valid length
    // and the loss has to be noticed further on.
    std::string truncated = good.substr(0, good.size() - 4);
    std::string damaged = good;
    // Exchanging one letter for another keeps the length and the alphabet intact, so only the
    // content is wrong.
    damaged[12] = damaged[12] == 'A' ? 'B' : 'A';
    for (const std::string& text : {std::string(""), std::string("abc"), std::string("!!!!"), truncated, damaged}) {
        o.loadProperties(text);
        EXPECT_EQ(hp, 5) << text;
    }
    // The rejected texts must leave the object able to take a good one.
    o.loadProperties(good);
    EXPECT_EQ(hp, 9);
}

TEST(PropertyTextTest, ZeroByteInAValueDoesNotShiftTheNextPair)
{
    Object o;
    // The explicit length keeps the zero byte and the y behind it; built from the literal alone,
    // the string would end after x.
    std::string a("x\0y", 3);
    int32_t b = 0;
    o.bindStringProperty("a", &a, std::string("x\0y", 3), true, false);
    o.bindIntProperty("b", &b, 42, true, false);

    Object fresh;
    std::string a2;
    int32_t b2 = 0;
    fresh.bindStringProperty("a", &a2, "", true, false);
    fresh.bindIntProperty("b", &b2, 0, true, false);
    // The value is cut at its zero byte, so the y is lost. What counts is that the pair after it
    // is still read as b with 42.
    fresh.loadProperties(o.saveProperties());
    EXPECT_EQ(a2, "x");
    EXPECT_EQ(b2, 42);
}

// Saving an owner also saves the properties of the object its weak reference points to, and
// loading hands them on to the object set under the same name.
TEST(PropertyTextTest, WeakReferencesNestTheirTargetsText)
{
    Object owner;
    int32_t gold = 0;
    owner.bindIntProperty("gold", &gold, 12, true, false);
    Object pet;
    std::string petName;
    pet.bindStringProperty("name", &petName, "rex", true, false);
    owner.setWeakReference("pet", &pet);
    std::string text = owner.saveProperties();

    Object owner2;
    int32_t gold2 = 0;
    owner2.bindIntProperty("gold", &gold2, 0, true, false);
    Object pet2;
    std::string petName2;
    pet2.bindStringProperty("name", &petName2, "", true, false);
    // Set before loading, so that the nested text has an object to go into.
    owner2.setWeakReference("pet", &pet2);
    owner2.loadProperties(text);
    EXPECT_EQ(gold2, 12);
    EXPECT_EQ(petName2, "rex");

    petName2 = "other";
    // Reapplying goes back to the default given when the name was bound, so the loaded rex does
    // not return.
    owner2.reapplyProperties();  // reaches the weak reference's target too
    EXPECT_EQ(petName2, "");
}

} // namespace
