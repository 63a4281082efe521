/*
 * Checks that a display tree keeps two linked lists in step with its parent and child links: a
 * display list holding the whole subtree depth first, and a render list holding the part that may
 * be drawn. Each test edits a small tree through adding, moving, hiding, clipping or releasing
 * nodes, then compares both orders by name and runs a link consistency check. Visibility changes
 * act on the render list at once, while alpha and scale changes wait for the validation pass. The
 * last tests add a long run of random edits, and colour changes with removal by index.
 */
#include <gtest/gtest.h>

#include <random>

#include "SceneTestSupport.h"

using Names = std::vector<std::string>;

namespace {

// Exposes the drawing state that the culling, clipping and occluder
// operations drive, so the render-list rule can be checked on its own.
class RuleProbe : public DisplayObject {
public:
    explicit RuleProbe(const std::string& label) { name = label; }
    // Writes the inputs straight into the fields, so nothing is relinked until
    // updateRenderListMembership() is called. Only the width of the clip rectangle is set, because
    // the rule tells an empty clip by a width of -1; 0 stands for no clip.
    void setRuleInputs(int32_t mode, bool group, int16_t clipWidth, bool occluder, bool hidesSelf)
    {
        cullMode = mode;
        cullGroup = group;
        effectiveClipRect[2] = clipWidth;
        isOccluder = occluder;
        occluderHidesSelf = hidesSelf;
    }
};

// Counts the layer hooks, so a test can tell one notification from two when a node leaves one
// layer and joins another.
class LayerProbe : public DisplayObject {
public:
    int layerChanges = 0;
    int modeChanges = 0;
    void onLayerChanged(Layer*) override { ++layerChanges; }
    void onLayerModeChanged() override { ++modeChanges; }
};

}  // namespace

class DisplayTreeTest : public SceneTest {
protected:
    // Builds the tree the tests start from: the layer holds A and C, and A holds B. B is the last
    // node of A's subtree, which makes it the point where anything inserted after A must be
    // linked.
    void SetUp() override
    {
        root = layer("layer");
        a = node("A");
        b = node("B");
        c = node("C");
        root->addChild(a);
        a->addChild(b);
        root->addChild(c);
    }
    TestLayer* root = nullptr;
    DisplayObject *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(DisplayTreeTest, ChildrenThreadBothListsInDepthFirstOrder)
{
    EXPECT_EQ(displayOrder(root), (Names{"layer", "A", "B", "C"}));
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "C"}));
    EXPECT_EQ(a->getDisplayListLast(), b);
    EXPECT_EQ(root->getDisplayListLast(), c);
    EXPECT_EQ(root->getRenderListLast(), c);
    EXPECT_EQ(b->getLayer(), root);
    EXPECT_EQ(b->getDepthInTree(), 2);
    expectListsConsistent(root);

    DisplayObject* d = node("D");
    // Index 1 counts direct children, but the link goes after A's whole subtree, so D follows B
    // and not A.
    root->addChildAt(d, 1);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "A", "B", "D", "C"}));
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "D", "C"}));
    DisplayObject* e = node("E");
    root->addChildAt(e, 0);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "E", "A", "B", "D", "C"}));
    DisplayObject* f = node("F");
    // An index past the end appends.
    root->addChildAt(f, 99);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "E", "A", "B", "D", "C", "F"}));
    expectListsConsistent(root);

    EXPECT_EQ(root->getChildAt(root->getNumChildren()), nullptr);
    EXPECT_EQ(root->getChildAt(-1), nullptr);
    // The children are now E, A, D, C, F. B is a grandchild, so searches by index and by name do
    // not find it from the layer.
    EXPECT_EQ(root->getChildIndex(d), 2);
    EXPECT_EQ(root->getChildIndex(b), -1);
    EXPECT_EQ(root->getChildByName("C"), c);
    EXPECT_EQ(root->getChildByName("B"), nullptr);
}

