/*
 * Builds the white figure that shows how far a block reaches, and runs its fades, growth and spin.
 * showFor copies the block's numbers into a RangeIndicatorSource, createRangeIndicator picks a
 * turret, cube or mine figure from them, and the parts are assembled around the figure's own
 * origin. setRangeIndicator then swaps it with the figure held in node, the state the methods
 * share. The hand-over has to come before growIn, which works on node.
 */
#include "game/windows/RangeIndicator.h"

#include <cmath>

#include "game/blocks/Block.h"
#include "game/blocks/BlockTypeWord.h"
#include "game/blocks/LookoutBlock.h"
#include "game/blocks/MiningBlock.h"
#include "game/blocks/PowerGridBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/effects/BurstParticles.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/drawables/Quad.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

constexpr int32_t kSegments = 40;
constexpr float kRadiansPerDegree = 0.01745329f;
constexpr float kLongestTurretRange = 5000.0f;
constexpr int32_t kLookoutType = 81;
constexpr int32_t kPowerGridType = 70;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kQuadraticEaseOut = 2;

// Every part is white and unlit; alpha below 0 keeps the node's own.
DisplayObject* addPart(DisplayObject* figure, DisplayObject* part, float partAlpha = -1.0f)
{
    part->setColor(kWhite, partAlpha);
    part->setUnlit(true);
    figure->addChild(part);
    return part;
}

// A band of the given height centred vertically on the node, and a flat ring
// of the given width at its centre.
void addRing(DisplayObject* figure, float radius, float bandHeight, float ringHalfWidth)
{
    auto* band = new Tube(kSegments, false, radius, radius, bandHeight, 1.0f);
    band->setPosition(0.0f, -bandHeight * 0.5f, 0.0f);
    addPart(figure, band);
    auto* ring = new Tube(kSegments, false, radius + ringHalfWidth, radius - ringHalfWidth, 0.0f, 1.0f);
    addPart(figure, ring);
}

// The arc is a flat triangle in the x = 0 plane with a gradient line toward each far corner. r
// comes in as range * cos(arc), so those corners lie exactly range from the centre: range 100 and
// arc 30 give r = 86.6 and side = 50.
void addFiringArc(DisplayObject* figure, float range, float r, float arc)
{
    // At -90 degrees a line would point straight along -z. An arc of 30 gives -60 and -120, which
    // is 30 to either side of that.
    for (float degrees : {arc - 90.0f, -90.0f - arc}) {
        auto* edge = new Sprite("ui_range_line_gradient", 2.0f, r);
        edge->setPosition(-1.0f, 0.0f, 0.0f);
        edge->setRotationVector(Vec3{degrees, 0.0f, 0.0f});
        addPart(figure, edge);
    }
    // The edges run from the centre toward -z, a degrees above and below.
    const float side = range * std::sin(arc * kRadiansPerDegree);
    const float corners[12] = {0.0f, 0.0f, 0.0f,  0.0f, side, -r,  0.0f, 0.0f, -r,  0.0f, -side, -r};
    const float uvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    auto* shade = new Quad(corners, uvs);
    shade->setTexture("ui_range_gradient");
    // The shade is a single flat face, so with culling on it would vanish when seen from behind.
    shade->cullBackFaces = false;
    shade->applyCullBackFaces();
    addPart(figure, shade);
}

// The ring lies across the y axis, so faces 0 and 1 need no turn; the others tip that axis onto z
// or x. Opposite faces share a turn because the figure is the same on both sides of its ring.
void turnToMountFace(DisplayObject* figure, int32_t face)
{
    figure->rotationOrder = 8;
    if (face == 4 || face == 5)
        figure->setRotationVector(Vec3{90.0f, 0.0f, 0.0f});
    else if (face == 2 || face == 3)
        figure->setRotationVector(Vec3{0.0f, 0.0f, 90.0f});
}

DisplayObject* createTurretFigure(const RangeIndicatorSource& source)
{
    const float range = source.weaponRange;
    const float arc = source.arcHalfAngle;
    // The ring's radius is the arc's depth, not the full range: range 200 with an arc of 60 gives
    // 100. With an arc of 0 the cosine is 1 and the ring shows the whole range.
    const float r = range * std::cos(arc * kRadiansPerDegree);
    auto* figure = new DisplayObject();
    addRing(figure, r, 1.0f, 0.5f);
    if (arc <= 0.0f) {
        addPart(figure, new Sphere(kSegments, kSegments, r), 0.1f);
    } else {
        turnToMountFace(figure, source.mountFace);
        addFiringArc(figure, range, r, arc);
    }
    return figure;
}

DisplayObject* createCubeFigure(float reach)
{
    // The 54 is added once to the whole edge, so each face lies reach + 27 from the centre: a
    // reach of 100 gives e = 254 and h = 127.
    const float e = 2.0f * reach + 54.0f;
    const float h = e * 0.5f;
    auto* figure = new DisplayObject();
    auto* cube = new Box("", 1, false, e, e, e);
    cube->setPosition(-h, -h, -h);
    addPart(figure, cube, 0.075f);
    // Box corners sit at their origin; a 90 degree turn about x lays the
    // edge's length along +z, about z along -x.
    for (float a : {-h, h}) {
        // Each pair of a and b places one bar per axis, so the four pairs give the cube's twelve
        // edges. The shifts of 0.5 centre the bars, which are 1 thick, on those edges.
        for (float b : {-h, h}) {
            auto* upright = new Box("", 1, false, 1.0f, e, 1.0f);
            upright->setPosition(a - 0.5f, -h, b - 0.5f);
            addPart(figure, upright, 1.0f);
            auto* alongZ = new Box("", 1, false, 1.0f, e, 1.0f);
            alongZ->setRotationVector(Vec3{90.0f, 0.0f, 0.0f});
            // The turn about x also swings the bar's thickness from +z to -y, so the shift in y is
            // +0.5 here: the bar spans b - 0.5 to b + 0.5.
            alongZ->setPosition(a - 0.5f, b + 0.5f, -h);
            addPart(figure, alongZ, 1.0f);
            auto* alongX = new Box("", 1, false, 1.0f, e, 1.0f);
            alongX->setRotationVector(Vec3{0.0f, 0.0f, 90.0f});
            alongX->setPosition(h, a - 0.5f, b - 0.5f);
            addPart(figure, alongX, 1.0f);
        }
    }
    return figure;
}

