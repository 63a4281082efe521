/*
 * Joins pairs of line blocks by number and stretches a cable between them. A link is stored twice,
 * in outLinks of the block it starts from and in inLinks of the other, and linkTo and unlink
 * change both sides together. Blocks find each other through the list behind allZipLines, so a
 * block must still be listed while its links are taken apart. Only the outgoing side owns and
 * draws the cable, which is why a moved block also has the blocks linking to it redraw. Loading,
 * player actions and moves all go through the same link and unlink steps.
 */
#include "game/blocks/ZipLineBlock.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockSetup.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/drawables/Cylinder.h"
#include "velmar/engine/drawables/Tube.h"

namespace {

constexpr float kDegreesPerRadian = 57.295780f;
constexpr size_t kLineIdOffset = 24;
// Each link takes two bytes: the out links lie at 26 and 28, the in links at 30 and 32.
constexpr size_t kOutLinksOffset = 26;
constexpr size_t kInLinksOffset = 30;

bool holdsLink(int32_t place)
{
    // Numbers are given from 1 up, so -1, 0 or any other value below 1 reads as a free place.
    return place >= 1;
}

int countPlaces(const int32_t (&places)[2])
{
    return static_cast<int>(holdsLink(places[0])) + static_cast<int>(holdsLink(places[1]));
}

int32_t* firstFreePlace(int32_t (&places)[2])
{
    for (int32_t& place : places)
        if (!holdsLink(place))
            return &place;
    return nullptr;
}

} // namespace

std::vector<ZipLineBlock*>& allZipLines()
{
    // Built on the first call, so the list exists whenever the first block registers.
    static std::vector<ZipLineBlock*> list;
    return list;
}

int32_t& nextLineId()
{
    static int32_t counter = 0;
    return counter;
}

ZipLineBlock* findZipLine(int32_t id)
{
    for (ZipLineBlock* block : allZipLines())
        if (block->lineId == id)
            return block;
    return nullptr;
}

ZipLineBlock::ZipLineBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindOther;
    visible = false;
    height = 46;
    setHitPoints(*this, 250.0f);
    // Nothing can be held by the posts' sides.
    setSideAttachLevels(*this, 1);
    // Without a world the block gets no post, keeps number 0 and is never listed, so unregister
    // has nothing to undo.
    if (world) {
        auto* post = new TerrainModel(world, "turret_zipline.vqb2");
        if (typeId == kLiftType) {
            auto* marker = new Cylinder(8, 10.0f, 10.0f, 2.0f);
            marker->setColor(kLiftColor);
            marker->setRotationVector({0.0f, 22.5f, 0.0f});
            marker->setPosition(0.0f, 46.0f, 0.0f);
            post->addChild(marker);
        }
        setModel(post);
        lineId = ++nextLineId();
        registered = true;
        allZipLines().push_back(this);
    }
}

ZipLineBlock::~ZipLineBlock()
{
    // destroy and markForDeletion may have done this already; the registered flag turns the repeat
    // into a no-op.
    unregister();
    releaseLineModels();
}

void ZipLineBlock::destroy()
{
    unregister();
    Block::destroy();
}

void ZipLineBlock::init()
{
    Block::init();
    if (getTeam() != gameState.localTeam)
        return;
    // Both aim at another block (target selection kind 0).
    getAction(kLinkAction, "Link");
    getAction(kUnlinkAction, "Unlink");
}

void ZipLineBlock::readSaveRecord(const uint8_t* record)
{
    Block::readSaveRecord(record);
    const int32_t saved = readRecordInt16(record, kLineIdOffset);
    if (saved >= 1)
        lineId = saved;
    else
        // A number below 1 would match every free place; the block keeps the
        // one it was given.
        logError(__FILE__, __func__, __LINE__, "zip line record with line number %d: kept number %d", saved,
                 lineId);
    // The other end may not be loaded yet, in which case linkTo does nothing. That is why both
    // directions are saved: if block 3 links to 5 and is read first, its out link finds no 5, and
    // later 5 reads its in link and calls linkTo(5) on block 3. A link already made is refused by
    // canLinkTo, so it is not stored twice.
    for (int i = 0; i < 2; ++i) {
        const int32_t out = readRecordInt16(record, kOutLinksOffset + 2 * i);
        if (holdsLink(out))
            linkTo(out);
    }
    for (int i = 0; i < 2; ++i) {
        const int32_t in = readRecordInt16(record, kInLinksOffset + 2 * i);
        if (!holdsLink(in))
            continue;
        if (ZipLineBlock* other = findZipLine(in); other && other->registered)
            other->linkTo(lineId);
    }
    // Keeps new numbers above the loaded ones: with the counter at 5 and a loaded number 12, the
    // next block gets 13.
    nextLineId() = std::max(nextLineId(), lineId);
}

