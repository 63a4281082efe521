#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/input/InputEvent.h"

namespace {

using Log = std::vector<std::string>;

// Logs every routed event, then consumes it or passes it on to its children.
class Probe : public DisplayObject {
public:
    // The log is held by reference, so it must outlive the probe. The name belongs to the base
    // class and is therefore assigned in the body.
    Probe(const std::string& label, Log& log) : log(log) { name = label; }
    int32_t handleTouch(InputEvent* input) override
    {
        // Logged before the callback runs, so a probe that detaches itself in onTouch still shows
        // up in the order.
        log.push_back(name);
        received = input;
        if (onTouch)
            onTouch(this);
        // 0 means consumed and ends the walk. Passing on lets the base class ask the children, and
        // its result is handed back unchanged.
        return consume ? 0 : DisplayObject::handleTouch(input);
    }
    int32_t handleKey(InputEvent* input) override
    {
        log.push_back(name);
        received = input;
        return consume ? 0 : DisplayObject::handleKey(input);
    }
    Log& log;
    bool consume = false;
    InputEvent* received = nullptr;
    // A plain function pointer accepts lambdas without captures only, so the probe passes itself
    // in as the argument.
    void (*onTouch)(Probe*) = nullptr;
};

// Answers hit tests and picks with fixed results.
class Pickable : public DisplayObject {
public:
    Pickable(const std::string& label, Log& log, float distance, Vec3 point) : log(log), distance(distance), point(point)
    {
        name = label;
    }
    // The coordinates are ignored. A positive distance counts as a hit; zero and negative values
    // are misses.
    bool hitTestPoint(bool, float, float) override
    {
        log.push_back(name);
        return distance > 0.0f;
    }
    float raycast(Vec3* hit, bool, bool, float, float) override
    {
        log.push_back(name);
        // A miss leaves the caller's vector alone, which lets a test see whose point was kept.
        if (hit && distance > 0.0f)
            *hit = point;
        return distance;
    }
    float intersectSegment(const Vec3&, const Vec3&, Vec3* hitPoint, bool precise, bool) override
    {
        log.push_back(name);
        // Remembers the flag of the latest call, to show that the parent forwards it.
        sawPrecise = precise;
        if (hitPoint && distance > 0.0f)
            *hitPoint = point;
        return distance;
    }
    Log& log;
    float distance;
    Vec3 point;
    bool sawPrecise = false;
};

// Keeps event types in order of arrival. Tests create it on the stack, so they must remove it as a
// listener before it goes out of scope.
class EventCounter : public Object {
public:
    void onEvent(Event* event) { types.push_back(event->type); }
    std::vector<int32_t> types;
};

// Compares by component within a tolerance, since float matrix work is not exact. Longer chains of
// rotations pass a wider tolerance than the default.
void expectVec(const Vec3& v, float ex, float ey, float ez, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, ex, tolerance);
    EXPECT_NEAR(v.y, ey, tolerance);
    EXPECT_NEAR(v.z, ez, tolerance);
}

}  // namespace

// The tree is root with children A and B, and A1 under A. B is added last, so it lies on top and
// is asked first.
class InputRoutingTest : public SceneTest {
protected:
    void SetUp() override
    {
        root = layer();
        a = own(new Probe("A", log));
        a1 = own(new Probe("A1", log));
        b = own(new Probe("B", log));
        root->addChild(a);
        a->addChild(a1);
        root->addChild(b);
    }
    TestLayer* root = nullptr;
    Probe *a = nullptr, *a1 = nullptr, *b = nullptr;
    Log log;
    InputEvent input;
};

