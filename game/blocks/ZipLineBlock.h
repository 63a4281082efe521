#pragma once

#include <cstdint>
#include <vector>

#include "game/blocks/Block.h"
#include "velmar/engine/math/Vec3.h"

class Tube;

// A line block: type 96 carries a rider downhill along its cables, type 97
// (the lift) uphill. Links are directed, from the block that linked out to
// the block linked to; each block takes part in at most two. Every block with
// a terrain has a number (`lineId`) by which links are kept and saved.
class ZipLineBlock : public Block {
public:
    static constexpr int32_t kZipLineType = 96;
    static constexpr int32_t kLiftType = 97;
    static constexpr int32_t kLinkAction = 31;
    static constexpr int32_t kUnlinkAction = 32;
    static constexpr int32_t kLiftColor = 0x017C7D;
    static constexpr int32_t kZipColor = 0x2A2A2A;

    ZipLineBlock(Terrain* terrain, int32_t typeId);
    ~ZipLineBlock() override;

    void destroy() override;
    void init() override;
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;
    void markForDeletion(bool queue) override;
    void translate(float dx, float dy, float dz) override;
    // Link and Unlink aimed at another line block; true only when a link was made.
    bool doFaceTargetAction(const TurnActionRecord& action, BlockFace* face) override;

    virtual int countLinks() const;
    virtual int countOutLinks() const;
    virtual int countInLinks() const;
    virtual bool hasAnyLink() const;
    virtual bool hasOutLink() const;
    virtual bool hasInLink() const;
    virtual bool isLinkedWith(int32_t id) const;
    // A straight path between the two centres with nothing but shoot-through
    // blocks (water, plants, fences, open doors) on it.
    virtual bool isPathClearTo(int32_t id);
    virtual bool canLinkTo(int32_t id);
    virtual void linkTo(int32_t id);
    virtual void unlink(int32_t id);
    // Drops every link on both sides while still listed, then leaves the list.
    virtual void unregister();
    virtual bool isRegistered() const { return registered; }
    virtual void updateLineModels();

    bool isLift() const { return getTypeId() == kLiftType; }

    bool registered = false;
    int32_t lineId = 0;
    int32_t outLinks[2] = {-1, -1};
    int32_t inLinks[2] = {-1, -1};
    Vec3 lineEnds[2];
    Tube* lineModels[2] = {nullptr, nullptr}; // owned

private:
    void releaseLineModels();
};

// Every registered line block in registration order, and the last number given.
std::vector<ZipLineBlock*>& allZipLines();
int32_t& nextLineId();
// The first registered block with that number, or null.
ZipLineBlock* findZipLine(int32_t id);
