/*
 * Builds the 3 x 2 x 3 barracks, pools its hit points, and runs its levels, warnings, doors and
 * seasonal lights. The constructor creates the blocks, hangs the model on the anchor, the block at
 * the centre of the ground layer, and ends by setting level 1. The anchor and model pointers are
 * borrowed, so kill(), releaseBlocks() and destroyWithBlocks() forget them before the base class
 * acts on the blocks, as does removeBlock() when the anchor itself leaves. Door lookups measure
 * from the anchor. update() follows the first block's cell and drives the lights by counting
 * turns.
 */
#include "game/blocks/Barracks.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/FaceDirection.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/drawables/Particle.h"
#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kBarracksBlock = 1;
constexpr int32_t kBarracksGun = 3;
constexpr int32_t kBarracksLight = 4;
constexpr const char* kModelName = "barracks.vqb2";

// The anchor sits at the centre of the ground layer.
constexpr int32_t kAnchorI = 1;
constexpr int32_t kAnchorJ = 0;
constexpr int32_t kAnchorK = 1;

// Only the four columns at the corners differ: (0, 0, 2) is a gun, (0, 1, 2) above it a light, and
// (1, 0, 0) in the middle of a side a plain block.
int32_t blockTypeAt(int32_t i, int32_t j, int32_t k)
{
    const bool corner = (i == 0 || i == 2) && (k == 0 || k == 2);
    if (!corner)
        return kBarracksBlock;
    return j == 0 ? kBarracksGun : kBarracksLight;
}

// Until the game has the guns' and the lights' classes their cells take the
// barracks' plain block, so that the footprint stays whole. An expected
// state, not a fault: nothing is logged.
int32_t standInType(int32_t type)
{
    return hasBlockClass(type) ? type : kBarracksBlock;
}

// A sign of 0 counts as -1.
int32_t sideSign(float value)
{
    return value > 0.0f ? 1 : -1;
}

// Splits 0xRRGGBB into the part flags 0, 1 and 2, one byte each, so 0x666666 stores 102 three
// times, then sets the flag that marks the part as coloured.
void setPartColor(TerrainModel* model, const std::string& part, int32_t rgb)
{
    model->setPartFlag(part, 0, static_cast<uint8_t>((rgb >> 16) & 0xFF));
    model->setPartFlag(part, 1, static_cast<uint8_t>((rgb >> 8) & 0xFF));
    model->setPartFlag(part, 2, static_cast<uint8_t>(rgb & 0xFF));
    model->setPartFlag(part, Model::PartState::kColorSet, 1);
}

} // namespace

// The pool starts at 0 because the blocks bring no hit points of their own to it; the level 1 case
// of onLevelChanged() fills in both values.
Barracks::Barracks(Terrain* world) : Upgradable<BlockStructure>(world, 3, 2, 3)
{
    className = "Barracks";
    kind = kStructureBarracks;
    rigid = true;
    sharesHitPoints = true;
    hp = 0.0f;
    maxHp = 0.0f;
    maxLevel = kMaxLevel;

    const int32_t team = gameState.localTeam;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t k = 0; k < 3; ++k) {
                Block* block = createBlock(world, standInType(blockTypeAt(i, j, k)), team, 255);
                // A cell whose block can't be created stays empty, and the rest of the footprint
                // is still built.
                if (!block)
                    continue;
                // The anchor gets its model before it joins the structure.
                if (i == kAnchorI && j == kAnchorJ && k == kAnchorK)
                    buildModel(block);
                addBlockAt(block, i, j, k);
            }

    setLevel(1, false);
}

Barracks::~Barracks()
{
    // Both globals are cleared only when they point at this barracks, so destroying an old one
    // leaves a newer one registered.
    if (currentBarracks == this)
        currentBarracks = nullptr;
    if (currentEnvironment && currentEnvironment->barracks == this)
        currentEnvironment->barracks = nullptr;
}

// ---- models -----------------------------------------------------------------