void ZipLineBlock::writeSaveRecord(uint8_t* record) const
{
    Block::writeSaveRecord(record);
    writeRecordInt16(record, kLineIdOffset, lineId);
    for (int i = 0; i < 2; ++i) {
        writeRecordInt16(record, kOutLinksOffset + 2 * i, outLinks[i]);
        writeRecordInt16(record, kInLinksOffset + 2 * i, inLinks[i]);
    }
}

void ZipLineBlock::markForDeletion(bool queue)
{
    unregister();
    // The cables hang on the terrain's node, which may be gone by the time
    // the queued block is deleted.
    releaseLineModels();
    Block::markForDeletion(queue);
}

void ZipLineBlock::translate(float dx, float dy, float dz)
{
    Block::translate(dx, dy, dz);
    // These cables belong to the blocks at the other end, so those blocks test the path and
    // redraw. A link whose path is now blocked is cut on both sides.
    for (int32_t in : inLinks) {
        if (!holdsLink(in))
            continue;
        if (ZipLineBlock* other = findZipLine(in)) {
            if (other->isPathClearTo(lineId))
                other->updateLineModels();
            else
                other->unlink(lineId);
        }
    }
    for (int32_t out : outLinks)
        if (holdsLink(out) && !isPathClearTo(out))
            unlink(out);
    // Runs after the cuts, so it hides the cables of lost links and stretches the remaining ones
    // to the new position.
    updateLineModels();
}

bool ZipLineBlock::doFaceTargetAction(const TurnActionRecord& action, BlockFace* face)
{
    if (action.actionType != kLinkAction && action.actionType != kUnlinkAction)
        return false;
    Block* target = face ? face->block : nullptr;
    if (!target)
        return false;
    const std::string w = isLift() ? "lift" : "zip";
    if (target->getTypeId() != getTypeId()) {
        alertActingPlayer(action, "You can only link " + w + " lines between two " + w + " line blocks.");
        return false;
    }
    auto* other = static_cast<ZipLineBlock*>(target);
    const int32_t otherId = other->lineId;
    if (action.actionType == kUnlinkAction) {
        if (isLinkedWith(otherId))
            unlink(otherId);
        else
            alertActingPlayer(action, "These " + w + " line blocks aren't linked!");
        // Unlinking also returns false, since true stands for a new link only.
        return false;
    }
    // Tested before the check for an existing link, so two full blocks that are already linked get
    // this message and not the later one.
    if (countLinks() > 1 || other->countLinks() > 1) {
        alertActingPlayer(action, "You can only have up to two lines linked to a " + w +
                                " line block. Unlink one or more connections and try again.");
        return false;
    }
    if (isLinkedWith(otherId)) {
        alertActingPlayer(action, "These " + w + " lines are already linked!");
        return false;
    }
    // A block aimed at itself passes the checks above and is turned down here, because
    // isPathClearTo refuses its own number.
    if (canLinkTo(otherId)) {
        linkTo(otherId);
        return true;
    }
    alertActingPlayer(action, "These " + w + " lines can't be linked. Make sure the path between them is clear.");
    return false;
}

int ZipLineBlock::countLinks() const
{
    return countOutLinks() + countInLinks();
}

int ZipLineBlock::countOutLinks() const
{
    return countPlaces(outLinks);
}

int ZipLineBlock::countInLinks() const
{
    return countPlaces(inLinks);
}

bool ZipLineBlock::hasAnyLink() const
{
    return countLinks() > 0;
}

bool ZipLineBlock::hasOutLink() const
{
    return countOutLinks() > 0;
}

bool ZipLineBlock::hasInLink() const
{
    return countInLinks() > 0;
}

bool ZipLineBlock::isLinkedWith(int32_t id) const
{
    // An id of -1 would match any free place, so canLinkTo and unlink rule out ids below 1 before
    // asking.
    return id == outLinks[0] || id == outLinks[1] || id == inLinks[0] || id == inLinks[1];
}

bool ZipLineBlock::isPathClearTo(int32_t id)
{
    if (!terrain || id == lineId)
        return false;
    const ZipLineBlock* other = findZipLine(id);
    if (!other)
        return false;
    return terrain->raycastBlocksSimple(0, false, true, true, false, center, other->center) == nullptr;
}