// With no consumer the order is B, A, A1: the later sibling first, and a parent before its
// children. The result 1 means nobody took the event.
TEST_F(InputRoutingTest, TopmostChildFirstUntilOneConsumes)
{
    struct Case {
        const char* what;
        void (*setup)(Probe* a, Probe* a1, Probe* b, DisplayObject* root);
        Log order;
        int32_t result;
    };
    const Case cases[] = {
        {"nobody consumes", [](Probe*, Probe*, Probe*, DisplayObject*) {}, {"B", "A", "A1"}, 1},
        {"deep consumer", [](Probe*, Probe* a1, Probe*, DisplayObject*) { a1->consume = true; }, {"B", "A", "A1"}, 0},
        {"later child consumes", [](Probe*, Probe*, Probe* b, DisplayObject*) { b->consume = true; }, {"B"}, 0},
        {"transparent child skipped",
         [](Probe*, Probe*, Probe* b, DisplayObject*) {
             // B would consume if it were asked, so reaching A and A1 proves that zero alpha takes
             // B out of the routing.
             b->consume = true;
             b->setColor(0xFFFFFF, 0.0f);
         },
         {"A", "A1"}, 1},
        {"hidden child still asked",
         [](Probe*, Probe*, Probe* b, DisplayObject*) {
             // Unlike zero alpha, the visible flag does not keep B from being asked.
             b->consume = true;
             b->setVisible(0);
         },
         {"B"}, 0},
        {"disabled child skipped",
         [](Probe*, Probe*, Probe* b, DisplayObject*) {
             b->consume = true;
             b->setTouchEnabled(false);
         },
         {"A", "A1"}, 1},
        {"disabled parent stops descent",
         [](Probe* a, Probe* a1, Probe*, DisplayObject*) {
             // A1 is ready to consume but lies under the disabled A, so neither is logged and the
             // event stays untaken.
             a1->consume = true;
             a->setTouchEnabled(false);
         },
         {"B"}, 1},
        {"disabled root", [](Probe*, Probe*, Probe*, DisplayObject* root) { root->setTouchEnabled(false); }, {}, 1},
    };
    // Both routes run the same table, so the touch switch and zero alpha must gate keys just as
    // they gate touches.
    for (int route = 0; route < 2; ++route) {
        for (const Case& c : cases) {
            // The cases change the shared probes, so their state is put back before each setup.
            // The root has its own reset below.
            for (Probe* p : {a, a1, b}) {
                p->consume = false;
                p->setColor(0xFFFFFF, 1.0f);
                p->setVisible(1);
                p->setTouchEnabled(true);
            }
            root->setTouchEnabled(true);
            c.setup(a, a1, b, root);
            log.clear();
            int32_t result = route == 0 ? root->handleTouch(&input) : root->handleKey(&input);
            EXPECT_EQ(log, c.order) << c.what << (route == 0 ? " (touch)" : " (key)");
            EXPECT_EQ(result, c.result) << c.what;
        }
    }
    // The event arrives as the same object, not a copy, even two levels down.
    EXPECT_EQ(a1->received, &input);
}

// C removes itself and B appends a node during the walk. The original children must still be asked
// once each, with none skipped by the shifting indices.
TEST_F(InputRoutingTest, HandlersMayChangeTheChildListWhileRouted)
{
    Probe* c = own(new Probe("C", log));
    root->addChild(c);
    c->onTouch = [](Probe* self) { self->removeFromParent(); };
    b->onTouch = [](Probe* self) { self->getParent()->addChild(makeNode("late")); };
    EXPECT_EQ(root->handleTouch(&input), 1);
    EXPECT_EQ(log, (Log{"C", "B", "A", "A1"}));
    EXPECT_EQ(c->getParent(), nullptr);
    // A, B and C lose C and gain the new node, leaving three children with the new one at index 2.
    EXPECT_EQ(root->getNumChildren(), 3);
    DisplayObject* late = root->getChildAt(2);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->name, "late");
    // The lambda that made the node captures nothing and cannot reach the fixture, so the node is
    // handed over here.
    own(late);
    expectListsConsistent(root);
}

TEST_F(InputRoutingTest, TouchSwitchedOffForAWhile)
{
    // The call counts below hold only at this rate: 0.5 seconds times 30 gives 15 calls.
    ASSERT_EQ(framesPerSecond, 30.0f);
    b->setTouchEnabled(false, 0.5f);  // 15 update frames
    EXPECT_FALSE(b->isTouchEnabled());
    for (int i = 0; i < 14; ++i)
        runScheduledCalls(nullptr);
    EXPECT_FALSE(b->isTouchEnabled());
    runScheduledCalls(nullptr);
    EXPECT_TRUE(b->isTouchEnabled());
    // Running on shows that the switch back happens once and does not repeat.
    for (int i = 0; i < 20; ++i)
        runScheduledCalls(nullptr);
    EXPECT_TRUE(b->isTouchEnabled());

    // A second call replaces the pending toggle.
    b->setTouchEnabled(false, 0.5f);
    for (int i = 0; i < 5; ++i)
        runScheduledCalls(nullptr);
    // The first delay had 10 calls left. Had it survived, touch would come back within the 29
    // calls below instead of on the 30th.
    b->setTouchEnabled(false, 1.0f);
    for (int i = 0; i < 29; ++i)
        runScheduledCalls(nullptr);
    EXPECT_FALSE(b->isTouchEnabled());
    runScheduledCalls(nullptr);
    EXPECT_TRUE(b->isTouchEnabled());

    b->setTouchEnabled(false, 0.5f);
    // Enabling without a delay must also drop the pending change; the 20 calls run past the point
    // where it was due.
    b->setTouchEnabled(true);
    for (int i = 0; i < 20; ++i)
        runScheduledCalls(nullptr);
    EXPECT_TRUE(b->isTouchEnabled());
}