DisplayObject* createMineFigure(float radius)
{
    auto* figure = new DisplayObject();
    addRing(figure, radius, 2.0f, 1.0f);
    return figure;
}

}  // namespace

RangeIndicatorSource rangeIndicatorSourceOf(const Block& block)
{
    RangeIndicatorSource source;
    source.kind = block.getKind();
    source.typeId = block.getTypeId();
    if (const auto* turret = dynamic_cast<const TurretBlock*>(&block)) {
        source.hasWeapon = turret->weapon != nullptr;
        source.weaponRange = turret->weapon != nullptr ? turret->weapon->range : 0.0f;
        source.arcHalfAngle = turret->xAngleLimit;
        source.mountFace = turret->getMountFace();
    }
    if (const auto* lookout = dynamic_cast<const LookoutBlock*>(&block))
        source.range = lookout->sensorRange;
    if (const auto* grid = dynamic_cast<const PowerGridBlock*>(&block))
        source.range = grid->powerRange;
    if (const auto* mine = dynamic_cast<const MiningBlock*>(&block))
        source.areaRadius = mine->areaRadius;
    return source;
}

DisplayObject* createRangeIndicator(const RangeIndicatorSource& source)
{
    if (source.kind == BlockKindTurret) {
        if (source.hasWeapon && source.weaponRange > 0.0f && source.weaponRange < kLongestTurretRange)
            return createTurretFigure(source);
    }
    // Chosen by type id whatever the kind, and without a test of the range: a range of 0 still
    // gives a cube with an edge of 54.
    if (source.typeId == kLookoutType || source.typeId == kPowerGridType)
        return createCubeFigure(source.range);
    if (source.kind == BlockKindMining && source.areaRadius > 0.0f)
        return createMineFigure(source.areaRadius);
    return nullptr;
}

ObjectMenuRangeIndicator::ObjectMenuRangeIndicator()
{
    className = "ObjectMenuRangeIndicator";
}

ObjectMenuRangeIndicator::~ObjectMenuRangeIndicator()
{
    setRangeIndicator(nullptr, nullptr);
}

// Pass a figure other than the one shown, since the old one is sent to its release before next is
// taken. A figure held without a parent is released at once by the next call instead of fading.
void ObjectMenuRangeIndicator::setRangeIndicator(DisplayObject* next, DisplayObject* parent)
{
    if (node != nullptr && node->isReleased()) {
        // Already on its way out with its parent.
        setObjectReference(&node, static_cast<DisplayObject*>(nullptr));
    } else if (node != nullptr) {
        DisplayObject* old = node;
        setObjectReference(&node, static_cast<DisplayObject*>(nullptr));
        // The fade releases only a node that has a parent.
        Animation* fade =
            old->getParent() != nullptr ? tweenAlpha(old, 0, &old->alpha, true, kFadeOutSeconds, 0.0f, 0.0f) : nullptr;
        if (fade != nullptr)
            fade->releaseTargetOnFinish = true;
        else
            old->release(1);
    }
    if (next == nullptr)
        return;
    setObjectReference(&node, next);
    if (parent != nullptr)
        parent->addChild(node);
    // alpha is written straight to the field, so the change has to be flagged by hand before the
    // tween raises it to 1.
    node->alpha = 0.0f;
    appendCumulativeInvalidated(node);
    tweenAlpha(node, 0, &node->alpha, true, kFadeInSeconds, 1.0f, 0.0f);
}

bool ObjectMenuRangeIndicator::showFor(const Block& block, DisplayObject* parent)
{
    // Clearing first means that a block without a figure still removes the previous one. The call
    // below then finds node empty and has nothing to fade out.
    setRangeIndicator(nullptr, nullptr);
    const RangeIndicatorSource source = rangeIndicatorSourceOf(block);
    DisplayObject* figure = createRangeIndicator(source);
    if (figure == nullptr)
        return false;
    figure->setPositionVector(block.center);
    setRangeIndicator(figure, parent);
    growIn();
    if (source.kind == BlockKindTurret)
        burst::spinEndlessly(figure, 1.0f);  // 30 degrees a second at any frame rate
    return true;
}

void ObjectMenuRangeIndicator::growIn()
{
    if (node == nullptr)
        return;
    // Each axis has its own tween, since a tween here drives one float. The growth takes 0.3
    // seconds and so outlasts the 0.2 second fade-in.
    node->setScale(kGrowFromScale, kGrowFromScale, kGrowFromScale);
    tweenScaleX(node, kQuadraticEaseOut, &node->scaleX, true, kGrowSeconds, 1.0f, 0.0f);
    tweenScaleY(node, kQuadraticEaseOut, &node->scaleY, true, kGrowSeconds, 1.0f, 0.0f);
    tweenScaleZ(node, kQuadraticEaseOut, &node->scaleZ, true, kGrowSeconds, 1.0f, 0.0f);
}

void ObjectMenuRangeIndicator::moveTo(const Vec3& anchor)
{
    if (node != nullptr)
        node->setPositionVector(anchor);
}
