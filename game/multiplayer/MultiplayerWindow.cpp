/*
 * Dresses the generic lobby in the game's own textures, texts and positions. The constructor sizes
 * the buttons from their background textures, lays out the page from those sizes and then adds a
 * second frame sprite beside the window's own. setPage lets the generic lobby change page, then
 * shows one of the two frames and hides the other. Player rows come from the base class and are
 * restyled here, and game rows take the same path.
 */
#include "game/multiplayer/MultiplayerWindow.h"

#include "game/windows/GameListLook.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr float kWidth = 384.0f;
constexpr float kHeight = 256.0f;
constexpr float kRowHeight = 35.0f;
constexpr float kRowAlpha = 0.6f;
constexpr int32_t kRowLabelColour = 0x6DA3BE;
constexpr char kClickSound[] = "button_click.wav";
constexpr char kFrameName[] = "window_frame";
constexpr char kPlainFrameTexture[] = "ui_window_frame";
// Total growth in each direction, so the plain frame reaches 2 units past the window on every
// side.
constexpr float kPlainFrameGrow = 4.0f;

}  // namespace

MultiplayerWindow::MultiplayerWindow()
{
    className = "MultiplayerWindow";
    scaleOnDesktop = true;
    setupGameWindow(this, true, kWidth, kHeight);
    connectTimeout = 10.0f;
    playersInPairs = false;

    struct Caption {
        LabelButton* button;
        const char* text;
    };
    for (const Caption& caption : {Caption{globalTab, "GLOBAL"}, Caption{localTab, "LOCAL"},
                                   Caption{newGameButton, "CREATE"}, Caption{startButton, "START"},
                                   Caption{customButton, "CUSTOM"}, Caption{cancelButton, "CANCEL"},
                                   Caption{addPlayerButton, "+ PLAYER"}, Caption{removePlayerButton, "- PLAYER"}}) {
        caption.button->setPartTexture(kPartBackground, "ui_button_long");
        caption.button->setPartText(kPartLabel, caption.text, "smallButtonText");
        // The layout below reads these widths and heights, so the sizes must be set before any
        // button is placed.
        caption.button->setSize(caption.button->getPart(kPartBackground)->width,
                                caption.button->getPart(kPartBackground)->height);
    }
    for (LabelButton* button : {globalTab, localTab, newGameButton, startButton, customButton, cancelButton})
        button->clickSound = kClickSound;
    for (LabelButton* button : {addPlayerButton, removePlayerButton}) {
        button->labelOffsetX = 2.0f;
        button->labelOffsetY = 4.0f;
    }

    const float w = width;
    const float h = height;
    globalTab->setPosition((w - globalTab->width) * 0.5f, 175.0f - globalTab->height * 0.5f, 0.0f);
    localTab->setPosition((w - localTab->width) * 0.5f, 95.0f - localTab->height * 0.5f, 0.0f);
    startButton->setPosition(16.0f, 22.0f, 0.0f);
    customButton->setPosition(w - 16.0f - customButton->width, 22.0f, 0.0f);
    // Start, create and cancel share this spot, so two of them shown together would overlap.
    newGameButton->setPosition(16.0f, 22.0f, 0.0f);
    cancelButton->setPosition(16.0f, 22.0f, 0.0f);
    // The two player buttons form a chain to the right of start, each 5 units after the one
    // before, so they must be placed in this order.
    addPlayerButton->setPosition(startButton->x + startButton->width + 5.0f, 22.0f, 0.0f);
    removePlayerButton->setPosition(addPlayerButton->x + addPlayerButton->width + 5.0f, 22.0f, 0.0f);

    for (TextField* field : {globalCaption, localCaption, statusText}) {
        field->applyStyle("tinyText");
        field->width = w - 40.0f;
    }
    for (TextField* caption : {globalCaption, localCaption})
        caption->hAlignCode = TextField::kAlignCentre;
    // Captions hang on the tabs' final positions, so the tabs are placed first.
    globalCaption->setPosition(20.0f, globalTab->y + globalTab->height + 5.0f, 0.0f);
    localCaption->setPosition(20.0f, localTab->y + localTab->height + 5.0f, 0.0f);
    statusText->setPosition(24.0f, h - 30.0f, 0.0f);

    // The list is 161 high and starts at 55, so it ends at 216, between the button row at 22 and
    // the status text at 226.
    playerList->setSize(w, h - 95.0f);
    playerList->setPosition(0.0f, 55.0f, 0.0f);
    playerList->margin = 8.0f;
    playerList->spacing = 2.0f;
    playerList->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, w, h - 95.0f);
    setChildIndex(playerList, 1);

    // The close mark belongs to the frame's texture: the pages without a
    // close button show a frame without the mark.
    plainFrame = new Sprite(kPlainFrameTexture, 0.0f, 0.0f);
    // The slice size comes from the width the sprite has before it is stretched; after the next
    // two lines it would follow the window's width instead.
    plainFrame->setSliceGridUniform(0.45f * plainFrame->width);
    plainFrame->width = w + kPlainFrameGrow;
    plainFrame->height = h + kPlainFrameGrow;
    appendDimensionsInvalidated(plainFrame);
    plainFrame->setPosition(-kPlainFrameGrow * 0.5f, -kPlainFrameGrow * 0.5f, 0.0f);
    plainFrame->alpha = 0.0f;
    // Placed directly after the window's frame in the child order, so the two frames stay together
    // and children that come later keep their place relative to both.
    if (DisplayObject* frame = getChildByName(kFrameName))
        addChildAt(plainFrame, getChildIndex(frame) + 1);
    else
        addChild(plainFrame);
    updateLayout();
}