// Repeating a focus state is silent, so four calls give two events: 3020 on gaining focus and 3021
// on losing it.
TEST_F(InputRoutingTest, FocusChangesAreAnnouncedOnce)
{
    EventCounter counter;
    a->addAnyEventListener(FunctorWrapper(&counter, &EventCounter::onEvent));
    a->setFocused(true);
    a->setFocused(true);
    EXPECT_TRUE(a->isFocused());
    a->setFocused(false);
    a->setFocused(false);
    EXPECT_EQ(counter.types, (std::vector<int32_t>{3020, 3021}));
    EXPECT_EQ(a->activateFocused(), 1);
    // The counter dies at the end of this test while the probe may live on, so the listener must
    // go first.
    a->removeListenersOfObject(&counter);
}

class PickTest : public SceneTest {
protected:
    Pickable* pickable(const std::string& label, float distance, Vec3 point = {})
    {
        return own(new Pickable(label, log, distance, point));
    }
    Log log;
};

// The first argument decides whether children are asked. The search then stops at the first hit,
// so "after" is not reached although its distance is smaller.
TEST_F(PickTest, HitTestsAskChildrenInOrder)
{
    TestLayer* root = layer();
    DisplayObject* group = root->addChild(node("group"));
    group->addChild(pickable("miss", -1));
    group->addChild(pickable("hit", 3));
    group->addChild(pickable("after", 2));
    EXPECT_FALSE(root->hitTestPoint(false, 1, 1));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(root->hitTestPoint(true, 1, 1));
    EXPECT_EQ(log, (Log{"miss", "hit"}));
    EXPECT_FALSE(node("empty")->hitTestPoint(true, 1, 1));
}

// Of 5, -1, 2 and 0 the smallest positive value wins. Zero is no hit, and its point must not leak
// into the result.
TEST_F(PickTest, RaycastFindsTheNearestPositiveHit)
{
    TestLayer* root = layer();
    DisplayObject* group = root->addChild(node("group"));
    group->addChild(pickable("far", 5, Vec3{5, 0, 0}));
    group->addChild(pickable("miss", -1));
    group->addChild(pickable("near", 2, Vec3{2, 0, 0}));
    group->addChild(pickable("zero", 0, Vec3{9, 9, 9}));

    // An unlikely starting value shows whether the vector was really written.
    Vec3 hit{-7, -7, -7};
    EXPECT_EQ(root->raycast(&hit, true, false, 0, 0), 2.0f);
    expectVec(hit, 2, 0, 0);
    EXPECT_EQ(log.size(), 4u);

    log.clear();
    hit = Vec3{-7, -7, -7};
    // In first-hit mode the result is a plain 1, not the distance 5, and the children after "far"
    // are not asked.
    EXPECT_EQ(root->raycast(&hit, true, true, 0, 0), 1.0f);
    expectVec(hit, 5, 0, 0);  // as the first hitter left it
    EXPECT_EQ(log, (Log{"far"}));

    EXPECT_EQ(root->raycast(&hit, false, false, 0, 0), -1.0f);
    // The hit point is optional; without it the nearest distance is still found.
    EXPECT_EQ(root->raycast(nullptr, true, false, 0, 0), 2.0f);

    DisplayObject* blind = layer("blind");
    blind->addChild(pickable("nothing", -1));
    EXPECT_EQ(blind->raycast(&hit, true, false, 0, 0), -1.0f);
}

