#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class BuildableObject;
class BuildableObjectModification;
class CharacterEquipmentObject;
class DisplayObject;
class Event;
class MuzzleFlashEffects;
class Sound;
class Terrain;
class TerrainLight;
class Tube;
class VelmarModel;
class Window;

// A player's character: one per player of a game (the world layer makes one
// per player; the equip screen makes a preview without a terrain). Its object
// id is its player's number. The operations are spread over several files:
// construction, model and view here (TerrainPlayerCharacter.cpp,
// PlayerModel.cpp, PlayerSlots.cpp), movement and travel (PlayerMovement.cpp,
// PlayerTravel.cpp), the turn update and damage (PlayerTurnUpdate.cpp,
// PlayerDamage.cpp), commands and building (PlayerCommands.cpp,
// PlayerBuildCommands.cpp).
class TerrainPlayerCharacter : public TerrainCharacter {
public:
    // Play states.
    static constexpr int32_t kInBarracks = 1410;       // hidden, inactive, not targetable
    static constexpr int32_t kInBarracksActive = 1411; // hidden, active, builds (slots 0-3)
    static constexpr int32_t kInWorld = 1412;          // visible, active, targetable (slots 4-7)
    static constexpr int32_t kGone = 1413;             // not in the game

    static constexpr int32_t kSlotCount = 8;
    static constexpr int32_t kFirstEquipmentSlot = 4;
    static constexpr int32_t kNameLabelLength = 15;

    // Below this distance to the rope's end a grapple is over.
    static constexpr float kGrappleReach = 60.0f;
    // Speed added toward the rope's end each turn (per thirtieth of a second).
    static constexpr float kGrapplePull = 2.0f;

    explicit TerrainPlayerCharacter(Terrain* terrain = nullptr, int32_t playerNumber = 0);
    ~TerrainPlayerCharacter() override;

