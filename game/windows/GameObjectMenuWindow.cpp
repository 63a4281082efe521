/*
 * Shows a corner menu for one followed block or character: a describing text, a column of action
 * buttons and a line pointing at it in the world. Choosing a target rebuilds the buttons, and each
 * button's value carries the action slot that a tap later looks up. A tap either queues the
 * action, opens another window or targeting for it, or first asks about its cost and resumes when
 * the answer arrives. The tapped slot and the confirmed flag bridge that wait and are cleared when
 * the action finishes or the menu closes. Frame updates run only between opening and closing.
 */
#include "game/windows/GameObjectMenuWindow.h"

#include <cmath>
#include <cstdio>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/app/GameTopLayer.h"
#include "game/app/Application.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/BlockTypeWord.h"
#include "game/blocks/FlareBlock.h"
#include "game/blocks/FoodBlock.h"
#include "game/blocks/MiningBlock.h"
#include "game/blocks/SpawnBlock.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/characters/Bot.h"
#include "game/characters/Enemy.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/IUpgradable.h"
#include "velmar/profile/CurrencyAmountText.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/TurnActionRecord.h"
#include "game/windows/BlockPaintingWindow.h"
#include "game/windows/RangeIndicator.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Canvas.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr int32_t kFrameStepEvent = 14;
// This and kDepositType are compared with getTypeId(), while the BlockKind constants are compared
// with getKind(); the two must not be mixed.
constexpr int32_t kFlareType = 78;
constexpr int32_t kDepositType = 80;
constexpr int32_t kQuinticEaseOut = 5;
constexpr float kSlideSeconds = 0.2f;
constexpr float kDisabledAlpha = 0.5f;
constexpr float kEdgeGap = 5.0f;
// The corner texture's size, used until the interface atlas gives it one.
constexpr float kFallbackWidth = 224.0f;
constexpr float kFallbackHeight = 96.0f;

// Rounding hp up keeps a barely living block from reading 0: 12.3 of 50 gives "13/50hp". Without
// ceilHp the same values give 12/50. The maximum is cut to a whole number either way.
std::string healthLine(float hp, float maxHp, bool ceilHp, const char* suffix)
{
    const double shown = ceilHp ? std::ceil(hp) : std::trunc(hp);
    char line[64];
    std::snprintf(line, sizeof line, "%.0f/%.0f%s", shown, std::trunc(maxHp), suffix);
    return line;
}

// In such a structure the hit points live on the structure, so text and repair checks must read
// them there and not on the block.
bool inMergedStructure(const Block& block)
{
    return block.structure && block.structure->sharesHitPoints;
}

// The local player's number as characters carry it.
int32_t localPlayerNumber()
{
    return currentLocalCharacter ? currentLocalCharacter->objectId : getNetworkLocalPlayerNumber();
}

// Returns an empty string when there is no network or the number matches no player.
std::string playerNameOf(const TerrainCharacter& object)
{
    // The session's players live in the current network, not the default one.
    IGameNetwork* network = currentGameNetwork != nullptr ? currentGameNetwork : getGameNetwork();
    if (network != nullptr)
        if (GNPlayer* player = network->getPlayerByNumber(object.playerNumber, true))
            return player->name;
    return std::string();
}

// A disabled button stays in its place at half alpha, so the column does not change its layout as
// actions become possible or impossible.
void setButtonEnabled(LabelButton* button, bool on)
{
    button->setTouchEnabled(on);
    button->alpha = on ? 1.0f : kDisabledAlpha;
}

} // namespace

GameObjectMenuWindow::GameObjectMenuWindow()
{
    className = "GameObjectMenuWindow";
    scaleOnDesktop = true;
    showsMouseCursor = false;
    build();
}

// The frame listener holds a pointer to this window and must be gone before the window is. The
// range indicator is owned here and deleted by hand.
GameObjectMenuWindow::~GameObjectMenuWindow()
{
    listenToFrames(false);
    delete rangeIndicator;
}