void MultiplayerWindow::setPage(int16_t state)
{
    GameMultiplayerWindow::setPage(state);
    const bool closable = state == kLobbyTabs;
    if (DisplayObject* frame = getChildByName(kFrameName)) {
        frame->alpha = closable ? 1.0f : 0.0f;
        appendCumulativeInvalidated(frame);
    }
    // plainFrame is null until late in the constructor, so a page set before then changes only the
    // window's own frame.
    if (plainFrame != nullptr) {
        plainFrame->alpha = closable ? 0.0f : 1.0f;
        appendCumulativeInvalidated(plainFrame);
    }
}

MultiplayerWindow::~MultiplayerWindow() = default;

DisplayObject* MultiplayerWindow::makePlayerRow(const std::string& text, int32_t kind)
{
    // The cast is unchecked: the base class must go on returning a LabelButton here.
    auto* row = static_cast<LabelButton*>(GameMultiplayerWindow::makePlayerRow(text, kind));
    // The margin is taken off both sides: 384 less twice 8 leaves 368.
    const float rowWidth = playerList->width - 2.0f * playerList->margin;
    row->setPartColorAlpha(kPartBackground, kListRowColour, kRowAlpha, rowWidth, kRowHeight);
    row->setPartText(kPartLabel, row->getLabel(), "smallText", 0, kRowLabelColour);
    row->labelOffsetX = 10.0f;
    row->labelOffsetY = 5.0f;
    row->setSize(rowWidth, kRowHeight);
    return row;
}

DisplayObject* MultiplayerWindow::makeGameRow(const std::string& name)
{
    // Goes through the virtual makePlayerRow, so game rows get the same restyling as player rows.
    return makePlayerRow(name + "'s Game", -1);
}

LabelButton* MultiplayerWindow::makeRowButton(int32_t kind)
{
    // Friend rows are tapped themselves; the accept button has no caption.
    const char* caption = nullptr;
    switch (kind) {
    case kRowRemove:
        caption = "DROP";
        break;
    case kRowAccept:
        caption = "";
        break;
    case kRowJoin:
        caption = "JOIN";
        break;
    case kRowInviteSlot:
        caption = "INVITE";
        break;
    case kRowRename:
        caption = "RENAME";
        break;
    case kRowNextServer:
        caption = "NEXT";
        break;
    default:
        // No button for the other kinds, so callers must expect null. The empty caption above is
        // different: it still makes a button.
        return nullptr;
    }
    auto* button = new LabelButton();
    button->clickSound = kClickSound;
    button->setPartTexture(kPartBackground, "ui_button");
    button->setPartText(kPartLabel, caption, "smallButtonText");
    if (DisplayObject* background = button->getPart(kPartBackground))
        button->setSize(background->width, background->height);
    return button;
}