    // --- overrides of the bases
    float raycastModel(Vec3* hit, bool firstHit, const VelmarModel* onlyMesh, bool fullDetail, const Vec3& start,
                       const Vec3& direction) override;                        // PlayerModel.cpp
    void setLightLevel(int32_t level) override;                                // PlayerModel.cpp
    void updateTurn() override;                                                // PlayerTurnUpdate.cpp
    void heal(float amount) override;                                          // PlayerDamage.cpp
    void kill() override;                                                      // PlayerDamage.cpp
    void revive(float amount) override;                                        // PlayerDamage.cpp
    void applyAreaEffect() override;                                           // PlayerTravel.cpp
    float getHeight() const override;                                          // PlayerMovement.cpp
    Vec3 getCenterPosition() const override;                                   // PlayerMovement.cpp
    Vec3 getOccupiedCell() const override;                                     // PlayerMovement.cpp
    void takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz) override; // PlayerDamage.cpp
    void showHitEffect() override;                                             // PlayerDamage.cpp
    void stun(float duration) override;                                        // PlayerDamage.cpp
    void slow(float duration) override;                                        // PlayerDamage.cpp
    void onKilled() override;                                                  // PlayerDamage.cpp
    void applyVelocity(bool clamp, float vx, float vy, float vz) override;     // PlayerMovement.cpp
    void onLand() override;                                                    // PlayerMovement.cpp
    void jump() override;                                                      // PlayerMovement.cpp
    void setImmobilized(bool on) override;                                     // PlayerMovement.cpp
    bool isClimbing() const override;                                          // PlayerMovement.cpp
    bool isNonPlayer() const override;                                         // TerrainPlayerCharacter.cpp
    void updateCell() override;                                                // PlayerMovement.cpp
    GameAction* getOrCreateGameAction(int32_t actionType, const std::string& name) override; // PlayerCommands.cpp
    bool doGameAction(const TurnActionRecord& action) override;                // PlayerCommands.cpp
    bool doBuildAction(const TurnActionRecord& action, BlockFace* face) override; // PlayerBuildCommands.cpp

    // --- construction, model, view, level (TerrainPlayerCharacter.cpp, PlayerModel.cpp)
    virtual void setupDefaultEquipment();
    virtual void buildThirdPersonModel();
    // 1 first person, anything else third person.
    virtual void setViewMode(int32_t mode);
    virtual int32_t getViewMode() const { return viewMode; }
    virtual void setCharacterLevel(int32_t level);

    // --- movement (PlayerMovement.cpp)
    virtual void placeAtCell(int32_t cx, int32_t cy, int32_t cz);
    // Moves it; with a terrain runs the cell update and takes trunc(y / 50) as
    // its current cell y.
    virtual void setPosition(float px, float py, float pz);
    virtual void translate(float dx, float dy, float dz);
    virtual bool fitsAt(float px, float py, float pz) const;
    virtual void moveInTerrain(float forward, float strafe);
    virtual void moveByVelocity(float dx, float dz);
    virtual void shiftCellWhileImmobilized(int32_t n);
    virtual bool isJumping() const { return jumping; }
    virtual void crouch();
    // h < 0: the standing height times the size.
    virtual bool hasRoomToStand(float h) const;
    virtual void standUp();
    virtual bool isCrouching() const { return crouching; }
    // Action 9: look, vertical steps, walking and the items in use (PlayerMovement.cpp).
    virtual bool doMoveAction(const TurnActionRecord& action);

    // --- zip lines and rope (PlayerTravel.cpp; the physics' hook in TerrainPlayerCharacter.cpp)
    virtual void attachToZipLine(bool on, const Vec3& start);
    // On: hooked, moving along the direction; off: the hook is let go. The
    // terrain physics drives this form.
    virtual void attachToZipLine(bool on, float dx, float dy, float dz);
    virtual void setZipLineHookHeight(float value);
    bool isOnZipLine() const { return onZipLine; }
    virtual void setZipLineRiding(bool on, const Vec3& end);
    virtual void checkZipLineEnd();
    virtual void showRope(const Vec3& target, float value);
    virtual void hideRope();
    virtual bool getZipLineState() const { return zipRiding; }

    bool isGrappling() const { return grappling; }
    virtual void setGrappling(bool on, const Vec3& target);
    // One turn's pull toward the rope's end; the grapple ends near it.
    virtual void updateGrapple();
    // Moves by (dx, dz) one axis at a time, each only where the character fits.
    virtual void moveHelper(float dx, float dz);
    // Inside the world's columns, not below the ground, and no solid block at
    // the corners of its box, feet and head.
    virtual bool hasRoomAt(float px, float py, float pz) const;

    // --- view (PlayerMovement.cpp; getLookDirection in TerrainPlayerCharacter.cpp)
    virtual Vec3 getViewPoint() const { return viewPoint; }
    virtual Vec3 getCameraPosition() const;
    // Along the shown pitch and the model's heading, offset by the angles
    // (degrees): heading 0 looks along -z, 90 along +x; a positive pitch looks
    // down. Each component is cut toward zero to a multiple of 0.001.
    virtual Vec3 getLookDirection(float dPitch = 0.0f, float dYaw = 0.0f) const;
    // x = pitch, y = yaw.
    virtual Vec3 getPitchYaw() const { return {pitch, yaw, 0.0f}; }
    virtual float getShownPitch() const { return shownPitch; }

    // --- teleporters (PlayerTravel.cpp)
    virtual void useTeleporter(Block* block);

    // --- turn update (PlayerTurnUpdate.cpp)
    virtual void showSpawnEffect();

    // --- equipment slots (PlayerSlots.cpp)
    virtual int32_t getSelectedSlot() const { return selectedSlot; }
    virtual int32_t findEmptySlot(int32_t from) const;
    // The first slot from `from` on holding a hand-held item, or -1.
    virtual int32_t findSlotFrom(int32_t from) const;
    virtual int32_t findSlotOfObject(int32_t objectId, int32_t from) const;
    virtual bool canEquip(int32_t objectId, int32_t slot, bool showMessages);
    virtual void setSlotObject(int32_t objectId, int32_t slot);
    virtual void selectSlot(int32_t slot);
    virtual void applyEquipmentStats(CharacterEquipmentObject* item);
    virtual void removeEquipmentStats(CharacterEquipmentObject* item);
    virtual void onSlotsChanged() {}
    virtual bool hasObjectEquipped(int32_t objectId) const;
    virtual BuildableObject* getSlotObject(int32_t slot) const;
    virtual BuildableObject* getSelectedObject() const { return selectedObject; }
    virtual void reselectSlot();
    // What the HUD's slots call (PlayerSlots.cpp). The equip check with its
    // messages; the slot itself changes through the turn (action 17).
    virtual bool equipInSlot(int32_t objectId, int32_t slot, int32_t showMessages);
    // In battle: selects the object's slot if needed and marks the object for
    // use with the next movement action.
    virtual void useSlotObject(int32_t objectId);
    // Queues action 20 (forced) with the object id for the current turn.
    virtual void attackWithSlot(int32_t objectId);

    // --- equipment models and the hand (PlayerModel.cpp)
    virtual void updateBodyModels();
    virtual TerrainModel* getEquipmentModel(int32_t objectId) const;
    virtual TerrainModel* buildEquipmentModels(int32_t objectId);
    virtual void removeEquipmentModel(int32_t objectId);
    virtual void updateHandModel();
    virtual void setHandItem(const std::string& modelName, BuildableObject* object);
    virtual void playWeaponIdle();
    virtual void setHandReady();

    // --- use and attack (PlayerCommands.cpp)
    virtual void markObjectInUse(int32_t objectId);
    virtual void useSelectedObject(bool hold);
    virtual void queueRelease(int32_t objectId);
    virtual void releaseSelected();
    virtual bool isUsingSelected() const { return usingFlag; }
    virtual void queueReloadSelected();
    // Null: the selected object.
    virtual void attackWith(BuildableObject* object);

    // --- attack animation, aim and muzzle light (PlayerModel.cpp; the light in TerrainPlayerCharacter.cpp)
    virtual void playAttackAnimation(BuildableObject* object, float duration);
    virtual void setAttackPoint();
    virtual void findAimTarget();
    // Lights the cells around the muzzle for a tenth of a second when the
    // ambient light is low. Runs in the lockstep: after dark it draws exactly
    // one synchronised number, in daylight none.
    virtual void showMuzzleFlashLight();
    virtual void hideMuzzleFlashLight();

    // --- named looping sounds (PlayerTurnUpdate.cpp)
    virtual bool hasNamedEffect(const std::string& name) const;
    virtual void startNamedEffect(const std::string& name, float fadeSeconds);
    virtual void stopNamedEffect(const std::string& name, float fadeSeconds);
    virtual void stopAllNamedEffects(float fadeSeconds);

    // --- barracks (PlayerCommands.cpp)
    // Also the barracks question's OK callback, so it takes the event.
    virtual void queueEnterBarracks(Event* event = nullptr);
    virtual void queueCloseDoor(Event* event);

    // --- play state (PlayerTurnUpdate.cpp)
    virtual int32_t getPlayState() const { return playState; }
    // True when the state changed.
    virtual bool setPlayState(int32_t state);
    // Action 7: only from the character's own player and only a play state.
    virtual bool doPlayStateAction(const TurnActionRecord& action);

    // At most that many characters of the text, never cutting one apart.
    static std::string cutName(const std::string& text, int32_t characters);
    // Takes the name label off the HUD and deletes it.
    void removeNameLabel();
    // The hand's tweens end: the new item shows, then the hand is ready.
    void onHandLowered(Event* event);
    void onHandRaised(Event* event);
    // Adds (sign 1) or takes away (sign -1) an item's stat bonuses.
    void addEquipmentBonus(const BuildableObjectModification& bonus, int32_t sign);

    // The player's name is the inherited `name`, set by the creator.

    // State.
    int32_t playState = kInBarracks;
    int32_t viewMode = 0;
    int32_t characterLevel = 1;
    int32_t hpPerLevel = 10;

    // Body and movement.
    float height = 80.0f;
    float standingHeight = 80.0f;
    float heightOffset = 0.0f;
    float crouchFactor = 1.0f;
    float stepTolerance = 15.0f;
    int32_t climbedFace = -1;
    int32_t supportBlockId = -1;
    float cameraBobPhase = 0.0f;
    bool feetInWater = false;
    bool climbing = false;
    bool crouching = false;
    std::string walkAnimation = "walk";
    int32_t walkDirection = 1;
    DisplayObject* cameraMount = nullptr;  // a child

    // Use and hand.
    bool usingFlag = false;
    bool handReady = true;
    float holdTime = 0.25f;
    std::map<int32_t, bool> objectsInUse;  // sent with the next move action
    std::string requestedIdleItem;
    std::string shownIdleItem;
    std::string handIdleAnimation;
    BuildableObject* handObject = nullptr;  // the catalogue's
    float handYawOffset = 0.0f;
    float handPitchOffset = 0.0f;
    float poseYawOffset = 0.0f;
    Vec3 handRegistration;
    Vec3 recoil;
    Vec3 attackPoint;
    Vec3 aimTarget{-100.0f, -100.0f, -100.0f};

    // Damage and revival.
    int32_t lastAttackerPlayer = -1;
    float hurtSoundCooldown = 0.0f;
    float lowHealthThreshold = 50.0f;
    float respawnTimer = -1.0f;
    bool playStateHold = false;  // the play state's own immobilise request is held

    // View.
    Vec3 viewPoint;
    Vec3 cameraPoint;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float shownPitch = 0.0f;
    float lookAcceleration = 0.0f;
    float lookHoldTimer = 0.1f;

    // Zip lines, rope, teleporters.
    bool onZipLine = false;
    bool zipRiding = false;
    Vec3 zipStart;
    Vec3 zipEnd;
    Vec3 zipLineDirection;          // the physics' hook direction
    float zipLineHookHeight = 0.0f;
    float markerTimer = 0.0f;
    TerrainModel* zipHook = nullptr;  // a child
    Tube* ropeLine = nullptr;         // a child
    Window* doorQuestion = nullptr;   // weak: the open barracks question, which calls back into this
    bool teleported = false;
    int32_t lastTeleporterId = -1;  // the pad it arrived on is not used again
    bool grappling = false;
    Vec3 grappleTarget;

    // Equipment.
    std::vector<BuildableObject*> slots;  // the catalogue's; null = empty
    BuildableObject* selectedObject = nullptr;
    int32_t selectedSlot = 0;
    int32_t lightCount = 0;
    TerrainLight* aimLight = nullptr;           // the terrain's
    TerrainLight* muzzleFlashLight = nullptr;   // the terrain's
    std::map<int32_t, TerrainModel*> wornModels; // owned, as children of the body parts

    // Model parts.
    TerrainModel* headModel = nullptr;    // a child
    TerrainModel* helmetModel = nullptr;  // a child of the head
    TerrainModel* armsModel = nullptr;    // a child: the hand
    DisplayObject* nameLabel = nullptr;   // the HUD's child
    MuzzleFlashEffects* muzzleFlash = nullptr;  // a child

    std::map<std::string, Sound*> namedEffects;  // looping sounds by file name, owned
};