TEST_F(DisplayTreeTest, HidingDetachesTheSubtreeInOneStep)
{
    a->setVisible(0);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "C"}));
    // B keeps its membership flag although it can't be reached from the layer: only A's link is
    // cut, and the chain A to B stays whole so that showing A again relinks it in one step.
    EXPECT_EQ(b->flags & Object3D::kInRenderList, Object3D::kInRenderList);
    EXPECT_EQ(renderOrder(a), (Names{"A", "B"}));  // kept intact for relinking
    expectListsConsistent(root);

    // A child added under the hidden parent waits in the display list.
    DisplayObject* d = a->addChild(node("D"));
    EXPECT_EQ(displayOrder(root), (Names{"layer", "A", "B", "D", "C"}));
    EXPECT_EQ(renderOrder(root), (Names{"layer", "C"}));

    a->setVisible(1);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "D", "C"}));
    // Hides the two last nodes in turn, so the end of the render list has to step back to B, then
    // shows them in the opposite order to check that each finds its own place again.
    d->setVisible(0);
    c->setVisible(0);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B"}));
    EXPECT_EQ(root->getRenderListLast(), b);
    c->setVisible(1);
    d->setVisible(1);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "D", "C"}));
    expectListsConsistent(root);
}

TEST_F(DisplayTreeTest, PushAndPopVisibleCount)
{
    b->pushVisible();
    b->popVisible();
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "C"}));

    // The count goes from 1 to -1 and isn't stopped at 0, so one push brings it only to 0, which
    // is still hidden. A second push is needed to show B.
    b->popVisible();
    b->popVisible();
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "C"}));
    b->pushVisible();
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "C"}));
    b->pushVisible();
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "C"}));
    expectListsConsistent(root);
}

TEST_F(DisplayTreeTest, TransparentOrScaledAwayNodesLeaveAtTheValidationPass)
{
    // An alpha of 0.01 is low enough to count as invisible. The change is only queued here, which
    // is why the order is unchanged until the validation pass.
    a->setColor(0xFFFFFF, 0.01f);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "C"}));
    DisplayObject::validateInvalidatedObjects();
    EXPECT_EQ(renderOrder(root), (Names{"layer", "C"}));
    // B has alpha 1 of its own, so its world alpha is A's 0.01 times 1.
    EXPECT_EQ(b->worldAlpha, 0.01f);
    a->setColor(0xFFFFFF, 1.0f);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "C"}));

    // A zero on a single axis is enough to take the node out.
    b->setScale(1, 0, 1);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "C"}));
    expectListsConsistent(root);
}

TEST_F(DisplayTreeTest, RenderListRuleReadsEveryCondition)
{
    struct Case {
        const char* what;
        int32_t mode;
        bool group;
        int16_t clipWidth;
        bool occluder;
        bool hidesSelf;
        bool member;
    };
    // Mode 2 removes the node only together with the group flag; without it the node must stay
    // linked so that its children can still be walked. Self-hiding likewise matters only while the
    // node is an occluder, as the plain row has it set and remains a member.
    const Case cases[] = {
        {"plain", 0, true, 0, false, true, true},
        {"always culled as a group", 2, true, 0, false, true, false},
        {"always culled alone", 2, false, 0, false, true, true},
        {"never culled", 1, true, 0, false, true, true},
        {"empty clip", 0, true, -1, false, true, false},
        {"clipped", 0, true, 20, false, true, true},
        {"occluder hiding itself", 0, true, 0, true, true, false},
        {"occluder shown", 0, true, 0, true, false, true},
    };
    // One probe goes through all rows, so the test covers leaving and rejoining the list between
    // A's subtree and C as well as the rule itself.
    auto* probe = own(new RuleProbe("P"));
    root->addChildAt(probe, 1);
    for (const Case& k : cases) {
        probe->setRuleInputs(k.mode, k.group, k.clipWidth, k.occluder, k.hidesSelf);
        probe->updateRenderListMembership();
        EXPECT_EQ((probe->flags & Object3D::kInRenderList) != 0, k.member) << k.what;
        EXPECT_EQ(renderOrder(root),
                  k.member ? (Names{"layer", "A", "B", "P", "C"}) : (Names{"layer", "A", "B", "C"}))
            << k.what;
        expectListsConsistent(root);
    }
}

