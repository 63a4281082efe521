/*
 * Checks the node list, the sine table and the transform code of scene nodes against values worked
 * out by hand. Setters store a value, mark bits in flags and, for rotation, scale and colour,
 * queue the node on static lists; validateInvalidatedObjects then rebuilds the queued state.
 * updateWorldTransform builds the final matrix from the parent's frame, so the tests call it on a
 * parent before its children. The lists are shared by all nodes, which is why one test compares
 * counts relative to an earlier reading.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestSupport.h"
#include "velmar/engine/math/Rotation.h"
#include "velmar/engine/scene/IntrusiveList.h"
#include "velmar/engine/scene/Object3D.h"
#include "velmar/io/Data.h"

namespace {

struct Item {
    int value = 0;
    // The list keeps its pointers inside the item; the member pointer given to the constructor
    // tells it which field to use.
    IntrusiveLink<Item> link;
};

std::vector<int> values(const IntrusiveList<Item>& list)
{
    std::vector<int> out;
    for (Item* i = list.getFirst(); i; i = list.getNext(i))
        out.push_back(i->value);
    return out;
}

Vec3 worldTranslation(const DisplayObject* n)
{
    // The matrix is stored by column: elements 0 to 2 are the x axis, 12 to 14 the translation.
    return Vec3{n->world.m[12], n->world.m[13], n->world.m[14]};
}

void expectVec(const Vec3& v, float ex, float ey, float ez, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, ex, tolerance);
    EXPECT_NEAR(v.y, ey, tolerance);
    EXPECT_NEAR(v.z, ez, tolerance);
}

}  // namespace

TEST(IntrusiveList, AppendAndRemoveAreIdempotent)
{
    IntrusiveList<Item> list(&Item::link);
    Item a, b, c;
    a.value = 1;
    b.value = 2;
    c.value = 3;
    list.append(&a);
    list.append(&b);
    list.append(&a);  // already linked
    list.append(&b);  // the last node: linked although it has no next
    list.append(&c);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.getCount(), 3);

    list.remove(&b);
    list.remove(&b);
    EXPECT_EQ(values(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(b.link.next, nullptr);
    EXPECT_EQ(b.link.previous, nullptr);

    // Appending after this shows that the tail moved back to a; a stale tail would hang b behind
    // the removed c.
    list.remove(&c);  // the tail
    list.append(&b);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
    list.clear();
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_FALSE(list.contains(&a));
}

TEST(TableSinCos, AnglesQuantiseToThirtyTwoThousandStepsPerTurn)
{
    // k steps of a quarter turn: T[k] = cos(k * 90 / 8192 degrees).
    const float* T = cosineTable;
    struct Case {
        float degrees;
        float sine, cosine;
    };
    // Expected values are table entries, not literals, so they can be compared exactly. A step is
    // 360 / 32768 degrees and sine reads the table from the other end: 0.011 degrees is 1.001
    // steps, truncated to 1, giving T[8192 - 1] and T[1]. For -0.011, 32768 - 1.001 truncates to
    // 32766, two steps short of the turn, giving -T[8192 - 2] and T[2].
    const Case cases[] = {
        {0.0f, T[8192], T[0]},
        {45.0f, T[4096], T[4096]},
        {90.0f, T[0], -T[8192]},
        {180.0f, -T[8192], -T[0]},
        {270.0f, -T[0], T[8192]},
        {-90.0f, -T[0], T[8192]},
        {360.0f, T[8192], T[0]},
        {720.0f + 45.0f, T[4096], T[4096]},
        // 0.01 degrees is below one step (0.010986 degrees) and truncates to 0.
        {0.01f, T[8192], T[0]},
        {0.011f, T[8191], T[1]},
        // Negative angles count from the full turn downwards: 32766 steps.
        {-0.011f, -T[8190], T[2]},
    };
    for (const Case& c : cases) {
        // 7 is no possible sine or cosine, so an output left unwritten fails the comparison.
        float s = 7.0f, co = 7.0f;
        tableSinCos(c.degrees, s, co);
        EXPECT_EQ(s, c.sine) << c.degrees;
        EXPECT_EQ(co, c.cosine) << c.degrees;
    }
}

TEST(Object3D, SettersMarkFlagsAndQueueOnce)
{
    DisplayObject n;
    EXPECT_EQ(n.flags, 0x8002u);
    n.setPosition(1, 2, 3);
    EXPECT_EQ(n.flags & 0x1000u, 0x1000u);
    EXPECT_FALSE(Object3D::rotationInvalidatedObjects.contains(&n));
    EXPECT_FALSE(Object3D::cumulativeInvalidatedList.contains(&n));

    int before = Object3D::rotationInvalidatedObjects.getCount();
    n.setRotationZ(10.0f);
    n.setRotationZ(30.0f);
    EXPECT_EQ(n.flags & 0x1480u, 0x1480u);
    EXPECT_EQ(Object3D::rotationInvalidatedObjects.getCount(), before + 1);

    n.setScale(2, 2, 2);
    EXPECT_TRUE(Object3D::cumulativeInvalidatedList.contains(&n));

    // Flag 0x1 tells whether a registration is in use. An offset of 0.0005 counts as none, while
    // 0.001 counts with either sign, as magnitude decides.
    n.setRegistration(0.0005f, 0, 0);
    EXPECT_EQ(n.flags & 0x1u, 0u);
    n.setRegistrationY(-0.001f);
    EXPECT_EQ(n.flags & 0x1u, 0x1u);
    n.setRegistrationY(0.0f);
    EXPECT_EQ(n.flags & 0x1u, 0u);

    DisplayObject::validateInvalidatedObjects();
    EXPECT_FALSE(Object3D::rotationInvalidatedObjects.contains(&n));
    EXPECT_EQ(n.flags & 0x780u, 0u);
    // The matrix shows the last value: 30 degrees clockwise about Z.
    float s = 0, c = 0;
    tableSinCos(30.0f, s, c);
    // The 3x3 matrix is stored by column, so m[0] and m[1] are the rotated x axis (c, -s). The
    // scale of 2 set above does not enter it.
    EXPECT_EQ(n.rotation.m[0], c);
    EXPECT_EQ(n.rotation.m[1], -s);
    EXPECT_EQ(n.rotation.m[3], s);
    EXPECT_EQ(n.rotation.m[4], c);
}

TEST(Object3D, RotationOrdersComposeNegatedAxisRotations)
{
    DisplayObject n;
    n.setRotationVector(Vec3{30.0f, 40.0f, 50.0f});
    float sx, cx, sy, cy, sz, cz;
    tableSinCos(30.0f, sx, cx);
    tableSinCos(40.0f, sy, cy);
    tableSinCos(50.0f, sz, cz);
    // Rows of Rx(-x), Ry(-y) and Rz(-z), written out by hand.
    struct M3 {
        double r[3][3];
    };
    const M3 Rx{{{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}}};
    const M3 Ry{{{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}}};
    const M3 Rz{{{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}}};
    // Gives one element of a * b * c by summing over both inner indices.
    auto product = [](const M3& a, const M3& b, const M3& c, int r, int col) {
        double sum = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                sum += a.r[r][i] * b.r[i][j] * c.r[j][col];
        return sum;
    };
    struct Order {
        int32_t order;
        M3 a, b, c;
    };
    // The rotationOrder number picks the sequence of factors; the rightmost one acts first on a
    // column vector.
    const Order orders[] = {{7, Ry, Rx, Rz}, {8, Rx, Rz, Ry}, {9, Rz, Ry, Rx}};
    for (const Order& o : orders) {
        // Writing the field queues nothing, so the matrix is rebuilt by a direct call, which must
        // work even when the angles have not changed.
        n.rotationOrder = o.order;
        n.updateRotationMatrix();
        // Row r, column col is stored at col * 3 + r, so row 0 is m[0], m[3] and m[6].
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(n.rotation.m[col * 3 + r], product(o.a, o.b, o.c, r, col), 1e-6)
                    << "order " << o.order << " row " << r << " col " << col;
    }
    // Order 7 in the written-out form: row 0 is (cy cz - sy sx sz, cy sz + sy sx cz, -sy cx).
    n.rotationOrder = 7;
    n.updateRotationMatrix();
    EXPECT_NEAR(n.rotation.m[0], cy * cz - sy * sx * sz, 1e-7);
    EXPECT_NEAR(n.rotation.m[3], cy * sz + sy * sx * cz, 1e-7);
    EXPECT_NEAR(n.rotation.m[6], -sy * cx, 1e-7);
}

TEST(Object3D, PointInDirectionAngles)
{
    struct Case {
        Vec3 direction;
        float rx, ry;
    };
    // An unrotated node faces minus Z. Yaw is the angle of (x, -z), so (1, 0, 1) gives atan2(1,
    // -1) = 135 degrees. Looking up is a negative pitch: (0, 3, -3) rises as far as it goes
    // forward, hence -45.
    const Case cases[] = {
        {{0, 0, -1}, 0, 0},     {{0, 0, 1}, 0, 180},     {{0, 1, 0}, -90, 0},  {{0, -1, 0}, 90, 0},
        {{1, 0, 0}, 0, 90},     {{-1, 0, 0}, 0, -90},    {{1, 0, 1}, 0, 135},  {{-1, 0, 1}, 0, -135},
        {{1, 0, -1}, 0, 45},    {{0, 3, -3}, -45, 0},
    };
    for (const Case& c : cases) {
        DisplayObject n;
        // A leftover roll must be cleared to 0 by pointing the node.
        n.setRotationZ(12.0f);
        n.pointInDirectionVector(c.direction);
        EXPECT_NEAR(n.rotationX, c.rx, 1e-3) << c.direction.x << "," << c.direction.y << "," << c.direction.z;
        EXPECT_NEAR(n.rotationY, c.ry, 1e-3) << c.direction.x << "," << c.direction.y << "," << c.direction.z;
        EXPECT_EQ(n.rotationZ, 0.0f);
        // The node then faces along the direction (its local minus-Z axis).
        Vec3 f = n.getForwardVector();
        float len = std::sqrt(c.direction.x * c.direction.x + c.direction.y * c.direction.y +
                              c.direction.z * c.direction.z);
        // The tolerance is wide because the table rounds angles to steps of about 0.011 degrees.
        expectVec(f, c.direction.x / len, c.direction.y / len, c.direction.z / len, 1e-3f);
    }
    DisplayObject still;
    still.setRotationVector(Vec3{1, 2, 3});
    // A direction this short has no usable angle, so the old rotation stays.
    still.pointInDirection(0.00005f, 0, 0);
    expectVec(Vec3{still.rotationX, still.rotationY, still.rotationZ}, 1, 2, 3);
}

TEST(Object3D, LookAtRotationLeavesTheNodeAlone)
{
    DisplayObject n;
    n.setPosition(5, 0, 0);
    n.setRotationVector(Vec3{1, 2, 3});
    // The target lies at (0, 0, 10) from the node, straight behind it, hence a yaw of 180.
    Vec3 angles = n.getLookAtRotation(5, 0, 10);
    expectVec(angles, 0, 180, 0);
    expectVec(Vec3{n.rotationX, n.rotationY, n.rotationZ}, 1, 2, 3);
}

TEST(Object3D, MoveTowardsStepsAlongTheDirectionAndMayOvershoot)
{
    DisplayObject n;
    n.setPosition(1, 1, 1);
    // 2.5 units along that direction add (1.5, 2, 0). The next call moves 10 units although 2.5
    // remain, adding (6, 8, 0) and ending beyond the target.
    n.moveTowards(4, 5, 1, 2.5f);  // gap 5 along (0.6, 0.8, 0)
    expectVec(n.getPosition(), 2.5f, 3.0f, 1.0f);
    n.moveTowards(4, 5, 1, 10.0f);
    expectVec(n.getPosition(), 2.5f + 6.0f, 3.0f + 8.0f, 1.0f);
    DisplayObject at;
    // Already at the target there is no direction to follow, so nothing is marked.
    at.moveTowards(0, 0, 0, 3.0f);
    EXPECT_EQ(at.flags & 0x1000u, 0u);
}

TEST(Object3D, ApplyDataReadsTransformKeys)
{
    Data data;
    data.child("x").setValue("4");
    data.child("rotationZ").setValue("90");
    data.child("scaleY").setValue("3");
    DisplayObject n;
    // Absent keys leave their fields alone, so y stays 0 and scaleX 1; present ones set the same
    // flags and queue as the setters.
    n.applyData(&data);
    expectVec(n.getPosition(), 4, 0, 0);
    EXPECT_EQ(n.rotationZ, 90.0f);
    EXPECT_EQ(n.scaleX, 1.0f);
    EXPECT_EQ(n.scaleY, 3.0f);
    EXPECT_EQ(n.flags & 0x1480u, 0x1480u);
    EXPECT_TRUE(Object3D::cumulativeInvalidatedList.contains(&n));

    Data all;
    all.child("scaleAll").setValue("0");
    n.applyData(&all);
    EXPECT_EQ(n.scaleY, 3.0f);  // 0 is ignored
    all.child("scaleAll").setValue("2");
    n.applyData(&all);
    expectVec(Vec3{n.scaleX, n.scaleY, n.scaleZ}, 2, 2, 2);
}

class CumulativeStateTest : public SceneTest {};

TEST_F(CumulativeStateTest, WorldScaleAndAlphaByte)
{
    TestLayer* root = layer();
    DisplayObject* parent = root->addChild(node("parent"));
    DisplayObject* child = parent->addChild(node("child"));
    parent->setScale(2, 1, 1);

    struct Case {
        float sx, sy, sz;
        float alpha;
        float worldScale;
        int alphaByte;
    };
    // World scale multiplies the largest absolute component down the tree: 2 * 3 = 6 for (2, -3,
    // 1). One component near zero makes it 0, as the node is flat. The alpha byte is alpha * 255
    // truncated, 127.5 to 127, but 0.01 gives 2.55, under the limit of 4, and becomes 0, while
    // 0.99 gives 252.45 and snaps to 255.
    const Case cases[] = {
        {1, 0.00005f, 1, 1, 0, 255},
        {2, -3, 1, 1, 6, 255},
        {1, 1, 1, 0.01f, 2, 0},
        {1, 1, 1, 0.99f, 2, 255},
        {1, 1, 1, 0.5f, 2, 127},
        {1, 1, 1, 0.0157f, 2, 4},  // 4.0035 is the smallest value kept
    };
    for (const Case& c : cases) {
        child->setScale(c.sx, c.sy, c.sz);
        child->setColor(0xFFFFFF, c.alpha);
        DisplayObject::validateInvalidatedObjects();
        EXPECT_FLOAT_EQ(child->worldScale, c.worldScale) << c.sx << " " << c.sy << " " << c.alpha;
        EXPECT_EQ(child->alphaByte, c.alphaByte) << c.alpha;
        EXPECT_FLOAT_EQ(child->worldAlpha, c.alpha);
    }
    // Alpha multiplies down the tree when an ancestor is queued.
    parent->setColor(0xFFFFFF, 0.5f);
    // 0.5 * 0.5 * 255 = 63.75, truncated to 63.
    child->setColor(0xFFFFFF, 0.5f);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_EQ(child->alphaByte, 63);
    // A queued ancestor recomputes the whole subtree.
    parent->setScale(3, 1, 1);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_FLOAT_EQ(child->worldScale, 3.0f);
    EXPECT_EQ(Object3D::cumulativeInvalidatedList.getCount(), 0);
}

class WorldTransformTest : public SceneTest {};

TEST_F(WorldTransformTest, RegistrationShiftsGeometryAndChildren)
{
    TestLayer* root = layer();
    DisplayObject* n = root->addChild(node("n"));
    n->setPosition(10, 5, 0);
    n->setRegistration(10, 0, 0);
    n->setRotationZ(90.0f);
    // Needed before the world transform, since it turns the pending rotation into a matrix. The
    // shift is then -10 * (0, -1, 0), which takes y from 5 to 15.
    DisplayObject::validateInvalidatedObjects();
    n->updateWorldTransform();
    // The rotated x axis is (0, -1, 0); the geometry moves by -10 along it.
    expectVec(worldTranslation(n), 10, 15, 0);
    expectVec(n->childZeroPoint, 10, 5, 0);  // no children: the pivot

    DisplayObject* corner = n->addChild(node("corner"));
    DisplayObject* along = n->addChild(node("along"));
    along->setPosition(1, 0, 0);
    // Updated again now that it has children, and before them because they start from its frame.
    // One unit along the rotated x axis takes along from y 15 to 14.
    n->updateWorldTransform();
    corner->updateWorldTransform();
    along->updateWorldTransform();
    expectVec(worldTranslation(corner), 10, 15, 0);
    expectVec(worldTranslation(along), 10, 14, 0);
    // The child without a transform of its own takes its parent's frame.
    EXPECT_NEAR(corner->world.m[1], -1.0f, 1e-6);
    EXPECT_NEAR(corner->world.m[5], 0.0f, 1e-6);
    EXPECT_NEAR(corner->world.m[4], 1.0f, 1e-6);
    // Set because the parent's frame is not the identity, although corner has no transform of its
    // own. In the next test a mesh scale alone leaves the bit clear.
    EXPECT_EQ(corner->flags & 0x2000u, 0x2000u);
}

TEST_F(WorldTransformTest, ScaleChildScaleAndMeshOffset)
{
    TestLayer* root = layer();
    DisplayObject* model = root->addChild(node("model"));
    model->setPosition(1, 2, 3);
    model->meshScale = 2.0f;
    model->childScale = 0.5f;
    model->meshOffset = 0.5f;
    model->flags |= Object3D::kMeshScaleInUse;
    DisplayObject* child = model->addChild(node("child"));
    child->setPosition(1, 0, 0);
    DisplayObject* plain = root->addChild(node("plain"));
    plain->flags |= Object3D::kMeshScaleInUse;
    plain->meshScale = 3.0f;
    plain->meshOffset = 2.0f;
    DisplayObject* untouched = root->addChild(node("untouched"));

    // The child scale cancels the mesh scale for children, 2 * 0.5 = 1, so the child lands at x =
    // 1 + 1 = 2. They also start from the pivot (1, 2, 3), without the mesh offset. For plain the
    // offset is 3 * 2 = 6 on each axis.
    model->updateWorldTransform();
    child->updateWorldTransform();
    plain->updateWorldTransform();
    untouched->updateWorldTransform();

    EXPECT_EQ(model->world.m[0], 2.0f);
    EXPECT_EQ(model->world.m[5], 2.0f);
    expectVec(worldTranslation(model), 2, 3, 4);  // (1, 2, 3) + 2 * (0.5, 0.5, 0.5)
    expectVec(model->childZeroPoint, 1, 2, 3);
    // Children see the model's frame times its child scale: unscaled.
    EXPECT_EQ(child->world.m[0], 1.0f);
    expectVec(worldTranslation(child), 2, 2, 3);
    // Without a transform under an identity frame only the mesh scale acts.
    EXPECT_EQ(plain->world.m[0], 3.0f);
    expectVec(worldTranslation(plain), 6, 6, 6);
    EXPECT_EQ(plain->flags & 0x2000u, 0u);
    // Indices 0, 5, 10 and 15 are the diagonal, so this expects the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(untouched->world.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST_F(WorldTransformTest, NodeWithoutTransformFollowsParentFrame)
{
    TestLayer* root = layer();
    DisplayObject* p = root->addChild(node("p"));
    p->setPosition(5, 0, 0);
    p->setScale(2, 2, 2);
    DisplayObject* c = p->addChild(node("c"));
    p->updateWorldTransform();
    c->updateWorldTransform();
    EXPECT_EQ(c->world.m[0], 2.0f);
    EXPECT_EQ(c->world.m[10], 2.0f);
    expectVec(worldTranslation(c), 5, 0, 0);
    expectVec(c->childZeroPoint, 5, 0, 0);
    EXPECT_EQ(c->world.m[3], 0.0f);
    EXPECT_EQ(c->world.m[15], 1.0f);
}

TEST_F(WorldTransformTest, BillboardsFaceTheLayerCamera)
{
    // Outside any layer nothing happens, not even a pending rotation.
    DisplayObject* loose = node("loose");
    loose->flags |= Object3D::kBillboard;
    loose->setRotationZ(90.0f);
    // Without a layer there is no camera to face. The call leaves the matrix as it was and keeps
    // bit 0x400, so the rotation stays pending.
    loose->updateRotationMatrix();
    EXPECT_EQ(loose->rotation.m[0], 1.0f);
    EXPECT_EQ(loose->flags & 0x400u, 0x400u);

    TestLayer* root = layer("layer", true);
    root->hasCamera = true;
    root->cameraX = 20.0f;
    root->cameraY = 50.0f;
    // A billboard cancels its parent's rotation: 20 - 5 = 15 about X and 50 - 10 = 40 about Y.
    // With kBillboardYOnly the node keeps its own X angle, 7.
    DisplayObject* holder = root->addChild(node("holder"));
    holder->setRotationVector(Vec3{5, 10, 0});
    DisplayObject* full = holder->addChild(node("full"));
    DisplayObject* yOnly = holder->addChild(node("yOnly"));
    full->flags |= Object3D::kBillboard;
    yOnly->flags |= Object3D::kBillboard | Object3D::kBillboardYOnly;
    yOnly->rotate(7.0f, 0.0f, 0.0f);
    full->updateRotationMatrix();
    yOnly->updateRotationMatrix();
    EXPECT_EQ(full->rotationX, 15.0f);
    EXPECT_EQ(full->rotationY, 40.0f);
    EXPECT_EQ(yOnly->rotationX, 7.0f);
    EXPECT_EQ(yOnly->rotationY, 40.0f);
    float s, c, s7, c7;
    tableSinCos(40.0f, s, c);
    tableSinCos(7.0f, s7, c7);
    EXPECT_EQ(yOnly->rotation.m[8], c * c7);  // cy cx
}

TEST(DisplayObject, RegistrationAlignmentPerAxis)
{
    struct Case {
        int32_t x, y, z;
        float rx, ry, rz;
    };
    // Right, top and far take the full width, height and depth, centre takes half, and left,
    // bottom and near take 0.
    const Case cases[] = {
        {DisplayObject::kAlignRight, DisplayObject::kAlignTop, DisplayObject::kAlignFar, 40, 20, 10},
        {DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, 20, 10, 5},
        {DisplayObject::kAlignLeft, DisplayObject::kAlignBottom, DisplayObject::kAlignNear, 0, 0, 0},
        // Codes of another axis leave the axis alone.
        {DisplayObject::kAlignTop, DisplayObject::kAlignRight, DisplayObject::kAlignLeft, 7, 8, 9},
    };
    for (const Case& c : cases) {
        DisplayObject n;
        n.width = 40;
        n.height = 20;
        n.depth = 10;
        // Non-zero starting values make an axis that was left alone distinguishable from one set
        // to 0.
        n.setRegistration(7, 8, 9);
        n.setRegistrationAlignment(c.x, c.y, c.z);
        expectVec(Vec3{n.registrationX, n.registrationY, n.registrationZ}, c.rx, c.ry, c.rz);
        // The in-use flag must follow the result, so it is cleared again when the alignment brings
        // the registration back to zero.
        EXPECT_EQ((n.flags & 0x1u) != 0, c.rx != 0 || c.ry != 0 || c.rz != 0);
    }
}