void Barracks::buildModel(Block* anchor)
{
    // Set before the terrain check: without a terrain there is no model, but the anchor still
    // answers for cells and doors.
    anchorBlock = anchor;
    if (!terrain)
        return;
    auto* model = new TerrainModel(terrain, kModelName);
    anchor->setModel(model);
    // Goes on only if the block really holds the new model; otherwise barracksModel stays null and
    // the door and light code does nothing.
    if (anchor->model != model)
        return;
    // Must be set before addDecoration(), which adds its model as a child of this one.
    barracksModel = model;
    model->setRegistrationY(-0.1f);
    model->setUnlit(true);
    model->setAnimation("idle");
    model->setColor(model->color, 0.0f);
    if (christmasTheme)
        addDecoration();

    // Each door is hidden in the main model and shown by a child copy of the same model with every
    // other part hidden, so that one door can play its animation without moving the others. The
    // child takes the part's name because playDoor() looks it up by that name.
    for (int32_t n = 1; n <= 4; ++n) {
        const std::string name = "door" + std::to_string(n);
        model->setPartVisible(name, false);
        auto* door = new TerrainModel(terrain, kModelName);
        door->name = name;
        door->setAllPartsVisible(false);
        door->setPartVisible(name, true);
        door->setAnimationPlayOnce("open", false, 0.0f);
        // Speed 0 holds the door still until playDoor() gives it one.
        door->playSpeed = 0.0f;
        model->addChild(door);
        if (christmasTheme && !isMultiplayerGame()) {
            auto* wreath = new Sprite("barracks_wreath.pvr", 30.0f, 30.0f);
            wreath->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre,
                                             DisplayObject::kAlignCentre);
            wreath->setUnlit(true);
            wreath->setPosition(0.0f, 58.0f, 0.0f);
            wreath->setRotationVector(Vec3{-82.0f, 90.0f * static_cast<float>(n), 0.0f});
            model->addChild(wreath);
        }
    }
}

// The model and the glow are created together, so a non-null decorationModel means decorationGlow
// is set too; update() relies on this and tests only the model.
void Barracks::addDecoration()
{
    decorationModel = new TerrainModel(terrain, "barracks_christmas_addon.vqb2");
    for (int32_t n = 1; n <= 4; ++n)
        decorationModel->setPartVisible("wreath" + std::to_string(n), true);
    barracksModel->addChild(decorationModel);
    decorationGlow = new ParticleSystem();
    decorationGlow->setTexture("gradient_radial.png");
    decorationGlow->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre,
                                             DisplayObject::kAlignCentre);
    decorationModel->addChild(decorationGlow);
}

TerrainModel* Barracks::getBarracksModel() const
{
    // The model goes with its block: only the anchor still holding it counts.
    if (!anchorBlock || !barracksModel || anchorBlock->model != barracksModel)
        return nullptr;
    return barracksModel;
}

void Barracks::stopPulse()
{
    if (TerrainModel* model = getBarracksModel())
        model->setColor(model->color, 1.0f);
}

// Drops the pointers without deleting anything. All four go together, since the decoration hangs
// below the barracks model and the model goes with its block.
void Barracks::forgetAnchor()
{
    anchorBlock = nullptr;
    barracksModel = nullptr;
    decorationModel = nullptr;
    decorationGlow = nullptr;
}

// ---- hit points and levels --------------------------------------------------

bool Barracks::takeDamage(int32_t damageType, float amount, float piercing)
{
    // Read before the base class applies the hit: both warnings depend on where the pool stood
    // beforehand.
    const float before = hp;
    const bool hit = Upgradable<BlockStructure>::takeDamage(damageType, amount, piercing);
    const int32_t now = wallClockSeconds();
    // At least 9 whole seconds must separate two ordinary warnings. The subtraction is done in 64
    // bits so that no clock value can overflow it.
    if (static_cast<int64_t>(now) - lastWarningTime > 8) {
        showWarning(before < 101.0f ? "Your barracks can't take much more damage!" : "Your barracks is under attack!");
        lastWarningTime = now;
    }
    // Crossing 100 is announced whatever the time since the last warning, and restarts the wait. A
    // hit from 130 to 90 crosses it; one from 90 to 60 does not, so the message isn't repeated
    // with each further hit.
    if (before > 100.0f && hp < 100.0f) {
        showWarning("Your barracks is about to be destroyed!");
        lastWarningTime = now;
    }
    return hit;
}

// The dead test keeps the event from being sent again for a barracks already destroyed. The event
// goes out last, when the base class has finished, so listeners find the structure already brought
// down.
void Barracks::kill()
{
    if (dead)
        return;
    forgetAnchor();
    Upgradable<BlockStructure>::kill();
    dispatchEvent(kKilledEvent);
}

void Barracks::releaseBlocks()
{
    forgetAnchor();
    Upgradable<BlockStructure>::releaseBlocks();
}

void Barracks::destroyWithBlocks()
{
    forgetAnchor();
    Upgradable<BlockStructure>::destroyWithBlocks();
}

// Block's destructor calls this too, so an anchor that disappears on its own is forgotten here
// before its pointer goes stale.
void Barracks::removeBlock(Block* block)
{
    if (block && block == anchorBlock)
        forgetAnchor();
    Upgradable<BlockStructure>::removeBlock(block);
}