TEST_F(DisplayTreeTest, MovingKeepsSubtreeOrderAndHiddenDescendants)
{
    DisplayObject* b2 = a->addChild(node("B2"));
    DisplayObject* b3 = b2->addChild(node("B3"));
    b2->setVisible(0);
    // A already has a parent, so this is a move: the subtree goes below C, and the hidden B2 stays
    // out of the render list with its child B3.
    c->addChild(a);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "C", "A", "B", "B2", "B3"}));
    EXPECT_EQ(renderOrder(root), (Names{"layer", "C", "A", "B"}));
    // The layer has depth 0, then C 1, A 2, B2 3 and B3 4.
    EXPECT_EQ(b3->getDepthInTree(), 4);
    b2->setVisible(1);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "C", "A", "B", "B2", "B3"}));
    expectListsConsistent(root);

    // Out of the tree the subtree keeps its own chains and loses its layer.
    c->removeChild(a);
    EXPECT_EQ(displayOrder(a), (Names{"A", "B", "B2", "B3"}));
    EXPECT_EQ(renderOrder(a), (Names{"A", "B", "B2", "B3"}));
    EXPECT_EQ(b3->getLayer(), nullptr);
    EXPECT_EQ(a->getDepthInTree(), 0);
    // A detached subtree must not stay queued for the validation pass.
    EXPECT_FALSE(Object3D::cumulativeInvalidatedList.contains(a));
    expectListsConsistent(root);
    expectListsConsistent(a);
}

TEST_F(DisplayTreeTest, SetChildIndexReordersBothLists)
{
    DisplayObject* d = root->addChild(node("D"));
    c->setVisible(0);
    root->setChildIndex(d, 0);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "D", "A", "B", "C"}));
    EXPECT_EQ(renderOrder(root), (Names{"layer", "D", "A", "B"}));
    root->setChildIndex(d, 50);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "A", "B", "C", "D"}));
    // The index counts the list without the moved node: A, C, D becomes C, D, and inserting at 1
    // gives C, A, D. C is still hidden, so the render list shows no change around it.
    root->addChildAt(a, 1);  // held already: moved
    EXPECT_EQ(displayOrder(root), (Names{"layer", "C", "A", "B", "D"}));
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "D"}));
    root->addChild(a);  // held already: stays
    EXPECT_EQ(root->getChildIndex(a), 1);
    expectListsConsistent(root);
}

TEST_F(DisplayTreeTest, RemoveAllChildrenLeavesFormerChildrenWhole)
{
    DisplayObject* holder = root->addChild(node("H"));
    DisplayObject* tail = root->addChild(node("T"));
    DisplayObject* h1 = holder->addChild(node("H1"));
    DisplayObject* h2 = holder->addChild(node("H2"));
    DisplayObject* h3 = holder->addChild(node("H3"));
    h2->addChild(node("H2a"));
    // A hidden child among the visible ones checks that emptying the holder also handles a child
    // that has no place in the render list.
    h1->setVisible(0);
    holder->removeAllChildren();
    EXPECT_EQ(displayOrder(root), (Names{"layer", "A", "B", "C", "H", "T"}));
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "C", "H", "T"}));
    EXPECT_EQ(holder->flags & Object3D::kHasDescendants, 0u);
    EXPECT_EQ(holder->getNumChildren(), 0);
    EXPECT_EQ(displayOrder(h2), (Names{"H2", "H2a"}));
    EXPECT_EQ(renderOrder(h2), (Names{"H2", "H2a"}));
    EXPECT_EQ(h3->getParent(), nullptr);
    EXPECT_EQ(h1->getDisplayListPrevious(), nullptr);
    // T used to follow H2a's neighbour H3; with the children gone it must link back to the holder
    // itself.
    EXPECT_EQ(tail->getDisplayListPrevious(), holder);
    for (DisplayObject* n : {static_cast<DisplayObject*>(root), h1, h2, h3})
        expectListsConsistent(n);

    // The last child of the layer, emptied: the layer now ends at it.
    tail->addChild(node("T1"));
    tail->removeAllChildren();
    EXPECT_EQ(root->getDisplayListLast(), tail);
    EXPECT_EQ(root->getRenderListLast(), tail);
    expectListsConsistent(root);
}

