/*
 * Exercises Light through its fields, its update and compute methods and the layers that hold it.
 * The numeric tests set fields, call update() or computeShaderParameters() and compare the
 * resulting arrays with values worked out by hand. The lifetime tests put lights into layers, then
 * release, move, fade or attach them and check the lists and the id table afterwards. Ids,
 * scheduled calls and global events are state shared by the whole process, so a test has to
 * dispose of its lights before it ends. A layer deletes the lights it still holds, which decides
 * whether a test removes a light first or leaves it there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/io/Data.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

// Factor from degrees to radians, for the cosines in the cone checks.
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// Values go in as text, so applyData() has to parse the numbers as well as find the names. Callers
// keep the result in a named variable because applyData() takes a pointer to it.
Data properties(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Data data;
    for (const auto& [key, value] : entries)
        data.child(key).setValue(value);
    return data;
}

// Needs an empty id table at the start: a light left alive by an earlier test would shift the
// expected numbers, which run from 1.
TEST(Light, IdsComeFromTheTableAndTheLastOneIsShared)
{
    std::vector<std::unique_ptr<Light>> lights;
    for (int32_t i = 0; i < 253; ++i)
        lights.push_back(std::make_unique<Light>(kLightPoint));
    std::vector<int32_t> ids;
    for (const auto& light : lights)
        ids.push_back(light->getId());
    for (int32_t i = 0; i < 253; ++i)
        ASSERT_EQ(ids[static_cast<size_t>(i)], i + 1);
    // Ids 1 to 253 are taken by now, so both extra lights fall back to 254, and the table entry
    // goes to the second one.
    auto extra1 = std::make_unique<Light>(kLightPoint);
    auto extra2 = std::make_unique<Light>(kLightPoint);
    EXPECT_EQ(extra1->getId(), 254);
    EXPECT_EQ(extra2->getId(), 254);
    EXPECT_EQ(Light::getLight(254), extra2.get()) << "the table keeps the latest";
    EXPECT_EQ(Light::getLight(17), lights[16].get());
    // A dying light frees its id for the next one.
    lights[16].reset();
    EXPECT_EQ(Light::getLight(17), nullptr);
    // 17 is the only id below 254 that is free here, so the new light takes it instead of sharing
    // 254.
    Light next(kLightSpot);
    EXPECT_EQ(next.getId(), 17);
    // extra1 is still alive and also has id 254, but the entry pointed at extra2. Destroying
    // extra2 empties it, and the table does not fall back to extra1.
    extra2.reset();
    EXPECT_EQ(Light::getLight(254), nullptr);
    EXPECT_EQ(Light::findShadowLight(), nullptr);
}

TEST(Light, PropertiesByName)
{
    // An initializer_list only refers to its elements. They live as long as the array below
    // because each row is brace-initialized in place; a Case built elsewhere and copied in would
    // be left pointing at dead elements.
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> entries;
        float fadeStart, fadeEnd;
    };
    // An end that does not lie beyond the start becomes start + 1, so 80 and 20 give 80 and 81. A
    // negative start or a missing end leaves both distances at their defaults, 100 and 200.
    const Case fades[] = {
        {{{"fadeStart", "50"}, {"fadeEnd", "50"}}, 50, 51},
        {{{"fadeStart", "80"}, {"fadeEnd", "20"}}, 80, 81},
        {{{"fadeStart", "-1"}, {"fadeEnd", "20"}}, 100, 200},
        {{{"fadeStart", "30"}}, 100, 200},
        {{{"fadeStart", "30"}, {"fadeEnd", "70"}}, 30, 70},
    };
    for (const Case& c : fades) {
        Light light(kLightPoint);
        Data data = properties(c.entries);
        light.applyData(&data);
        EXPECT_EQ(light.fadeStart, c.fadeStart);
        EXPECT_EQ(light.fadeEnd, c.fadeEnd);
    }
    struct TypeCase {
        const char* text;
        int32_t type;
    };
    // An unknown name such as "x" ends up as type 0, the same as "d".
    for (TypeCase c : {TypeCase{"p", 1}, TypeCase{"d", 0}, TypeCase{"s", 2}, TypeCase{"df", 3}, TypeCase{"x", 0}}) {
        Light light(kLightPoint);
        Data data = properties({{"lightType", c.text}});
        light.applyData(&data);
        EXPECT_EQ(light.lightType, c.type) << c.text;
    }
    struct CategoryCase {
        const char* text;
        uint32_t mask;
    };
    // Each listed number sets the bit of that index, and bit 0 is set in all of these cases: "3,5"
    // gives bits 0, 3 and 5. Numbers outside 0 to 31 are skipped, so "40" leaves bit 0 alone and
    // "-2,2" gives bits 0 and 2.
    for (CategoryCase c : {CategoryCase{"3,5", 0b101001u}, CategoryCase{"40", 1u}, CategoryCase{"31", 0x80000001u},
                           CategoryCase{"-2,2", 0b101u}}) {
        Light light(kLightPoint);
        Data data = properties({{"categories", c.text}});
        light.applyData(&data);
        EXPECT_EQ(light.categories, c.mask) << c.text;
    }
    Light light(kLightDirectional);
    Data data = properties({{"x", "1.5"},
                            {"z", "-2"},
                            {"rotationY", "30"},
                            {"width", "12"},
                            {"dirX", "0.5"},
                            {"colorR", "10"},
                            {"colorB", "300"},
                            {"priority", "-4"}});
    light.applyData(&data);
    EXPECT_EQ(light.x, 1.5f);
    // y, dirY and colorG are not in the data, so the checks on them show the defaults 0, 1 and
    // 255.
    EXPECT_EQ(light.y, 0.0f);
    EXPECT_EQ(light.z, -2.0f);
    EXPECT_EQ(light.rotationY, 30.0f);
    EXPECT_EQ(light.width, 12.0f);
    EXPECT_EQ(light.directionX, 0.5f);
    EXPECT_EQ(light.directionY, 1.0f);
    EXPECT_EQ(light.colorR, 10);
    EXPECT_EQ(light.colorG, 255);
    // A colour above 255 keeps its low eight bits instead of being clamped: 300 becomes 44.
    EXPECT_EQ(light.colorB, 300 & 0xFF);
    EXPECT_EQ(light.priority, -4);
}

TEST(Light, DeferredKeyBitsByType)
{
    // Bits 3 positional, 6 Blinn-Phong, 17 specularity, 22 spot.
    const uint64_t options = (1ull << 6) | (1ull << 17);
    Light light(kLightDirectional);
    EXPECT_EQ(light.deferredKey.kind(), 5);
    // The kind shares word0 with the feature bits, so it is masked out here and checked through
    // kind() instead.
    EXPECT_EQ(light.deferredKey.word0 & ~ShaderFeatureKey::kKindMask, options);
    light.setLightType(kLightSpot);
    EXPECT_EQ(light.deferredKey.word0 & ~ShaderFeatureKey::kKindMask, options | (1ull << 3) | (1ull << 22));
    // Going from spot to point has to clear bit 22 again, so setLightType() must not merely add
    // bits to the old key.
    light.setLightType(kLightPoint);
    EXPECT_EQ(light.deferredKey.word0 & ~ShaderFeatureKey::kKindMask, options | (1ull << 3));
    light.setLightType(kLightDirectionalField);
    EXPECT_EQ(light.deferredKey.word0 & ~ShaderFeatureKey::kKindMask, options | (1ull << 3));
}

TEST(Light, UpdateComputesTheShaderParameters)
{
    Light light(kLightPoint);
    EXPECT_FALSE(light.update()) << "not in a layer";
    // enable() is enough to let update() run; the light needs no real layer for this.
    light.enable();
    light.setColor(255, 51, 0);
    light.intensity = 0.5f;
    light.ambientFraction = 0.25f;
    light.diffuseFactor = 2.0f;
    light.specularFactor = 3.0f;
    light.shadowColorG = 127.5f;
    ASSERT_TRUE(light.update());
    const float* p = light.shaderParameters;
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    // 51 / 255 = 0.2. The colour is stored without the intensity, which goes into the factors that
    // follow.
    EXPECT_FLOAT_EQ(p[1], 0.2f);
    EXPECT_FLOAT_EQ(p[2], 0.0f);
    EXPECT_FLOAT_EQ(p[3], 0.25f);  // ambient 0.25 of f = 2 * 0.5
    // The part of f that is not ambient: 1 * (1 - 0.25).
    EXPECT_FLOAT_EQ(p[4], 0.75f);
    // The specular factor is scaled by intensity too, 3 * 0.5, but not by the ambient split.
    EXPECT_FLOAT_EQ(p[5], 1.5f);
    // Shadow colours are also on a 0 to 255 scale: 127.5 / 255 = 0.5.
    EXPECT_FLOAT_EQ(p[7], 0.5f);
    // Too faint to count as lit: update() returns false although the light is still enabled.
    light.intensity = 0.005f;
    EXPECT_FALSE(light.update());
    light.intensity = 1.0f;
    // A linear falloff has a slope of -1 / (end - start), which has no finite value for equal
    // distances. update() moves fadeEnd itself up by 0.1, so the change shows in the field.
    light.fadeStart = 300.0f;
    light.fadeEnd = 300.0f;
    light.update();
    EXPECT_FLOAT_EQ(light.fadeEnd, 300.1f);
}

TEST(Light, ParameterMatrixByType)
{
    Light point(kLightPoint);
    point.x = 1.0f;
    point.y = 2.0f;
    point.z = 3.0f;
    point.computeShaderParameters();
    // g[4] and g[5] are the slope and offset of the falloff. For 100 to 200 they are -0.01 and 2,
    // so a distance of 150 gives -1.5 + 2 = 0.5. g[11] is -100 for the two types without a cone;
    // the spot light keeps its outer-angle term there.
    const float* g = point.parameterMatrix;
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_EQ(g[2], 3.0f);
    EXPECT_EQ(g[3], 1.0f);
    EXPECT_EQ(g[6], 100.0f);
    EXPECT_EQ(g[11], -100.0f);
    // Fade 100-200: full at 100, half at 150, none at 200.
    for (auto [d, falloff] : {std::pair{100.0f, 1.0f}, std::pair{150.0f, 0.5f}, std::pair{200.0f, 0.0f}})
        EXPECT_NEAR(g[4] * d + g[5], falloff, 1e-6f) << d;

    Light spot(kLightSpot);
    // Two equal angles would make the cosine difference zero and the cone scale infinite, hence
    // the minimum half-angles expected below.
    spot.spotInnerAngle = 0.0f;
    spot.spotOuterAngle = 0.0f;
    // Pointing straight down makes the vector towards the light (0, 1, 0) on the axis, so the cone
    // scale lands in g[9] alone with a positive sign.
    spot.directionX = 0.0f;
    spot.directionY = -1.0f;
    spot.directionZ = 0.0f;
    spot.computeShaderParameters();
    // Half-angles held at 0.1 and 0.2 degrees.
    const float m = 1.0f / (std::cos(0.1f * kDegrees) - std::cos(0.2f * kDegrees));
    EXPECT_NEAR(spot.parameterMatrix[9], m, m * 1e-4f);
    EXPECT_NEAR(spot.parameterMatrix[11], std::cos(0.2f * kDegrees) * m, m * 1e-4f);
    // With L the unit vector towards the light, L . g2.xyz - g2.w runs from
    // 0 at the outer half-angle to 1 at the inner one.
    auto cone = [&](float degrees) {
        const float c = std::cos(degrees * kDegrees);
        return spot.parameterMatrix[9] * c - spot.parameterMatrix[11];
    };
    // The scale is about 2e5, where neighbouring floats are 1/64 apart. Subtracting two numbers of
    // that size leaves errors of this order, so the tolerance has to be loose.
    EXPECT_NEAR(cone(0.2f), 0.0f, 5e-2f);
    EXPECT_NEAR(cone(0.1f), 1.0f, 5e-2f);

    Light sun(kLightDirectional);
    sun.directionX = 0.0f;
    sun.directionY = 0.0f;
    sun.directionZ = -1.0f;
    sun.computeShaderParameters();
    // The first row holds the direction with 0 in the fourth slot, where the point light has its
    // position with 1.
    EXPECT_EQ(sun.parameterMatrix[2], -1.0f);
    EXPECT_EQ(sun.parameterMatrix[3], 0.0f);
    EXPECT_EQ(sun.parameterMatrix[4], 1.0f);
    EXPECT_EQ(sun.parameterMatrix[11], -100.0f);
}

TEST(Light, FlickerGoesDarkOnItsChosenFrames)
{
    Light light(kLightPoint);
    light.enable();
    light.animationMode = 1;
    // Equal minimum and maximum leave one possible outcome for each random length, which makes the
    // sequence predictable. With one flicker frame and one dark frame, that frame has to be the
    // dark one.
    light.waitLengthMin = light.waitLengthMax = 2;
    light.flickerLengthMin = light.flickerLengthMax = 1;
    light.darkCountMin = light.darkCountMax = 1;
    light.darkFadeStart = 5.0f;
    light.darkFadeEnd = 15.0f;
    std::vector<bool> dark;
    for (int i = 0; i < 12; ++i) {
        light.update();
        dark.push_back(light.darkNow);
    }
    // Wait 2 frames, prepare, flicker one frame dark (frame 0), back to waiting.
    const std::vector<bool> expected = {false, false, false, true,  false, false,
                                        false, false, false, true,  false, false};
    EXPECT_EQ(dark, expected);
    // In a dark frame the dark fade range stands in for the fade distances.
    for (int i = 0; i < 4; ++i)
        light.update();
    // These four were updates 12 to 15, and 15 is the next dark one after 9.
    ASSERT_TRUE(light.darkNow);
    light.computeShaderParameters();
    // Halfway between 5 and 15 gives 0.5. The ordinary range of 100 to 200 would give 1.9 at
    // distance 10.
    EXPECT_NEAR(light.parameterMatrix[4] * 10.0f + light.parameterMatrix[5], 0.5f, 1e-6f);
}

TEST(Light, TurningAndDirectionalField)
{
    Light light(kLightDirectionalField);
    light.enable();
    light.animationMode = 2;
    // The speed is added once per update, so a single call turns the light by the full 90 degrees.
    light.turnSpeedY = 90.0f;
    light.directionX = 3.0f;
    light.directionY = 4.0f;
    light.update();
    EXPECT_FLOAT_EQ(light.rotationY, 90.0f);
    // The direction is normalized: (3, 4, 0) has length 5.
    EXPECT_FLOAT_EQ(light.directionX, 0.6f);
    EXPECT_FLOAT_EQ(light.directionY, 0.8f);
    // b = 90: rows (0, 0, 1), (0, 1, 0), (-1, 0, 0).
    const float* m = light.fieldRotation.m;
    EXPECT_NEAR(m[6], 1.0f, 1e-6f);
    EXPECT_NEAR(m[4], 1.0f, 1e-6f);
    EXPECT_NEAR(m[2], -1.0f, 1e-6f);
}

TEST(Light, ReachTestAndRankingValues)
{
    auto* root = new TestLayer();
    Camera* camera = new Camera(root);
    camera->setPosition(0.0f, 0.0f, 0.0f);
    root->setCameraForTest(camera);
    Light point(kLightPoint);
    point.x = 100.0f;
    root->addLight(&point);
    struct Case {
        Vec3 p;
        float radius;
        bool strict;
        bool reaches;
    };
    // The light is at x = 100 with the default fadeEnd of 200. Normally the radius is added to
    // that reach, so touching it is enough; with strictRange it is subtracted, so the whole sphere
    // has to fit inside.
    const Case cases[] = {
        {{0, 0, 0}, 1, false, true},     // 100 < 200 + 1
        {{-150, 0, 0}, 49, false, false},  // 250 vs 249
        {{-150, 0, 0}, 51, false, true},
        {{-99, 0, 0}, 5, true, false},     // 199 vs 195
        {{-90, 0, 0}, 5, true, true},
    };
    for (const Case& c : cases) {
        point.strictRange = c.strict;
        EXPECT_EQ(point.affectsPoint(c.p, c.radius, 10.0f), c.reaches) << c.p.x << " r " << c.radius;
    }
    point.strictRange = false;
    // The third argument is the c of the formula below, the distance from the eye to p, which the
    // caller supplies. The call also leaves the two ranking values in the light.
    ASSERT_TRUE(point.affectsPoint(Vec3{50, 0, 0}, 1.0f, 50.0f));
    // ((p - eye) . (light - p)) / (|light - p| * c) = (50 * 50) / (50 * 50).
    EXPECT_FLOAT_EQ(point.rankFacing, 1.0f);
    EXPECT_FLOAT_EQ(point.rankDistance, 50.0f);

    Light sun(kLightDirectional);
    sun.directionX = 1.0f;
    sun.directionY = 0.0f;
    root->addLight(&sun);
    EXPECT_TRUE(sun.affectsPoint(Vec3{20, 0, 0}, 0.0f, 20.0f));
    // Without a position, the direction takes the place of the vector to the light: (20, 0, 0) .
    // (-1, 0, 0) / 20 = -1. The ranking distance is 0.
    EXPECT_FLOAT_EQ(sun.rankFacing, -1.0f);
    EXPECT_FLOAT_EQ(sun.rankDistance, 0.0f);

    Light field(kLightDirectionalField);
    field.width = 10.0f;
    field.fadeEnd = 50.0f;
    field.enable();
    // affectsPoint() relies on the field rotation that update() computes, so this call has to come
    // first.
    field.update();  // identity field rotation: box x 0..10, z 0..50
    root->addLight(&field);
    EXPECT_TRUE(field.affectsPoint(Vec3{5, 100, 20}, 0.5f, 1.0f)) << "the second axis is not bounded";
    EXPECT_FALSE(field.affectsPoint(Vec3{13, 0, 20}, 2.0f, 1.0f));
    // x = 13 lies 3 outside the box, so radius 2 misses and radius 3 just touches, which counts as
    // reaching.
    EXPECT_TRUE(field.affectsPoint(Vec3{13, 0, 20}, 3.0f, 1.0f));
    EXPECT_FALSE(field.affectsPoint(Vec3{5, 0, -4}, 3.0f, 1.0f));

    // These lights are on the stack, so they must leave before the layer is deleted, or it would
    // delete them too.
    root->removeLight(&point);
    root->removeLight(&sun);
    root->removeLight(&field);
    delete root;
}

TEST(Light, LayersKeepTheirLightsAndDeleteThemWhenReleased)
{
    auto* root = new TestLayer();
    auto* a = new Light(kLightPoint);
    auto* b = new Light(kLightPoint);
    auto* c = new Light(kLightPoint);
    root->addLight(a);
    // Adding a light twice must not list it twice, and the same goes for the second
    // addActiveLight(b) below.
    root->addLight(a);
    root->addLight(b);
    root->addLight(c);
    EXPECT_EQ(root->getLightList().size(), 3u);
    EXPECT_EQ(a->getLayer(), root);
    EXPECT_TRUE(a->isEnabled());
    a->priority = 5;
    b->priority = 1;
    c->priority = 5;
    root->addActiveLight(a);
    root->addActiveLight(b);
    root->addActiveLight(c);
    root->addActiveLight(b);
    std::vector<Light*> order;
    // The active list is linked through activeNext in the lights themselves, so a light can be in
    // only one such list at a time.
    for (Light* l = root->getFirstActiveLight(); l; l = l->activeNext)
        order.push_back(l);
    EXPECT_EQ(order, (std::vector<Light*>{b, a, c})) << "by priority, equal ones in arrival order";
    EXPECT_EQ(root->getActiveLightCount(), 3);

    // Released in a layer: out of both lists and deleted at once.
    const int32_t id = a->getId();
    a->release(1);
    EXPECT_EQ(Light::getLight(id), nullptr);
    EXPECT_EQ(root->getLightList().size(), 2u);
    EXPECT_EQ(root->getFirstActiveLight(), b);
    EXPECT_EQ(b->activeNext, c);
    EXPECT_EQ(root->getActiveLightCount(), 2);

    auto* other = new TestLayer();
    // Adding c to another layer takes it out of both lists of the first, which is why b ends up
    // without a successor.
    other->addLight(c);
    EXPECT_EQ(c->getLayer(), other);
    EXPECT_EQ(root->getLightList().size(), 1u) << "a light belongs to one layer";
    EXPECT_EQ(b->activeNext, nullptr);
    delete other;  // deletes c
    // Removing a light hands it back to the caller: it is disabled and has no layer, but it is not
    // deleted.
    root->removeLight(b);
    EXPECT_EQ(b->getLayer(), nullptr);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(root->getFirstActiveLight(), nullptr);
    b->release(1);  // ordinary deferred release now
    EXPECT_TRUE(b->isReleased());
    // Outside a layer release() only marks the light, so b may still be read until this flush
    // deletes it.
    flushReleasedObjects();
    delete root;
}

TEST(Light, FadesAndRemovesItself)
{
    setFrameRate(30);
    auto* root = new TestLayer();
    auto* light = new Light(kLightPoint);
    root->addLight(light);
    light->intensity = 0.8f;
    // fadeIn() takes the current intensity as its target and starts again from 0. At 30 frames a
    // second, 0.1 s is three animation updates.
    light->fadeIn(0.1f, 0.0f);
    EXPECT_EQ(light->intensity, 0.0f);
    for (int i = 0; i < 3; ++i)
        updateAnimations(0);
    EXPECT_FLOAT_EQ(light->intensity, 0.8f);
    light->fadeOut(true, 0.1f, 0.0f);
    for (int i = 0; i < 3; ++i)
        updateAnimations(0);
    EXPECT_FLOAT_EQ(light->intensity, 0.0f);
    cleanUpAnimations();
    // The finished animation does not remove the light. A scheduled call does, and it runs from
    // event 11, so the light is still listed here.
    EXPECT_EQ(root->getLightList().size(), 1u);
    for (int i = 0; i < 4; ++i)
        dispatchGlobalEvent(11);  // scheduled calls
    EXPECT_TRUE(root->getLightList().empty()) << "removed after delay + duration";
    cleanUpAnimations();
    delete root;
}

TEST(Light, FollowsANodeAndGoesWithIt)
{
    auto* root = new TestLayer();
    auto* holder = new DisplayObject();
    auto* carried = new DisplayObject();
    root->addChild(holder);
    holder->addChild(carried);
    holder->setPosition(10.0f, 20.0f, 0.0f);
    carried->setPosition(1.0f, 2.0f, 3.0f);
    auto* light = new Light(kLightPoint);
    root->addLight(light);
    light->attachTo(carried, true, 0.0f, 0.0f, -1.0f);
    // The light takes its position when event 15 arrives, not on attaching: 10 + 1, 20 + 2 and 3 -
    // 1 from the nested positions and the offset.
    dispatchGlobalEvent(15);
    EXPECT_FLOAT_EQ(light->x, 11.0f);
    EXPECT_FLOAT_EQ(light->y, 22.0f);
    EXPECT_FLOAT_EQ(light->z, 2.0f);
    holder->removeChild(carried);
    delete carried;
    // Deleting the node leaves the light alive until the next event 15, so its id can still be
    // read here.
    const int32_t id = light->getId();
    dispatchGlobalEvent(15);
    EXPECT_EQ(Light::getLight(id), nullptr) << "released with its node";
    EXPECT_TRUE(root->getLightList().empty());

    // A named point is a model's attachment point.
    struct Hand : Model {
        // Stands in for a real model: the fixed answer makes the offset visible, and the recorded
        // request shows which name and space were asked for.
        Vec3 getAttachmentPointPosition(const std::string& point, bool global) override
        {
            asked = point + (global ? ":global" : ":local");
            return Vec3{7.0f, 8.0f, 9.0f};
        }
        std::string asked;
    };
    auto* hand = new Hand();
    root->addChild(hand);
    auto* torch = new Light(kLightPoint);
    root->addLight(torch);
    torch->attachToPart(hand, "hand", true, 1.0f, 0.0f, 0.0f);
    dispatchGlobalEvent(15);
    EXPECT_EQ(hand->asked, "hand:global");
    // The x offset of 1 is added to the 7 of the attachment point.
    EXPECT_FLOAT_EQ(torch->x, 8.0f);
    EXPECT_FLOAT_EQ(torch->z, 9.0f);
    torch->attachToPart(holder, "hand", true, 0.0f, 0.0f, 0.0f);
    dispatchGlobalEvent(15);
    // holder is at x = 10, so an unchanged 8 shows that the light did not fall back to the
    // position of the node.
    EXPECT_FLOAT_EQ(torch->x, 8.0f) << "a node that is not a model has no named points";
    root->deleteLight(torch);
    root->removeChild(hand);
    delete hand;

    auto* stays = new Light(kLightPoint);
    auto* node = new DisplayObject();
    // With false as the second argument the light outlives its node. The second event below
    // reaches it when the node is long gone.
    stays->attachTo(node, false, 0.0f, 0.0f, 0.0f);
    delete node;
    dispatchGlobalEvent(15);
    dispatchGlobalEvent(15);
    EXPECT_FALSE(stays->isReleased());
    delete stays;
    // Detaches holder without deleting it, so it still has to be deleted by hand.
    root->removeAllChildren();
    delete holder;
    delete root;
}

}  // namespace