void GameObjectMenuWindow::build()
{
    // The guard makes a repeated call harmless; without it every part would be created and added a
    // second time.
    if (built)
        return;
    built = true;
    setPartTexture(kPartBackground, "ui_controls_corner_window");
    // The size must be settled before the parts below are laid out from it: with the fallback
    // width of 224 the text becomes 204 wide and the close area starts at x 174.
    if (width <= 0.0f || height <= 0.0f)
        setSize(kFallbackWidth, kFallbackHeight);

    // Line and dot take child indices 0 and 1, ahead of the text and the column added later.
    pointerLine = new Canvas();
    pointerLine->setLineStyle(0xFFFFFF, 1.5f, 0.6f);
    addChildAt(pointerLine, 0);

    anchorDot = new Sprite();
    anchorDot->setColor(0xDDDDDD, 1.0f);
    anchorDot->width = 5.0f;
    anchorDot->height = 5.0f;
    anchorDot->setRegistrationAlignment(6, 6, 6);
    anchorDot->alpha = 0.0f;
    addChildAt(anchorDot, 1);

    text = new TextField("tinyText");
    text->width = width - 20.0f;
    text->wordWrap = true;
    text->lineSpacing = -3.0f;
    addChild(text);

    column = new Layout(1, 4.0f, 4.0f);
    column->itemsPerColumn = kMaxButtons;
    column->setBackgroundColor(0x333333);
    column->setShowBounds(true);
    column->setBoundsColor(0x888888, 1.0f);
    // Hidden until placeParts finds at least one button, so an empty framed box never shows.
    column->setVisible(0);
    addChild(column);

    // The close part becomes an invisible hit area in the bottom-right corner.
    placeCloseButton = false;
    if (closeButton) {
        // Alpha 0 hides the 50 by 50 area while it keeps its size for touches.
        closeButton->setPartColorAlpha(kPartBackground, 0x990000, 0.0f, 50.0f, 50.0f);
        closeButton->setPosition(width - 50.0f, 0.0f, closeButton->z);
    }
    rangeIndicator = new ObjectMenuRangeIndicator();
}

// ---- what is followed -------------------------------------------------------------

bool GameObjectMenuWindow::isOwnTeamBlock(const Block& block)
{
    // Asks the same rule the action controller uses, so the menu does not offer what the
    // controller would turn down.
    return CVGameActionController::playerMayUseBlock(getNetworkLocalPlayerNumber(), &block);
}

// Both the structure and the block must be of the barracks kind; another block that belongs to a
// barracks structure is treated as an ordinary block.
bool GameObjectMenuWindow::isBarracksBlock() const
{
    return followedBlock && followedBlock->structure && followedBlock->structure->kind == kStructureBarracks &&
           followedBlock->getKind() == BlockKindBarracks;
}

// The previous target's range goes first, and the new one is shown only after the base class has
// stored the block and the menu is rebuilt. When no block remains, an open menu closes unless it
// still follows a character.
void GameObjectMenuWindow::setBlock(Block* block)
{
    setRangeIndicator(nullptr);
    BlockReferenceWindow::setBlock(block);
    if (!followedBlock) {
        if (isOpen() && !followedObject)
            hide(true);
        return;
    }
    refreshMenu(true);
    if (rangeIndicator && target)
        rangeIndicator->showFor(*followedBlock, target);
}

// Unlike setBlock, this only clears the range display and shows no new one. A null object leaves
// the window as it is; onFrame hides it if nothing is followed.
void GameObjectMenuWindow::setObject(TerrainCharacter* object)
{
    BlockReferenceWindow::setObject(object);
    setRangeIndicator(nullptr);
    if (followedObject)
        refreshMenu(true);
}

void GameObjectMenuWindow::setRangeIndicator(DisplayObject* node)
{
    // Clearing the node also clears the target passed along, so the indicator is not left with a
    // target from the earlier selection.
    if (rangeIndicator)
        rangeIndicator->setRangeIndicator(node, node ? target : nullptr);
}

// ---- texts and buttons ------------------------------------------------------------