// upgradeCost holds the price of the next step, so it is emptied first and refilled for the new
// level; at level 3 it stays empty. An upgrade adds 1500 to both values and so keeps the damage
// taken: 700 of 1500 becomes 2200 of 3000.
void Barracks::onLevelChanged(int32_t)
{
    upgradeCost->clear();
    switch (level) {
    case 1:
        setFloatProperty("maxHp", kHitPointsPerLevel, false);
        setFloatProperty("hp", kHitPointsPerLevel, false);
        upgradeCost->add("gold", 100);
        upgradeCost->add("minerals", 75);
        break;
    case 2:
    case 3:
        setFloatProperty("maxHp", maxHp + kHitPointsPerLevel, false);
        setFloatProperty("hp", hp + kHitPointsPerLevel, false);
        if (level == 2) {
            upgradeCost->add("gold", 200);
            upgradeCost->add("minerals", 150);
        }
        break;
    default:
        break;
    }
    // The recorded base level follows this barracks only while it is below 3; once it reads 3 it
    // is no longer changed here.
    if (gameState.baseLevel < 3)
        gameState.baseLevel = level;
}

// ---- anchor and doors -------------------------------------------------------

Vec3 Barracks::getAnchorCell()
{
    if (!anchorBlock)
        return Vec3{-1.0f, -1.0f, -1.0f};
    return anchorBlock->getCell();
}

Vec3 Barracks::getAnchorPosition()
{
    if (!anchorBlock)
        return Vec3{-1.0f, -1.0f, -1.0f};
    return anchorBlock->center;
}

// Tries the four door cells from nearest to farthest. A door is free when its cell is empty and
// the block below has a top face with an attach level above 0.
Vec3 Barracks::findNearestDoor(int32_t x, int32_t y, int32_t z)
{
    const Vec3 none{-1.0f, -1.0f, -1.0f};
    if (!anchorBlock || !terrain)
        return none;
    // A start outside the world is measured from cell (0, 0, 0) instead.
    if (!terrain->isInside(x, y, z))
        x = y = z = 0;
    const int32_t ax = anchorBlock->cellX;
    const int32_t ay = anchorBlock->cellY;
    const int32_t az = anchorBlock->cellZ;
    struct Door {
        int32_t x, y, z;
        double distance;
    };
    // Two cells from the anchor is one cell outside the 3 x 3 footprint, on the ground layer.
    Door doors[4] = {{ax + 2, ay, az, 0.0}, {ax - 2, ay, az, 0.0}, {ax, ay, az + 2, 0.0}, {ax, ay, az - 2, 0.0}};
    for (Door& door : doors) {
        const double dx = door.x - x;
        const double dy = door.y - y;
        const double dz = door.z - z;
        door.distance = dx * dx + dy * dy + dz * dz;
    }
    for (int32_t attempt = 0; attempt < 4; ++attempt) {
        Door* best = nullptr;
        // With <= a tie goes to the later entry. For an anchor at (10, 5, 10) and a start at (14,
        // 5, 10) the squared distances are 4, 36, 20 and 20: +x is tried first, then -z, then +z,
        // then -x.
        for (Door& door : doors)
            if (!best || door.distance <= best->distance)
                best = &door;
        if (best->distance >= 9999999.0)
            break;
        const Block* floor = terrain->getBlockAt(best->x, best->y - 1, best->z);
        const BlockFace* top = floor ? floor->getFace(FaceTop) : nullptr;
        if (!terrain->getBlockAt(best->x, best->y, best->z) && top && top->getAttachLevel() > 0)
            return Vec3{static_cast<float>(best->x), static_cast<float>(best->y), static_cast<float>(best->z)};
        // The large value marks this door as tried; when the best one left carries it, the search
        // ends.
        best->distance = 9999999.0;
    }
    return none;
}

Vec3 Barracks::findNearestDoorAlt(int32_t x, int32_t y, int32_t z)
{
    return findNearestDoor(x, y, z);
}

// Matches the same four cells as findNearestDoor(), but doesn't ask whether the door is free.
bool Barracks::isDoorCell(int32_t x, int32_t y, int32_t z)
{
    if (!anchorBlock)
        return false;
    const int32_t ax = anchorBlock->cellX;
    const int32_t az = anchorBlock->cellZ;
    if (y != anchorBlock->cellY)
        return false;
    return (z == az && (x == ax + 2 || x == ax - 2)) || (x == ax && (z == az + 2 || z == az - 2));
}

bool Barracks::isDoorCellAlt(int32_t x, int32_t y, int32_t z)
{
    return isDoorCell(x, y, z);
}