// Asking for a hit point forces a search for the nearest distance. Without one, any hit will do:
// the result is 1 and the walk ends at "far".
TEST_F(PickTest, SegmentTestsWithAndWithoutHitPoint)
{
    TestLayer* root = layer();
    Pickable* far = pickable("far", 5, Vec3{5, 0, 0});
    Pickable* nearHit = pickable("near", 2, Vec3{2, 1, 0});
    root->addChild(pickable("miss", 0));
    root->addChild(far);
    root->addChild(nearHit);
    Vec3 point;
    EXPECT_EQ(root->intersectSegment(Vec3{}, Vec3{1, 0, 0}, &point, true, true), 2.0f);
    expectVec(point, 2, 1, 0);
    EXPECT_TRUE(nearHit->sawPrecise);
    log.clear();
    EXPECT_EQ(root->intersectSegment(Vec3{}, Vec3{1, 0, 0}, nullptr, false, true), 1.0f);
    EXPECT_EQ(log, (Log{"miss", "far"}));
    EXPECT_FALSE(far->sawPrecise);
    EXPECT_EQ(root->intersectSegment(Vec3{}, Vec3{1, 0, 0}, &point, false, false), -1.0f);
    EXPECT_EQ(node("leaf")->intersectSegment(Vec3{}, Vec3{1, 0, 0}, &point, false, true), -1.0f);
}

class CoordinateTest : public SceneTest {};

// Scale applies before position: 1 * 2 + 10 = 12, and the inverse is (12 - 10) / 2 = 1.
TEST_F(CoordinateTest, PointsConvertThroughScalePositionAndRegistration)
{
    TestLayer* root = layer();
    DisplayObject* n = root->addChild(node("n"));
    n->setPosition(10, 0, 0);
    n->setScale(2, 2, 2);
    expectVec(n->localToGlobal(Vec3{1, 0, 0}), 12, 0, 0);
    expectVec(n->globalToLocal(false, Vec3{12, 0, 0}), 1, 0, 0);
    Vec2 p2 = n->localToGlobal2D(false, 1, 3);
    EXPECT_FLOAT_EQ(p2.x, 12.0f);
    EXPECT_FLOAT_EQ(p2.y, 6.0f);
    Vec2 back = n->globalToLocal2D(false, 12, 6);
    EXPECT_FLOAT_EQ(back.x, 1.0f);
    EXPECT_FLOAT_EQ(back.y, 3.0f);

    DisplayObject* pinned = root->addChild(node("pinned"));
    pinned->setPosition(20, 30, 0);
    pinned->setRegistration(5, 5, 0);
    // With the flag set, the registration point is subtracted first, so (5, 5) lands exactly on
    // the position. Without it, the point is simply shifted to (25, 35).
    expectVec(pinned->localToGlobal(Vec3{5, 5, 0}, true), 20, 30, 0);
    expectVec(pinned->localToGlobal(Vec3{5, 5, 0}, false), 25, 35, 0);
    expectVec(pinned->globalToLocal(true, Vec3{20, 30, 0}), 5, 5, 0);
    expectVec(pinned->globalToLocal(false, Vec3{20, 30, 0}), 0, 0, 0);
}

TEST_F(CoordinateTest, NestedConversionsAgreeWithWorldMatrices)
{
    TestLayer* root = layer();
    DisplayObject* p = root->addChild(node("p"));
    DisplayObject* c = p->addChild(node("c"));
    p->setPosition(100, 0, 0);
    p->setScale(2, 2, 2);
    p->setRegistration(1, 0, 0);
    c->setPosition(1, 1, 0);
    // The child's origin is (1, 1) in p. Subtracting p's registration gives (0, 1), doubling gives
    // (0, 2), and adding p's position gives (100, 2).
    expectVec(c->localToGlobal(Vec3{}), 100, 2, 0);
    expectVec(c->localToAncestor(p, false, Vec3{}), 1, 1, 0);
    expectVec(c->globalToLocal(false, Vec3{100, 2, 0}), 0, 0, 0);
    // The parent goes first, because the child's world matrix builds on it.
    p->updateWorldTransform();
    c->updateWorldTransform();
    expectVec(Vec3{c->world.m[12], c->world.m[13], c->world.m[14]}, 100, 2, 0);
}