std::string GameObjectMenuWindow::blockText(const Block& block)
{
    std::string line;
    const BlockStructure* structure = block.structure;
    const bool barracks = structure && structure->kind == kStructureBarracks && block.getKind() == BlockKindBarracks;
    if (barracks) {
        line = "Barracks";
        // The level is part of the text only in game mode 0, and only if the structure can be
        // upgraded.
        if (gameState.gameMode == 0)
            if (const auto* upgradable = dynamic_cast<const IUpgradable*>(structure))
                line += " - Level " + std::to_string(upgradable->level);
        line += "\n" + healthLine(structure->hp, structure->maxHp, true, "hp");
    } else {
        const BuildableObject* object = getBuildableObjectTemplate(block.getTypeId());
        line = object && !object->name.empty() ? object->name : "Unknown Block";
        if (inMergedStructure(block))
            line += "\n" + healthLine(structure->hp, structure->maxHp, false, "hp (merged)");
        else
            line += "\n" + healthLine(block.hp, block.maxHp, true, "hp");
    }

    // At most one extra line follows, from the first branch that matches. Some branches test the
    // kind and others the type id, so their order decides for a block that would fit two of them.
    const int32_t kind = block.getKind();
    const int32_t type = block.getTypeId();
    if (kind == BlockKindTurret) {
        const auto* turret = dynamic_cast<const TurretBlock*>(&block);
        // A negative ammo count adds no line, while 0 is still shown as attacks remaining.
        if (turret && turret->getAmmo() >= 0)
            line += "\n" + pluralize("attack", turret->getAmmo(), true, true) + " remaining";
    } else if (type == kFlareType) {
        if (const auto* flare = dynamic_cast<const FlareBlock*>(&block))
            line += "\n" + pluralize("flare", flare->flaresLeft, true, true) + " remaining";
    } else if (kind == BlockKindFarm) {
        if (const auto* food = dynamic_cast<const FoodBlock*>(&block)) {
            // Growth is a fraction: 0.5 with a nourishment of 40 reads "50% (+20 hp)".
            const float growth = food->getGrowth();
            line += "\n" + formatNumber(0, growth * 100.0f) + "% (+" +
                    formatNumber(0, growth * static_cast<float>(food->nourishment)) + " hp)";
        }
    } else if (type == kDepositType) {
        if (const auto* deposit = dynamic_cast<const TerrainResourceBlock*>(&block))
            line += "\n" + std::to_string(deposit->getMineralAmount()) + " resources left";
    } else if (kind == BlockKindStorage) {
        if (block.producedItem)
            line += "\n" + formatAmountText(*block.producedItem, ", ", true, false, true, -1);
    } else if (kind == BlockKindMining) {
        // The amount comes from the deposit the mine finds, not from the mine itself, and finding
        // none is reported in the text.
        const auto* mine = dynamic_cast<const MiningBlock*>(&block);
        const TerrainResourceBlock* deposit = mine ? mine->findDeposit() : nullptr;
        if (deposit)
            line += "\n" + std::to_string(deposit->getMineralAmount()) + " resources left";
        else
            line += "\nNo resource block";
    } else if (kind == BlockKindSpawn && (type == SpawnBlock::kEnemySpawn || type == SpawnBlock::kEquipmentSpawn ||
                                          type == SpawnBlock::kTurretSpawn)) {
        if (const auto* spawn = dynamic_cast<const SpawnBlock*>(&block)) {
            static const char* const levels[] = {"L.1", "L.2", "All"};
            // Levels count from 1 and the array from 0, so level 3 picks "All". A level outside 1
            // to 3 adds no line instead of reading past the array.
            if (spawn->spawnLevel >= 1 && spawn->spawnLevel <= 3)
                line += std::string("\nSpawn: ") + levels[spawn->spawnLevel - 1];
        }
    }
    return line;
}

// The catalogue name wins, then the enemy type's name for non-players, and the network name is
// left for players. Invulnerable characters show no health line.
std::string GameObjectMenuWindow::objectText(const TerrainCharacter& object)
{
    std::string line;
    const BuildableObject* catalogued = getBuildableObjectTemplate(object.objectType);
    if (catalogued && !catalogued->name.empty())
        line = catalogued->name;
    else if (object.isNonPlayer())
        line = getEnemyTypeInfo(object.objectType).name;
    else
        line = playerNameOf(object);
    if (!object.isInvulnerable()) {
        char health[64];
        // This rounds to the nearest whole number, not up as for blocks: 12.3 of 50 reads
        // "12/50hp".
        std::snprintf(health, sizeof health, "\n%.0f/%.0fhp", object.hp, object.maxHp);
        line += health;
    }
    return line;
}