// Steps one cell from the anchor, to the middle block of a side within the footprint, not to the
// door cell outside it. The axis with the larger offset wins and a tie goes to z.
Block* Barracks::getDoorToward(const Vec3& point)
{
    if (!anchorBlock || !terrain)
        return nullptr;
    const float dx = point.x - anchorBlock->center.x;
    const float dz = point.z - anchorBlock->center.z;
    int32_t x = anchorBlock->cellX;
    int32_t z = anchorBlock->cellZ;
    if (std::fabs(dx) > std::fabs(dz))
        x += sideSign(dx);
    else
        z += sideSign(dz);
    return terrain->getBlockAt(x, anchorBlock->cellY, z);
}

// Uses the same axis and tie rules as getDoorToward(), so both name the same side; a point right
// at the centre gives -z, "door1". Without an anchor the result is measured from (-1, -1, -1) and
// means nothing, which is why playDoor() checks the model first.
std::string Barracks::doorNameToward(const Vec3& point)
{
    const Vec3 centre = getAnchorPosition();
    const float dx = point.x - centre.x;
    const float dz = point.z - centre.z;
    if (std::fabs(dx) > std::fabs(dz))
        return dx > 0.0f ? "door4" : "door2";
    return dz > 0.0f ? "door3" : "door1";
}

void Barracks::playDoor(const Vec3& point, float speed)
{
    TerrainModel* model = getBarracksModel();
    if (!model)
        return;
    DisplayObject* door = model->getChildByName(doorNameToward(point));
    if (!door)
        return;
    // The anchor can't be null here: getBarracksModel() returned a model only because the anchor
    // carries it.
    const Vec3 centre = anchorBlock->center;
    playSoundAt("barracks_door.wav", centre.x, centre.y, centre.z);
    door->playSpeed = speed;
    door->playAnimation();
}

void Barracks::openDoor(const Vec3& point)
{
    playDoor(point, 0.5f);
}

// Closing uses the same "open" animation with the speed negated.
void Barracks::closeDoor(const Vec3& point)
{
    playDoor(point, -0.5f);
}

// ---- per turn ---------------------------------------------------------------

void Barracks::update()
{
    if (dead)
        return;
    if (!blocks.empty() && !falling) {
        const Vec3 first = blocks.front()->getCell();
        cellX = first.x;
        cellY = first.y;
        cellZ = first.z;
    }
    if (!christmasTheme || !decorationModel || !getBarracksModel())
        return;
    // Whole turns, not summed frame times: a float sum of thirtieths drifts
    // below the second it should reach.
    const int32_t turnsPerSecond = std::max(1, static_cast<int32_t>(std::lround(framesPerSecond)));
    // Counts only turns on which the decorated model exists. At 30 turns per second the lights
    // change on turns 30, 60, 90 and so on; the lower bound of 1 above keeps the remainder from
    // dividing by zero.
    ++decorationTurns;
    if (decorationTurns % turnsPerSecond == 0)
        updateDecorationLights(decorationTurns / turnsPerSecond);
}

void Barracks::updateDecorationLights(int32_t wholeSeconds)
{
    // A cycle of four seconds: red dims in phase 0, green in phase 1, and both are bright in
    // phases 2 and 3.
    const int32_t phase = wholeSeconds % 4;
    decorationGlow->removeAllParticles();
    setPartColor(decorationModel, "green_lights", phase == 1 ? 0x666666 : 0xFFFFFF);
    setPartColor(decorationModel, "red_lights", phase == 0 ? 0x666666 : 0xFFFFFF);
    // The glow is rebuilt from nothing at each change. The attachment points must be numbered from
    // light1 without a gap, as the first missing one ends the loop.
    for (int32_t n = 1;; ++n) {
        const std::string point = "light" + std::to_string(n);
        if (!decorationModel->findAttachmentPoint(point))
            break;
        // Odd points are red, even ones green; each colour dims in its own phase.
        const bool red = n % 2 == 1;
        const bool dim = red ? phase == 0 : phase == 1;
        Particle* glow = decorationGlow->addParticle(0);
        if (!glow)
            break;
        const Vec3 at = decorationModel->getAttachmentPointPosition(point, false);
        glow->x = at.x;
        glow->y = at.y;
        glow->z = at.z;
        glow->width = 12.0f;
        glow->height = 12.0f;
        glow->red = red ? 255 : 60;
        glow->green = red ? 60 : 255;
        glow->blue = 60;
        glow->alpha = dim ? 0.5f : 0.6f;
    }
}

// ---- display only -----------------------------------------------------------

int32_t Barracks::wallClockSeconds() const
{
    const std::time_t now = std::time(nullptr);
    // Clamped so that a time beyond the 32-bit range stays at the maximum instead of wrapping to a
    // negative one.
    return static_cast<int32_t>(std::min<std::time_t>(now, std::numeric_limits<int32_t>::max()));
}

void Barracks::showWarning(const std::string& text)
{
    showMessage(text, -1, 2.0f);
}