TEST_F(DisplayTreeTest, RefusedAdditions)
{
    // An object already queued for deletion must not enter the tree, since the flush below would
    // leave the parent with a dangling child.
    DisplayObject* released = makeNode("R");
    releaseLater(released);
    root->addChild(released);
    root->addChildAt(released, 0);
    EXPECT_EQ(released->getParent(), nullptr);
    flushReleasedObjects();

    root->addChild(root);
    b->addChild(a);  // would make A its own ancestor
    // The root is A's parent, so this would close a loop through the indexed call as well.
    a->addChildAt(root, 0);
    EXPECT_EQ(a->getParent(), root);
    EXPECT_EQ(root->getParent(), nullptr);
    expectListsConsistent(root);
}

TEST_F(DisplayTreeTest, ReleaseDetachesAndDeletesLater)
{
    DisplayObject* d = b->addChild(makeNode("D"));
    d->addChild(makeNode("D1"));
    root->removeChildAndRelease(nullptr);
    // Detaches B at once, but B stays alive until the flush. B came from node(), so forget() drops
    // it from the fixture before the queue deletes it; D and D1 came from makeNode() and need no
    // such call.
    a->removeChildAndRelease(b);
    forget(b);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "A", "C"}));
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "C"}));
    flushReleasedObjects();  // B, then D and D1 released by its destructor
    c->release(1);
    forget(c);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "A"}));
    flushReleasedObjects();
    expectListsConsistent(root);
}

TEST_F(DisplayTreeTest, InheritedDrawOrderAndLayerHooks)
{
    // The field is set directly, so updateDrawOrderFlags() has to carry the value down to B.
    a->ownDrawOnTop = true;
    a->updateDrawOrderFlags();
    EXPECT_TRUE(b->getInheritedDrawOnTop());
    EXPECT_FALSE(c->getInheritedDrawOnTop());

    auto* probe = own(new LayerProbe());
    probe->ownDrawAtBottom = true;
    a->addChild(probe);
    EXPECT_TRUE(probe->getInheritedDrawOnTop());
    // The inherited value includes the node's own setting, not just that of its ancestors.
    EXPECT_TRUE(probe->getInheritedDrawAtBottom());
    EXPECT_EQ(probe->layerChanges, 1);
    EXPECT_EQ(probe->modeChanges, 0);
    probe->setLayer(root);  // unchanged
    EXPECT_EQ(probe->layerChanges, 1);
    c->addChild(probe);  // leaves the layer, then joins it again
    EXPECT_EQ(probe->layerChanges, 3);
    EXPECT_EQ(probe->getDepthInTree(), 2);
    EXPECT_FALSE(probe->getInheritedDrawOnTop());
    EXPECT_TRUE(Object3D::cumulativeInvalidatedList.contains(probe));

    TestLayer* world = layer("world", true);
    world->addChild(probe);
    // Leaving the first layer makes 4 and joining the second makes 5. The mode hook runs for the
    // first time because this layer is a 3D one.
    EXPECT_EQ(probe->layerChanges, 5);
    EXPECT_EQ(probe->modeChanges, 1);
    EXPECT_EQ(probe->flags & Object3D::kIn3DLayer, Object3D::kIn3DLayer);
    probe->removeFromParent();
    EXPECT_EQ(probe->layerChanges, 6);
    EXPECT_EQ(probe->getLayer(), nullptr);
    EXPECT_FALSE(Object3D::cumulativeInvalidatedList.contains(probe));
}