// The index is a position in the column, not an action slot. With only slots 0 and 2 filled,
// getButton(1) returns the button whose value is 2.
LabelButton* GameObjectMenuWindow::getButton(int32_t index) const
{
    if (!column || index < 0 || index >= column->getNumChildren())
        return nullptr;
    return dynamic_cast<LabelButton*>(column->getChildAt(index));
}

int32_t GameObjectMenuWindow::getButtonCount() const
{
    return column ? column->getNumChildren() : 0;
}

void GameObjectMenuWindow::clearColumn()
{
    if (column)
        column->removeAndReleaseAllChildren();
}

// With rebuild a button is always created; without it the existing one is looked up, and null
// means the slot had no action at the last rebuild. Callers skip such a slot until the next
// rebuild.
LabelButton* GameObjectMenuWindow::buttonAt(int32_t index, const GameAction& action, bool rebuild)
{
    if (!rebuild) {
        // Buttons are made in slot order, so the slot's button is found by its value.
        for (int32_t i = 0; i < getButtonCount(); ++i)
            if (LabelButton* button = getButton(i); button && button->value == index)
                return button;
        return nullptr;
    }
    // Nothing checks for an existing button of this slot, so the column has to be cleared before a
    // rebuild or the slot would appear twice.
    auto* button = new LabelButton();
    button->setPartTexture(kPartBackground, "ui_button");
    button->setPartText(kPartLabel, toUpperCase(action.name), "smallButtonText");
    button->labelOffsetX = 1.0f;
    button->labelOffsetY = 4.0f;
    button->value = index;
    // Keys are numbered from 1, so slot 0 answers to key 1 and slot 2 to key 3.
    button->setKey(kKey0 + 1 + index, true, false, false);
    button->keyBadgeOffsetX = -4.0f;
    button->keyBadgeOffsetY = 3.0f;
    button->addEventListener(kButtonClick, FunctorWrapper(this, &GameObjectMenuWindow::onActionButton));
    column->addChild(button);
    return button;
}