bool ZipLineBlock::canLinkTo(int32_t id)
{
    // Links in both directions count towards the limit of two: a block with one out and one in
    // link is full.
    if (!holdsLink(id) || countLinks() > 1 || isLinkedWith(id))
        return false;
    const ZipLineBlock* other = findZipLine(id);
    if (!other || other->countLinks() > 1 || other->isLinkedWith(lineId))
        return false;
    return isPathClearTo(id);
}

void ZipLineBlock::linkTo(int32_t id)
{
    // Tested again here because loading calls linkTo directly; a refused link leaves both blocks
    // unchanged.
    if (!canLinkTo(id))
        return;
    ZipLineBlock* other = findZipLine(id);
    int32_t* out = firstFreePlace(outLinks);
    int32_t* in = firstFreePlace(other->inLinks);
    // Both exist: each block has at most one link so far.
    *out = id;
    *in = lineId;
    updateLineModels();
}

void ZipLineBlock::unlink(int32_t id)
{
    if (!holdsLink(id) || !isLinkedWith(id))
        return;
    // If the other block is no longer listed, nothing is cleared on this side either.
    ZipLineBlock* other = findZipLine(id);
    if (!other)
        return;
    for (int32_t* place : {&outLinks[0], &outLinks[1], &inLinks[0], &inLinks[1]})
        if (*place == id) {
            *place = -1;
            break;
        }
    // The other side clears its place and calls back here; by then this block no longer holds the
    // id, so isLinkedWith ends the recursion. Clearing the place before this call is what makes it
    // stop.
    other->unlink(lineId);
    updateLineModels();
}

void ZipLineBlock::unregister()
{
    if (!registered)
        return;
    registered = false;
    // Must precede the removal from the list: the other block looks this one up by number before
    // it clears its own place. The ids are copied first, since unlink overwrites the places.
    for (int32_t id : {outLinks[0], outLinks[1], inLinks[0], inLinks[1]})
        unlink(id);
    auto& list = allZipLines();
    if (auto it = std::find(list.begin(), list.end(), this); it != list.end())
        list.erase(it);
}

void ZipLineBlock::updateLineModels()
{
    // Comes before the early return below, or the cable of the last link cut would stay visible.
    // The model is kept at opacity 0 and used again when the place is refilled.
    for (int i = 0; i < 2; ++i)
        if (!holdsLink(outLinks[i]) && lineModels[i])
            lineModels[i]->setColor(lineModels[i]->color, 0.0f);
    if (!hasOutLink())
        return;
    const int32_t cableColor = isLift() ? kLiftColor : kZipColor;
    for (int i = 0; i < 2; ++i) {
        const ZipLineBlock* other = holdsLink(outLinks[i]) ? findZipLine(outLinks[i]) : nullptr;
        if (!other)
            continue;
        lineEnds[i] = other->center;
        if (!lineModels[i]) {
            if (!terrain)
                continue;
            const float cableRadius = i == 0 ? 1.5f : 2.0f;
            lineModels[i] = new Tube(6, false, cableRadius, cableRadius, 1.0f, 1.0f);
            lineModels[i]->setColor(cableColor);
            lineModels[i]->setCulling(1, false);
            terrain->addChild(lineModels[i]);
        }
        Tube* cable = lineModels[i];
        const Vec3& end = lineEnds[i];
        const float dx = end.x - center.x, dy = end.y - center.y, dz = end.z - center.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        cable->setColor(cable->color, 1.0f);
        cable->setPosition(center.x, center.y, center.z);
        cable->tubeHeight = length;
        // A level cable gets pitch 90, one straight up 0 and one straight down 180. With dx 30, dy
        // 40 and dz 0 the length is 50, the pitch about 36.9 and the heading 90. Two centres at
        // the same point would divide by zero, hence the fixed 90.
        const float pitch = length > 0.0f ? 90.0f - std::asin(dy / length) * kDegreesPerRadian : 90.0f;
        const float heading = std::atan2(dz, dx) * kDegreesPerRadian + 90.0f;
        cable->setRotationVector({pitch, heading, cable->rotationZ});
    }
}

void ZipLineBlock::releaseLineModels()
{
    for (Tube*& cable : lineModels) {
        if (cable)
            cable->release(1);
        // Cleared so that the destructor does not release a cable a second time after
        // markForDeletion.
        cable = nullptr;
    }
}
