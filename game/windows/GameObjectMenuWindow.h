#pragma once

#include <cstdint>
#include <string>

#include "game/windows/BlockReferenceWindow.h"

class Canvas;
class DisplayObject;
class Layout;
class ObjectMenuRangeIndicator;
class Sprite;
class TextField;

// The HUD's small context menu for a tapped block or character: its name,
// health and state line, up to four action buttons, a line to what it
// follows and, for blocks that reach, the range figure in the world. Every
// button queues the player's turn action (or hands over to the painting,
// resources or targeting window); the action checks everything again when it
// runs. Blocks of another team and characters of another player get no buttons.
class GameObjectMenuWindow : public BlockReferenceWindow {
public:
    static constexpr int32_t kMaxButtons = 4;
    static constexpr int32_t kActionPaint = 25;
    static constexpr int32_t kActionRepaint = 26;
    static constexpr int32_t kActionRepair = 27;
    static constexpr int32_t kActionGet = 28;
    static constexpr int32_t kActionPut = 29;
    static constexpr int32_t kActionTarget = 31;
    static constexpr int32_t kActionUseSpecial = 33;
    static constexpr int32_t kActionReload = 34;
    static constexpr int32_t kActionUpgrade = 35;

    GameObjectMenuWindow();
    ~GameObjectMenuWindow() override;

    // ---- virtual operations, in slot order ----
    virtual bool isBarracksBlock() const;
    // Fades the old figure out and the new one in under the target.
    virtual void setRangeIndicator(DisplayObject* node);
    virtual void refreshMenu(bool rebuild);
    virtual void onActionButton(Event* event = nullptr);
    virtual void onActionConfirmed(Event* event = nullptr);
    virtual void runBlockAction(GameAction* action, Block* block);
    virtual void runObjectAction(GameAction* action, TerrainCharacter* object);
    virtual void onFrame(Event* event = nullptr);
    virtual void updatePointer();

    void opened() override;
    void closed() override;
    void playOpenAnimation() override;
    void playCloseAnimation() override;
    void onScreenResize(Event* event) override;
    void setBlock(Block* block) override;
    void setObject(TerrainCharacter* object) override;

    // Whether the local player may act on the block: its team is the local
    // player's (a block of another team offers nothing).
    static bool isOwnTeamBlock(const Block& block);
    // The text for a block or an object, as the menu shows it.
    static std::string blockText(const Block& block);
    static std::string objectText(const TerrainCharacter& object);

    TextField* getText() const { return text; }
    Layout* getColumn() const { return column; }
    Canvas* getPointerLine() const { return pointerLine; }
    Sprite* getAnchorDot() const { return anchorDot; }
    int32_t getButtonCount() const;
    // The column's button of that index, or null.
    class LabelButton* getButton(int32_t index) const;
    ObjectMenuRangeIndicator* getRangeIndicator() const { return rangeIndicator; }

    int32_t lastTappedIndex = -1;
    bool confirmed = false;
    int32_t frameCounter = 0;

private:
    void build();
    void placeInCorner();
    void placeParts(bool slideIn);
    void clearColumn();
    LabelButton* buttonAt(int32_t index, const GameAction& action, bool rebuild);
    void finishAction();
    // Queues an action that needs no target, naming the local character.
    void queueUntargeted(GameAction& action);
    void listenToFrames(bool on);

    TextField* text = nullptr;
    Layout* column = nullptr;
    Canvas* pointerLine = nullptr;
    Sprite* anchorDot = nullptr;
    ObjectMenuRangeIndicator* rangeIndicator = nullptr; // owned
    bool built = false;
    bool frameListening = false;
};