// A rebuild recreates the buttons and replays their slide; without it only the text and the
// enabled states are updated, which suits the periodic refresh. Dead targets are dropped before
// the followed pointers are read.
void GameObjectMenuWindow::refreshMenu(bool rebuild)
{
    if (!built)
        return;
    forgetDeadTarget();
    if (rebuild)
        clearColumn();

    if (followedBlock) {
        Block& block = *followedBlock;
        text->setText(blockText(block));
        // Another team's block shows what it is, but offers nothing.
        if (isOwnTeamBlock(block)) {
            // A repair in a merged structure depends on the shared hit points, so both values are
            // taken from the structure.
            const bool merged = inMergedStructure(block);
            const float hp = merged ? block.structure->hp : block.hp;
            const float maxHp = merged ? block.structure->maxHp : block.maxHp;
            auto* turret = block.getKind() == BlockKindTurret ? dynamic_cast<TurretBlock*>(&block) : nullptr;
            auto* flare = block.getTypeId() == kFlareType ? dynamic_cast<FlareBlock*>(&block) : nullptr;
            const GameCurrencyAmount* stored = block.producedItem;
            for (int32_t slot = 0; slot < Block::kActionSlots; ++slot) {
                const GameAction* action = block.actions[slot];
                if (!action)
                    continue;
                LabelButton* button = buttonAt(slot, *action, rebuild);
                if (!button)
                    continue;
                // An action stays enabled unless a rule below turns it off; unlisted types are
                // always offered.
                bool on = true;
                const int32_t type = action->actionType;
                // Neither a block at 0 hp nor one at full health can be repaired: 40 of 50 enables
                // the button, 50 of 50 does not.
                if (type == kActionRepair)
                    on = hp > 0.0f && hp < maxHp;
                // Reload and target are opposites for a turret, so exactly one of them is enabled
                // at a time.
                if (turret && type == kActionReload)
                    on = turret->needsReload();
                if (turret && type == kActionTarget)
                    on = !turret->needsReload();
                // With a capacity of 3 and no flares left, reload is on and use is off; one flare
                // left reverses both. A capacity below 1 never enables reload and never blocks
                // use.
                if (flare && type == kActionReload)
                    on = flare->flareCapacity >= 1 && flare->flaresLeft < 1;
                if (flare && type == kActionUseSpecial)
                    on = !(flare->flareCapacity >= 1 && flare->flaresLeft < 1);
                if (!flare && stored && type == kActionGet)
                    on = stored->getTotal() > 0;
                // A negative cap means no limit. With a cap of 100, a total of 99 still accepts
                // more and 100 does not.
                if (!flare && stored && type == kActionPut)
                    on = stored->cap < 0 || stored->getTotal() < stored->cap;
                if (type == kActionUpgrade && isBarracksBlock())
                    if (const auto* upgradable = dynamic_cast<const IUpgradable*>(block.structure))
                        on = upgradable->maxLevel < 0 || upgradable->level < upgradable->maxLevel;
                setButtonEnabled(button, on);
            }
        }
        // Arranging comes before placeParts, which positions the column by its resulting width and
        // height.
        column->arrange();
    } else if (followedObject) {
        TerrainCharacter& object = *followedObject;
        text->setText(objectText(object));
        // Only the local player's own characters (its bot) act through the menu:
        // the action controller refuses any other player's, and nobody's.
        if (object.isNonPlayer() && object.playerNumber >= 0 && object.playerNumber == localPlayerNumber()) {
            for (int32_t i = 0; i < static_cast<int32_t>(object.gameActions.size()); ++i) {
                const GameAction* action = object.gameActions[static_cast<size_t>(i)];
                if (!action)
                    continue;
                // Characters have no enabling rules here, so each action they list can be tapped.
                if (LabelButton* button = buttonAt(i, *action, rebuild))
                    setButtonEnabled(button, true);
            }
        }
        column->arrange();
    } else {
        text->setText("");
    }
    placeParts(rebuild);
}

// The column hangs below the window, 5 in from its right edge: at window width 224, a column 60
// wide and 30 high sits at x 159, y -30. The text is placed by its measured height, so it must be
// set beforehand; 40 high in a 96 high window gives y 53.
void GameObjectMenuWindow::placeParts(bool slideIn)
{
    const bool any = getButtonCount() > 0;
    column->setVisible(any ? 1 : 0);
    column->setPosition(width - column->width - 5.0f, -column->height, column->z);
    text->setPosition(10.0f, height - text->getTextHeight() - 3.0f, text->z);
    // Only a rebuild slides the column in; otherwise each periodic refresh would restart the
    // movement. A column 30 high starts with registrationY at -25.
    if (slideIn && any) {
        column->registrationY = 5.0f - column->height;
        tweenRegistrationY(column, kQuinticEaseOut, &column->registrationY, true, kSlideSeconds, 0.0f, 0.0f);
    }
}

// ---- running the actions ----------------------------------------------------------

void GameObjectMenuWindow::onActionButton(Event* event)
{
    forgetDeadTarget();
    auto* button = event ? static_cast<Button*>(event->target) : nullptr;
    if (!button) {
        hide(true);
        return;
    }
    // Kept beyond this call because a cost question is answered later, and onActionConfirmed needs
    // the slot to find the action again.
    lastTappedIndex = button->value;
    if (followedBlock) {
        // The slot is looked up afresh, since its action may have gone after the button was made;
        // an empty slot closes the menu.
        GameAction* action = lastTappedIndex >= 0 && lastTappedIndex < Block::kActionSlots
                                 ? followedBlock->actions[lastTappedIndex]
                                 : nullptr;
        if (!action) {
            hide(true);
            return;
        }
        runBlockAction(action, followedBlock);
    } else if (followedObject) {
        const auto& list = followedObject->gameActions;
        GameAction* action = lastTappedIndex >= 0 && lastTappedIndex < static_cast<int32_t>(list.size())
                                 ? list[static_cast<size_t>(lastTappedIndex)]
                                 : nullptr;
        if (!action) {
            hide(true);
            return;
        }
        runObjectAction(action, followedObject);
    } else {
        hide(true);
    }
}