TEST_F(CoordinateTest, RotationsApplyWithoutWaitingForTheValidationPass)
{
    TestLayer* root = layer();
    DisplayObject* n = root->addChild(node("n"));
    n->setPosition(10, 0, 0);
    n->setRotationZ(90.0f);  // clockwise on screen
    // No validation pass runs in between, so the conversion itself must take up the new angle.
    // Clockwise by 90 degrees turns (1, 0) into (0, -1).
    expectVec(n->localToGlobal(Vec3{1, 0, 0}), 10, -1, 0);
    expectVec(n->globalToLocal(false, Vec3{10, -1, 0}), 1, 0, 0);
    Vec2 p2 = n->localToGlobal2D(false, 0, 2);
    EXPECT_NEAR(p2.x, 12.0f, 1e-4);
    EXPECT_NEAR(p2.y, 0.0f, 1e-4);
    n->setScale(3, 3, 3);
    // Directions are rotated and scaled but not moved, so the position of 10 does not appear.
    expectVec(n->localDirectionToGlobal(Vec3{1, 0, 0}), 0, -3, 0);
    expectVec(n->globalDirectionToLocal(Vec3{0, -3, 0}), 1, 0, 0);
}

// The uneven scale of p above a rotated q means the inverse cannot be had by swapping angles and
// dividing by one factor. Both directions must use the same registration flag, or the trip would
// not close.
TEST_F(CoordinateTest, RoundTripsThroughRotatedScaledAndShiftedAncestors)
{
    TestLayer* root = layer();
    DisplayObject* p = root->addChild(node("p"));
    DisplayObject* q = p->addChild(node("q"));
    DisplayObject* r = q->addChild(node("r"));
    p->setPosition(3, -4, 5);
    p->setRotationVector(Vec3{10, 20, 30});
    p->setScale(2, 1, 0.5f);
    p->setRegistration(1, 2, 3);
    q->setPosition(-6, 1, 2);
    q->setRotationVector(Vec3{-45, 0, 100});
    q->setRegistration(0, 4, 0);
    r->setPosition(1, 1, 1);
    r->setScale(1.5f, 1.5f, 1.5f);
    r->rotationOrder = 9;
    r->setRotationVector(Vec3{0, 75, 0});
    const Vec3 points[] = {{0, 0, 0}, {1, 2, 3}, {-5, 0.5f, 8}};
    for (const Vec3& local : points) {
        Vec3 global = r->localToGlobal(local, true);
        expectVec(r->globalToLocal(true, global), local.x, local.y, local.z, 1e-3f);
        Vec3 direction = r->localDirectionToGlobal(local);
        expectVec(r->globalDirectionToLocal(direction), local.x, local.y, local.z, 1e-3f);
    }
    // The forward walk agrees with the world matrices of the draw walk.
    DisplayObject::validateInvalidatedObjects();
    for (DisplayObject* n : {p, q, r})
        n->updateWorldTransform();
    Vec3 origin = r->localToGlobal(Vec3{}, false);
    expectVec(origin, r->world.m[12], r->world.m[13], r->world.m[14], 1e-3f);
}

// The forward result is the same as if the root sat at the origin unscaled. Round trips therefore
// hold only while the root layer keeps its identity transform.
TEST_F(CoordinateTest, ForwardWalkSkipsTheRootButTheInverseDoesNot)
{
    TestLayer* root = layer();
    root->setPosition(50, 0, 0);
    root->setScale(2, 2, 2);
    DisplayObject* n = root->addChild(node("n"));
    n->setPosition(10, 0, 0);
    expectVec(n->localToGlobal(Vec3{}), 10, 0, 0);
    expectVec(n->globalToLocal(false, Vec3{10, 0, 0}), -30, 0, 0);  // (10 - 50) / 2 - 10
}

TEST_F(CoordinateTest, LookAtAimsFromTheGlobalPosition)
{
    TestLayer* root = layer();
    DisplayObject* p = root->addChild(node("p"));
    DisplayObject* c = p->addChild(node("c"));
    p->setPosition(10, 0, 0);
    p->setRotationVector(Vec3{0, 30, 0});
    // The node sits at global (10, 0, 0), so the target lies along negative z and needs no global
    // turn. The parent's 30 degrees must be cancelled, giving -30 locally.
    c->lookAt(10, 0, -5);  // straight ahead in global space
    EXPECT_NEAR(c->rotationX, 0.0f, 1e-4);
    EXPECT_NEAR(c->rotationY, -30.0f, 1e-4);
    EXPECT_TRUE(Object3D::rotationInvalidatedObjects.contains(c));
    // Now the target lies along positive x, a global turn of 90, which leaves 60 after the
    // parent's 30.
    c->lookAt(20, 0, 0);
    EXPECT_NEAR(c->rotationY, 90.0f - 30.0f, 1e-3);
}