// Runs 600 random edits on 12 nodes and checks every parentless node after each, since detached
// subtrees must keep whole chains of their own too.
TEST_F(DisplayTreeTest, RandomEditsKeepEveryLinkConsistent)
{
    // The fixed seed and plain remainders make a failure repeatable on each platform: the standard
    // fixes this generator's output, but not that of its distributions.
    std::mt19937 random(20240611u);
    std::vector<DisplayObject*> pool{root, a, b, c};
    for (int i = 0; i < 8; ++i)
        pool.push_back(node("N" + std::to_string(i)));
    auto pick = [&]() { return pool[random() % pool.size()]; };
    // Walks up from the second node to see whether the first lies above it or is the same node;
    // adding it below would then close a loop.
    auto isAncestorOrSelf = [](const DisplayObject* maybe, const DisplayObject* n) {
        for (; n; n = n->getParent())
            if (n == maybe)
                return true;
        return false;
    };
    for (int step = 0; step < 600; ++step) {
        DisplayObject* p = pick();
        DisplayObject* n = pick();
        switch (random() % 9) {
        // Two of the nine values add children, while a full removal comes up in about one step of
        // 36, so the tree doesn't stay empty for long.
        case 0:
        case 1:
            if (n != root && !isAncestorOrSelf(n, p))
                p->addChild(n);
            break;
        case 2:
            if (n != root && !isAncestorOrSelf(n, p))
                p->addChildAt(n, static_cast<int32_t>(random() % 4));
            break;
        case 3:
            if (DisplayObject* parent = n->getParent())
                parent->removeChild(n);
            break;
        case 4:
            if (DisplayObject* parent = n->getParent())
                parent->setChildIndex(n, static_cast<int32_t>(random() % 4));
            break;
        case 5:
            n->setVisible(n->getVisibleCount() > 0 ? 0 : 1);
            break;
        case 6:
            // Steps the count by one, so it can pass below 0 or above 1, states the direct toggle
            // above doesn't reach.
            if (random() % 2)
                n->pushVisible();
            else
                n->popVisible();
            break;
        case 7:
            if (random() % 4 == 0)
                n->removeAllChildren();
            break;
        case 8:
            n->setColor(0xFFFFFF, random() % 2 ? 0.0f : 1.0f);
            DisplayObject::validateInvalidatedObjects();
            break;
        }
        for (DisplayObject* r : pool)
            if (!r->getParent())
                expectListsConsistent(r);
        // Stops at the first broken step, as later ones would only repeat the damage.
        if (HasFailure()) {
            ADD_FAILURE() << "first inconsistency after step " << step;
            return;
        }
    }
}

TEST_F(DisplayTreeTest, ColourAndIndexedRemoval)
{
    // Empties the queue filled by building the tree, so the checks below see only what the colour
    // calls add.
    DisplayObject::validateInvalidatedObjects();
    c->setColorRGB(0x12, 0x34, 0x56);
    EXPECT_EQ(c->getColor(), 0x123456);
    EXPECT_EQ(c->alpha, 1.0f);
    EXPECT_FALSE(Object3D::cumulativeInvalidatedList.contains(c));
    // The top byte AB is dropped from the colour. Unlike the RGB call, this one changes alpha, so
    // C is queued for validation.
    c->setColor(static_cast<int32_t>(0xAB654321u), 0.25f);
    EXPECT_EQ(c->getColor(), 0x654321);
    EXPECT_EQ(c->alpha, 0.25f);
    EXPECT_TRUE(Object3D::cumulativeInvalidatedList.contains(c));

    EXPECT_EQ(root->removeChildAt(5), nullptr);
    EXPECT_EQ(root->removeChildAt(0), a);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(displayOrder(root), (Names{"layer", "C"}));
    expectListsConsistent(root);
}