// A confirmed flag left set would let the next paid action run without its cost question.
void GameObjectMenuWindow::finishAction()
{
    lastTappedIndex = -1;
    confirmed = false;
}

namespace {

// Returns true once the question is shown, and the answer then arrives in onActionConfirmed.
// Without a suitable top layer nothing is asked and the caller goes on by itself.
bool askCost(const std::string& question, const GameCurrencyAmount& cost, GameObjectMenuWindow* menu)
{
    auto* top = dynamic_cast<TopLayerKD*>(getTopLayer());
    if (!top)
        return false;
    top->showCostConfirm(question, cost, FunctorWrapper(menu, &GameObjectMenuWindow::onActionConfirmed));
    return true;
}

// Asks before a paid reload; false when nothing is to be asked (no cost, or
// no reload needed).
bool askReload(const char* word, int32_t count, const GameCurrencyAmount* cost, bool needed,
               GameObjectMenuWindow* menu)
{
    if (!cost || cost->getTotal() <= 0 || !needed)
        return false;
    return askCost("Would you like to reload this block with another " + pluralize(word, count, false, true) + "?",
                   *cost, menu);
}

void openWithBlock(Window* window, Block* block, GameAction* action)
{
    // A null window also ends here, because dynamic_cast of null gives null. Block and action are
    // handed over before opening, so the window has them when it opens.
    auto* reference = dynamic_cast<BlockReferenceWindow*>(window);
    if (!reference || !currentControls)
        return;
    reference->setBlockForAction(block, action);
    currentControls->openWindow(window, Window::kConfirmType, true);
}

} // namespace

// Special cases come first and the general queue or targeting path last. The paid branches test
// the confirmed flag, so a confirmed reload or upgrade skips them and falls through to that
// general path.
void GameObjectMenuWindow::runBlockAction(GameAction* action, Block* block)
{
    if (!action || !block) {
        hide(true);
        finishAction();
        return;
    }
    // The menu never acts through another team's block; the controller checks again.
    if (!isOwnTeamBlock(*block)) {
        hide(true);
        finishAction();
        return;
    }
    const int32_t type = action->actionType;
    if (type == kActionRepaint) {
        // Repaint uses the painting window's last chosen colour.
        const auto* painting =
            currentControls ? dynamic_cast<const BlockPaintingWindow*>(currentControls->paintingWindow) : nullptr;
        // Without a chosen colour only a message appears and nothing is queued.
        if (!painting || !painting->hasLastColor()) {
            if (TopLayer* top = getTopLayer())
                top->showMessageDefault(
                    "You must select a color to paint a block before you can re-paint another block.", 0, 2.0f);
        } else if (GameAction* own = block->findAction(kActionRepaint)) {
            own->queue(true, static_cast<float>(painting->lastRed), static_cast<float>(painting->lastGreen),
                       static_cast<float>(painting->lastBlue), 0.0f, 0.0f);
        }
        hide(true);
    } else if (type == kActionPaint) {
        openWithBlock(currentControls ? currentControls->paintingWindow : nullptr, block, action);
        hide(true);
    } else if ((type == kActionGet || type == kActionPut) && block->getKind() == BlockKindStorage) {
        openWithBlock(currentControls ? currentControls->resourcesWindow : nullptr, block, action);
        hide(true);
    } else if (type == kActionReload && !confirmed && block->getKind() == BlockKindTurret) {
        auto* turret = dynamic_cast<TurretBlock*>(block);
        // Returns without finishAction or hide: both would clear the tapped slot, and the answer
        // could no longer find its action. The flare and barracks branches do the same.
        if (turret && askReload("attack", turret->magazineSize, turret->reloadCost, turret->needsReload(), this))
            return;
        hide(true);
    } else if (type == kActionReload && !confirmed && block->getTypeId() == kFlareType) {
        auto* flare = dynamic_cast<FlareBlock*>(block);
        if (flare && askReload("flare", flare->flareCapacity, flare->reloadCost, flare->needsReload(), this))
            return;
        hide(true);
    } else if (type == kActionUpgrade && !confirmed && isBarracksBlock()) {
        auto* upgradable = dynamic_cast<IUpgradable*>(block->structure);
        if (upgradable && upgradable->upgradeCost &&
            askCost("Would you like to upgrade your barracks to level " + std::to_string(upgradable->level + 1) +
                        "?",
                    *upgradable->upgradeCost, this))
            return;
        // A negative target mode marks an action that needs no target and can be queued at once;
        // others go on to targeting.
        hide(true);
    } else if (action->targetMode() < 0) {
        queueUntargeted(*action);
    } else {
        if (currentControls)
            currentControls->openTargetingForBlock(block, action, 0.0f, 0.0f, 0.0f);
        hide(true);
    }
    // Needed even though closed() does the same, because a repair leaves the menu open.
    finishAction();
}

// Queues with zero coordinates and, when a record comes back, names the local character as its
// target.
void GameObjectMenuWindow::queueUntargeted(GameAction& action)
{
    TurnActionRecord* record = action.queue(true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    if (record && currentLocalCharacter)
        record->targetId = currentLocalCharacter->objectId;
    // A repair may be wanted again: the menu stays and shows the new health.
    if (action.actionType == kActionRepair)
        refreshMenu(false);
    else
        hide(true);
}

void GameObjectMenuWindow::runObjectAction(GameAction* action, TerrainCharacter* object)
{
    // The negative check matters on its own: if the local number were negative too, the comparison
    // alone would accept a character that belongs to nobody.
    if (!action || !object || object->playerNumber < 0 || object->playerNumber != localPlayerNumber()) {
        hide(true);
        finishAction();
        return;
    }
    if (action->targetMode() < 0) {
        queueUntargeted(*action);
    } else {
        if (currentControls)
            currentControls->openTargetingForObject(object, action, 0.0f, 0.0f, 0.0f);
        hide(true);
    }
    finishAction();
}

// Runs the tapped action a second time, now as confirmed. A slot below 0 means the menu has closed
// or finished meanwhile, so a late answer does nothing.
void GameObjectMenuWindow::onActionConfirmed(Event*)
{
    forgetDeadTarget();
    if (lastTappedIndex < 0)
        return;
    // Must be set before the action runs, or the same question would be asked again.
    confirmed = true;
    GameAction* action = nullptr;
    if (followedBlock) {
        // The action is read from the slot again instead of being kept from the tap; if it has
        // gone, the menu closes.
        action = lastTappedIndex < Block::kActionSlots ? followedBlock->actions[lastTappedIndex] : pendingAction;
    } else if (followedObject) {
        const auto& list = followedObject->gameActions;
        if (lastTappedIndex < static_cast<int32_t>(list.size()))
            action = list[static_cast<size_t>(lastTappedIndex)];
    }
    pendingAction = action;
    if (!action) {
        hide(true);
        return;
    }
    if (followedBlock)
        runBlockAction(action, followedBlock);
    else
        runObjectAction(action, followedObject);
}

// ---- opening, closing and the frame ----------------------------------------------

void GameObjectMenuWindow::listenToFrames(bool on)
{
    // The flag keeps registrations paired: repeated calls neither add a second listener nor remove
    // one that is not there.
    if (frameListening == on)
        return;
    const FunctorWrapper listener(this, &GameObjectMenuWindow::onFrame);
    if (on)
        addGlobalEventListener(kFrameStepEvent, listener);
    else
        removeGlobalEventListener(kFrameStepEvent, listener);
    frameListening = on;
}

void GameObjectMenuWindow::opened()
{
    BlockReferenceWindow::opened();
    // The test for a followed object keeps two null pointers from counting as a match when there
    // is no local bot.
    if (gameState.gamePhase == GamePhaseBattle && followedObject && followedObject == currentLocalBot)
        playSound(getBotSoundName(followedObject->objectType));
    refreshMenu(true);
    listenToFrames(true);
}

void GameObjectMenuWindow::closed()
{
    BlockReferenceWindow::closed();
    // Closing gives up an open cost question, since its answer then finds no tapped slot.
    finishAction();
    setRangeIndicator(nullptr);
    updatePointer();
    listenToFrames(false);
}

void GameObjectMenuWindow::placeInCorner()
{
    // Uses the scaled size: on a 1280 by 720 screen, a 224 by 96 window at scale 1 lands at 1051,
    // 619. The pointer is drawn in window coordinates, so moving the window requires a new line.
    setPosition(screenMetrics.screenWidth - width * scaleX - kEdgeGap,
                screenMetrics.screenHeight - height * scaleY - kEdgeGap, z);
    updatePointer();
}

void GameObjectMenuWindow::playOpenAnimation()
{
    // There is no fade, so openFinished is called directly. Alpha is restored because the close
    // step leaves it at 0.
    placeInCorner();
    alpha = 1.0f;
    openFinished();
}

void GameObjectMenuWindow::playCloseAnimation()
{
    alpha = 0.0f;
    closeFinished();
}

void GameObjectMenuWindow::onScreenResize(Event* event)
{
    Window::onScreenResize(event);
    // Comes after the base handling so that the corner has the last word on the position.
    placeInCorner();
}

void GameObjectMenuWindow::onFrame(Event*)
{
    // Dead targets are dropped before the pointer reads them, and losing the last one closes the
    // menu on the same frame.
    forgetDeadTarget();
    updatePointer();
    ++frameCounter;
    if (!followedBlock && !followedObject && isOpen()) {
        hide(true);
        return;
    }
    // Text and enabled states are refreshed about four times a second, at 60 frames per second on
    // every 15th frame; the pointer follows on every frame.
    if (static_cast<float>(frameCounter) >= framesPerSecond * 0.25f) {
        refreshMenu(false);
        frameCounter = 0;
    }
}

void GameObjectMenuWindow::updatePointer()
{
    if (!built || !currentEnvironment)
        return;
    Camera* camera = currentEnvironment->getCamera();
    // The old line and dot are cleared before the early returns below, so a target out of view
    // leaves nothing behind.
    pointerLine->clear();
    anchorDot->alpha = 0.0f;
    if (!camera || (!followedBlock && !followedObject))
        return;
    const Vec3 anchor = updatePosition();
    const Vec3 forward = camera->getForward();
    const Vec3 toAnchor{anchor.x - camera->position.x, anchor.y - camera->position.y, anchor.z - camera->position.z};
    // A negative dot product means the anchor is behind the camera, where its projection would
    // give a misleading screen point. Looking along z, an anchor 5 units back gives -5.
    if (forward.x * toAnchor.x + forward.y * toAnchor.y + forward.z * toAnchor.z < 0.0f)
        return;
    const Vec2 screen = camera->worldToScreen(anchor.x, anchor.y, anchor.z);
    if (screen.x < 0.0f || screen.y < 0.0f || screen.x > screenMetrics.screenWidth ||
        screen.y > screenMetrics.screenHeight)
        return;
    // A scale of 0 is replaced by 1 to avoid dividing by zero.
    const float sx = scaleX != 0.0f ? scaleX : 1.0f;
    const float sy = scaleY != 0.0f ? scaleY : 1.0f;
    // Converts screen to window coordinates: screen x 500 with the window at 1051 gives -551 at
    // scale 1 and -275.5 at scale 2.
    const float localX = (screen.x - x) / sx;
    const float localY = (screen.y - y) / sy;
    pointerLine->setLineStyle(0xFFFFFF, 1.5f, 0.6f);
    pointerLine->moveTo(width / 2.0f, height / 2.0f, 0.0f);
    pointerLine->lineTo(localX, localY, 0.0f);
    anchorDot->setPosition(localX, localY, anchorDot->z);
    anchorDot->alpha = 1.0f;
    // Reached only for an anchor in view, so the range display keeps its last place while the
    // anchor is off screen.
    if (rangeIndicator)
        rangeIndicator->moveTo(anchor);
}
