/*
 * Builds the screen where a player sets a colour, picks a bot and starts the game, and tells the
 * other devices about these choices during a match. The list rows carry catalogue ids as toggle
 * values; a change in botGroup runs updateStartButton, which swaps the preview and passes the
 * choice on through onBotSelected. Start leads to sendReady, or to the store for a locked bot, and
 * closing the store comes back through showLockIcons. In a match, incoming player messages rebuild
 * the players panel, and the first ready message starts a countdown that presses Start by itself.
 */
#include "game/app/EquipScreen.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/app/Application.h"
#include "game/app/LoadGameScreen.h"
#include "game/app/MainMenu.h"
#include "game/characters/Bot.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/progress/IAPWindow.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/ColorSlider.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IStore.h"

namespace {

constexpr int32_t kGlobalFrameTick = 14;
constexpr int32_t kWindowClosedEvent = 5500;
constexpr int32_t kStoreBotsCategory = 2;
constexpr int32_t kLayoutRightAligned = 3;
constexpr int32_t kEaseSlide = 5;
constexpr int32_t kEaseBob = 3;
constexpr float kRowWidth = 200.0f;
constexpr float kRowHeight = 35.0f;
constexpr float kRowSpacing = 2.0f;
constexpr float kHeaderHeight = 16.0f;
constexpr float kColorRowHeight = 50.0f;
constexpr float kPlayerRowWidth = 180.0f;
constexpr float kPlayerRowHeight = 50.0f;
constexpr float kPanelHeight = 600.0f;
constexpr float kPanelX = 82.0f;
constexpr float kPanelSlide = 0.3f;
constexpr int32_t kMostPlayers = 16;
constexpr int32_t kLabelSelected = 0xffcc33;
constexpr int32_t kLabelUnselected = 0x666666;
constexpr const char* kClickSound = "button_click.wav";

// Per bot type: its turn, whether it is first raised by 12, its shift and
// whether it bobs.
struct PreviewPose {
    int32_t type;
    float turn;
    bool raised;
    float dx;
    float dy;
    bool bobs;
};
// Looked up by type in createPreviewModel. A raised row adds 12 before its shift, so type 300 ends
// 8 to the side and 12 - 5 = 7 higher, while type 307 ends 12 - 15 = -3 from where it began.
constexpr PreviewPose kPreviewPoses[] = {
    {300, 170, true, -8, -5, true},   {301, 170, false, -10, -2, false}, {302, 170, true, -5, -10, true},
    {303, 170, true, -10, -5, true},  {304, 170, true, 0, -3, true},     {305, 150, true, 0, -5, true},
    {306, 170, false, -10, 0, false}, {307, 350, true, -8, -15, true},   {308, 170, true, -8, -8, true},
    {309, 170, true, -8, -8, true},
};

IGameNetwork* network()
{
    return currentGameNetwork;
}

bool inMatch()
{
    return network() != nullptr && network()->isInGame();
}

// The catalogue entry of a toggle's value; none for "No Bot".
BuildableObject* entryOf(int32_t value)
{
    // Callers read a null entry as a choice that needs no unlocking, so "No Bot" can be started
    // with right away.
    return value < 0 ? nullptr : getBuildableObject(value, 0);
}

bool isTutorialMarkedSeen(int32_t tutorial)
{
    return isTutorialSeen(tutorial);
}

void resize(DisplayObject* node, float w, float h)
{
    node->width = w;
    node->height = h;
}

} // namespace

// The product id doubles as the name of the bot's row in the store list, which is how
// onStartPressed finds it. A type without a catalogue entry gives an empty string.
std::string EquipScreen::getBotProductId(int32_t botType)
{
    const BuildableObject* entry = getBuildableObjectTemplate(botType);
    return entry != nullptr ? entry->storeProductId : std::string();
}

// The order matters: the title, the preview character and the Play button have to exist before
// buildPanel, because its last step, updateStartButton, uses all three.
EquipScreen::EquipScreen()
{
    className = "EquipScreen";
    name = "EquipScreen";

    if (currentMainMenu)
        currentMainMenu->showBackButton(MainMenu::kSavedGames, inMatch() ? kBackConfirmation : "");

    title = new TextField("subheaderText");
    title->width = 190.0f;
    title->wordWrap = true;
    title->setText("Your character");

    previewBox = new Sprite();
    resize(previewBox, kBoxWidth, kBoxHeight);
    previewBox->addChild(new Fill(0x000000, kBoxWidth, kBoxHeight, 0.3f));

    // The preview is a real player character with no terrain, so its body and colours come from
    // the same code as in the game.
    characterPreview = new TerrainPlayerCharacter(nullptr, getNetworkLocalPlayerNumber());
    characterPreview->isLocal = true;
    characterPreview->buildThirdPersonModel();
    characterPreview->setViewMode(0);
    characterPreview->rotationY = 200.0f;
    characterPreview->setScale(1.75f, 1.75f, 1.75f);
    // The qualified call picks Model's own setPosition and bypasses an override in the character
    // classes; this character has no terrain to be placed in.
    characterPreview->Model::setPosition(kBoxWidth / 2.0f - 50.0f, kBoxHeight / 2.0f - 42.0f, 100.0f);
    if (characterPreview->armsModel) {
        characterPreview->armsModel->setAnimation("pistol", 0.0f);
        characterPreview->armsModel->setRegistration(0.0f, -3.0f, 10.0f);
    }
    if (characterPreview->addOnModel) {
        BuildableObject* pistol = getBuildableObjectTemplate(kPistolId);
        // Without a pistol template, a weapon or a model name the add-on model is left as it was.
        if (pistol && pistol->weapon && !pistol->weapon->modelName.empty())
            characterPreview->addOnModel->loadModel(pistol->weapon->modelName, 0);
        characterPreview->addOnModel->alpha = 1.0f;
    }
    characterPreview->setPreserveDrawOrder(false);
    previewBox->addChild(characterPreview);

    // One column of the four (the engine's columns hold one child by default).
    rightColumn->itemsPerColumn = 4;
    rightColumn->addChild(title);
    rightColumn->addChild(previewBox);
    auto* spacer = new Sprite();
    resize(spacer, 5.0f, 5.0f);
    rightColumn->addChild(spacer);
    playButton = createMenuButton("Play", kPlayButtonId);
    rightColumn->addChild(playButton);

    list = new List(0, kListWidth, getPanelHeight());
    list->getBackground()->alpha = 0.0f;
    list->getContentLayout()->margin = 0.0f;
    list->getContentLayout()->spacing = kRowSpacing;
    // Over the panel's fill and frame, under the columns.
    addChildAt(list, frameSprite ? getChildIndex(frameSprite) + 1 : 1);

    // The players panel, its layout and its button are made only in a match, so the methods that
    // use them test for null first.
    if (inMatch()) {
        playersPanel = new Sprite("menu_players_panel", 0.0f, 0.0f);
        // The slice grid is worked out from the texture's own size, so it has to be set before the
        // height is stretched to kPanelHeight.
        playersPanel->setSliceGrid(20.0f, 20.0f, playersPanel->height - 30.0f, playersPanel->width - 30.0f);
        playersPanel->height = kPanelHeight;
        addChild(playersPanel);
        playersLayout = new Layout(1, 5.0f, 5.0f);
        playersLayout->crossAlign = kLayoutRightAligned;
        playersLayout->itemsPerColumn = kMostPlayers;
        playersLayout->setPosition(6.0f, 50.0f, 0.0f);
        playersPanel->addChild(playersLayout);
        playersButton = new LabelButton();
        playersButton->setPartTexture(kPartBackground, "ui_button_long");
        playersButton->setPartText(kPartLabel, "PLAYERS", "smallButtonText");
        playersButton->clickSound = kClickSound;
        playersButton->setPosition(13.0f, 15.0f, 0.0f);
        playersButton->addEventListener(kButtonClick, FunctorWrapper(this, &EquipScreen::togglePanel));
        playersPanel->addChild(playersButton);
        // Zero alpha also serves as the mark that the panel hasn't been shown yet; onPanelInput
        // and refreshPlayerList test for exactly this value.
        playersPanel->alpha = 0.0f;
    }

    if (christmasTheme) {
        // Kept apart from botPreview, so choosing another bot doesn't release it.
        christmasBotPreview = createPreviewModel(kChristmasBot, characterPreview->x - 20.0f, characterPreview->y,
                                                 characterPreview->z);
        if (christmasBotPreview)
            christmasBotPreview->rotationY = 210.0f;
        // The bot stands behind the character.
        previewBox->setChildIndex(characterPreview, previewBox->getNumChildren() - 1);
    }

    buildPanel();
    // Listening starts once the rows are in the group; buildPanel has already brought the button
    // and the preview up to date itself.
    botGroup.addEventListener(ToggleManager::kChangedEvent, FunctorWrapper(this, &EquipScreen::updateStartButton));
    addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &EquipScreen::updateCountdown));
    layout();
}

// Takes the listeners off objects that can outlive this screen, such as the global events and the
// store window, so that none of them calls into a destroyed object. The two helpers do nothing if
// they were already switched off.
EquipScreen::~EquipScreen()
{
    removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &EquipScreen::updateCountdown));
    listenToPreGameMessages(false);
    botGroup.removeEventListener(ToggleManager::kChangedEvent,
                                 FunctorWrapper(this, &EquipScreen::updateStartButton));
    stopListeningToStore();
    if (colorSlider)
        colorSlider->removeEventListener(kSliderChangedEvent, FunctorWrapper(this, &EquipScreen::applyColors));
    botGroup.removeAllButtons();
}

void EquipScreen::addSpacer(float w, float h)
{
    auto* spacer = new Sprite();
    resize(spacer, w, h);
    list->addItem(spacer, false);
}

Sprite* EquipScreen::makeHeader(const std::string& text)
{
    auto* header = new Sprite();
    resize(header, kListWidth, kHeaderHeight);
    auto* field = new TextField("subheaderText");
    field->setText(text);
    header->addChild(field);
    // Every call replaces this pointer, so the header made last is the one updateCountdown writes
    // to.
    countdownHeader = field;
    return header;
}

// The row's value is what botGroup later reports as the selection: a bot type, or kNoBot.
LabelToggle* EquipScreen::makeBotRow(int32_t value, const std::string& label)
{
    auto* row = new LabelToggle();
    // The name tells the rows apart in scripted runs.
    row->name = label;
    row->value = value;
    row->clickSound = kClickSound;
    row->labelOffsetX = 10.0f;
    row->labelOffsetY = 5.0f;
    row->setPartColorAlpha(kPartBackground, 0x000000, 0.5f, kRowWidth, kRowHeight);
    row->setLabel(label, "smallText");
    row->getSelectedLabelField()->setColor(kLabelSelected);
    row->getUnselectedLabelField()->setColor(kLabelUnselected);
    return row;
}

// Fills the list from the top: colour row, then bot rows, each part only if the theme and the game
// settings allow it. A filler is put in front at the end to push everything down to the panel's
// lower edge.
void EquipScreen::buildPanel()
{
    const bool customize = !christmasTheme;
    const bool bots = gameState.botsAllowed;
    if (customize) {
        list->addItem(makeHeader("Customize your character"), false);
        auto* row = new Sprite();
        resize(row, kListWidth, kColorRowHeight);
        colorSlider = new ColorSlider();
        colorSlider->setPartTexture(kPartBackground, "ui_slider_bar");
        colorSlider->setPartTexture(Slider::kPartKnob, "ui_slider_handle");
        colorSlider->setPartColor(ColorSlider::kPartSwatch, 0xffffff, 16.0f, 16.0f);
        colorSlider->setPartTexture(ColorSlider::kPartSwatchInner, "ui_color_box_frame");
        colorSlider->setPartTexture(ColorSlider::kPartBrightnessButton, "ui_button_small_square");
        if (Button* brightness = colorSlider->getBrightnessButton()) {
            brightness->color = 0xcccccc;
            brightness->setIcon("ui_icon_brightness");
        }
        // The profile's colour is set before the listener is added, so filling in the slider
        // doesn't count as a change by the player.
        colorSlider->setColor(currentPlayerProfile().colors[0]);
        colorSlider->setPosition((kListWidth - colorSlider->width - 30.0f) / 2.0f, 10.0f, 0.0f);
        colorSlider->addEventListener(kSliderChangedEvent, FunctorWrapper(this, &EquipScreen::applyColors));
        row->addChild(colorSlider);
        list->addItem(row, false);
    }
    if (customize && bots)
        addSpacer(4.0f, 8.0f);
    if (bots) {
        list->addItem(makeHeader("Choose a bot"), false);
        LabelToggle* noBot = makeBotRow(kNoBot, "No Bot");
        list->addItem(noBot, false);
        botGroup.addButton(noBot);
        const int32_t noBotIndex = list->indexOfItem(noBot);
        for (int32_t type = kFirstBot; type <= kLastBot; ++type) {
            BuildableObject* entry = getBuildableObject(type, 0);
            // Hidden bots and numbers without a catalogue entry get no row, so a row's place in
            // the list says nothing about its type.
            if (!entry || entry->hidden)
                continue;
            LabelToggle* row = makeBotRow(type, entry->name);
            if (!entry->unlocked) {
                auto* lock = new Sprite("ui_icon_lock", 0.0f, 0.0f);
                // showLockIcons finds the icon by this name when the bot has been unlocked.
                lock->name = "lock";
                lock->alpha = 0.75f;
                lock->setPosition(kRowWidth - lock->width - 30.0f, 5.0f, 0.0f);
                row->addChild(lock);
            }
            auto* info = new LabelButton();
            info->setPartColorAlpha(kPartBackground, 0x2e3d4d, 0.8f, 25.0f, 25.0f);
            info->setPartText(kPartLabel, "?", "smallButtonText");
            // The button carries the bot type, from which onBotInfoPressed looks up the
            // description.
            info->value = type;
            info->clickSound = kClickSound;
            info->setPosition(kRowWidth - info->width - 5.0f, 5.0f, 0.0f);
            info->addEventListener(kButtonClick, FunctorWrapper(this, &EquipScreen::onBotInfoPressed));
            row->addChild(info);
            // This type goes right behind the first bot row instead of in number order. With the
            // colour part shown, "No Bot" is item 4 and the first bot item 5, so the row is
            // inserted at 6.
            if (type == kLateBot)
                list->insertItem(row, noBotIndex + 2, false);
            else
                list->addItem(row, false);
            botGroup.addButton(row);
        }
    }
    addSpacer(5.0f, 5.0f);

    float content = 0.0f;
    for (DisplayObject* item : list->getItems())
        content += item->height + kRowSpacing;
    auto* top = new Sprite();
    // The filler takes the height that the items leave free. A header, a colour row and the end
    // spacer come to 18 + 52 + 7 = 77, so a panel of 300 gets 300 - 77 - 2 + 1 = 222. Content
    // taller than the panel gives 0, and the list starts at the top.
    resize(top, 1.0f, std::max(0.0f, getPanelHeight() - content - kRowSpacing + 1.0f));
    list->insertItem(top, 0, false);
    list->updateLayout();
    updateStartButton();
}

// Covers the whole run of codes from TurnMessagePlayerRecord to TurnMessageEquipReady. The flag
// lets onEnter, onLeave and the destructor call it without adding or removing twice.
void EquipScreen::listenToPreGameMessages(bool on)
{
    if (on == listeningToPreGame)
        return;
    listeningToPreGame = on;
    for (int32_t code = TurnMessagePlayerRecord; code <= TurnMessageEquipReady; ++code) {
        if (on)
            addGameListener(code, FunctorWrapper(this, &EquipScreen::onPreGameEvent));
        else
            removeGameListener(code, FunctorWrapper(this, &EquipScreen::onPreGameEvent));
    }
}

void EquipScreen::onPreGameEvent(Event* event)
{
    auto* data = dynamic_cast<DataEvent*>(event);
    if (!data)
        return;
    // An event of another class, or one without a player number, is dropped here, so
    // onPreGameMessage is called with a number that was really sent.
    const auto player = data->intValues.find("playerNumber");
    if (player != data->intValues.end())
        onPreGameMessage(data->type, player->second);
}

void EquipScreen::onLeave()
{
    MenuSubLayer::onLeave();
    listenToPreGameMessages(false);
}

void EquipScreen::onEnter()
{
    MenuSubLayer::onEnter();
    // Has to be set before onPanelInput below, which does nothing until the screen has been
    // entered.
    entered = true;
    // Listening begins before the own record goes out, so that answers to it aren't missed.
    listenToPreGameMessages(true);
    sendGameMessage(TurnMessagePlayerRecord, true);
    onPanelInput();
}

void EquipScreen::registerFocus()
{
    // Play (the right column) from the base; the colour and the bot rows
    // top down in front of it, the players panel's button behind it.
    MenuSubLayer::registerFocus();
    int32_t row = 0;
    if (colorSlider)
        getFocusManager().addComponent(colorSlider, 0, row++);
    // Headers, spacers and the colour row aren't toggles and take no focus row. With the slider in
    // row 0 "No Bot" is row 1; without the slider it is row 0.
    for (DisplayObject* item : list->getItems())
        if (dynamic_cast<ToggleButton*>(item))
            getFocusManager().addComponent(item, 0, row++);
    if (playersButton)
        getFocusManager().addComponent(playersButton, 2, 0);
}

void EquipScreen::onMenuButtonClicked(Event* event)
{
    MenuSubLayer::onMenuButtonClicked(event);
    if (event && event->target == playButton)
        onStartPressed();
}

void EquipScreen::onPreGameMessage(int32_t code, int32_t player)
{
    if (code < TurnMessagePlayerRecord || code > TurnMessageEquipReady)
        return;
    // The ready mark is stored before the list is rebuilt, so the new row already shows it.
    if (code == TurnMessageEquipReady)
        onPlayerStarted(player);
    refreshPlayerList();
}

void EquipScreen::onPlayerStarted(int32_t player)
{
    if (!inMatch())
        return;
    setPlayerValue(player, "start_game", 1);
    // Exactly 0 means that no countdown has run yet. Further ready messages don't restart it, and
    // after it has run out the value is -1, which keeps it from starting again.
    if (countdown == 0.0f)
        countdown = kCountdownSeconds;
}

// Brings the button text, the preview and the stored choice in line with the selected row. Runs on
// each change of selection, and again after the store closes, when a bot may have been unlocked.
void EquipScreen::updateStartButton(Event*)
{
    const int32_t value = botGroup.getSelectedValue();
    BuildableObject* entry = entryOf(value);
    playButton->setPartText(kPartLabel, !entry || entry->unlocked ? "Start" : "Buy", "bigButtonText");
    title->setText("Your character");
    if (botPreview) {
        // The old model is released before a new one is made, so at most one chosen bot stands in
        // the box.
        botPreview->release(1);
        botPreview = nullptr;
    }
    if (entry) {
        showTutorialOnce(kBotTutorial, false);
        botPreview = createPreviewModel(value, kBoxWidth / 2.0f, characterPreview->y, characterPreview->z);
        if (botPreview) {
            // Multiplies the scale the model already has instead of setting it, which keeps the
            // mirrored z of type 307: -1 becomes -1.2.
            botPreview->setScale(botPreview->scaleX * 1.2f, botPreview->scaleY * 1.2f, botPreview->scaleZ * 1.2f);
            const std::string sound = getBotSoundName(value);
            if (!sound.empty())
                playSound(sound);
        }
    }
    onBotSelected();
    // Runs the base class's layout because the button's text has changed; this screen's own
    // layout, which also moves the players panel, is left out.
    MenuSubLayer::layout();
}

void EquipScreen::onBotSelected()
{
    BuildableObject* entry = entryOf(botGroup.getSelectedValue());
    // A locked bot can be looked at but isn't taken into the game: the row stays selected while
    // the stored choice is kNoBot. The record sent below therefore doesn't name a locked bot.
    gameState.chosenBotId = entry && entry->unlocked ? botGroup.getSelectedValue() : kNoBot;
    if (inMatch()) {
        sendGameMessage(TurnMessagePlayerRecord, true);
        refreshPlayerList();
    }
}

// Returns null for a type without a model file, and callers check for that. A type missing from
// the pose table keeps a turn of 170 and the position passed in.
Model* EquipScreen::createPreviewModel(int32_t botType, float x, float y, float z)
{
    const std::string file = getBotModelName(botType);
    if (file.empty())
        return nullptr;
    auto* model = new Model(file);
    model->setAnimation("idle", 0.0f);
    model->playAnimation();
    model->rotationY = 170.0f;
    model->setPosition(x, y, z);
    previewBox->addChild(model);
    for (const PreviewPose& pose : kPreviewPoses) {
        if (pose.type != botType)
            continue;
        model->rotationY = pose.turn;
        if (botType == 307)
            model->scaleZ = -1.0f;
        if (pose.raised)
            model->y += 12.0f;
        model->setPosition(model->x + pose.dx, model->y + pose.dy, model->z);
        if (pose.bobs) {
            // Bobs the registration point by 6 units over 1.2 seconds, not the position, so the
            // place set above remains valid while it moves.
            Animation* bob = tweenRegistrationY(model, kEaseBob, &model->registrationY, true, 1.2f,
                                                model->registrationY + 6.0f, 0.0f);
            if (bob)
                bob->repeat = true;
        }
    }
    return model;
}

// Shows a new colour at once but puts off the costly parts: the profile is saved in sendReady, and
// the network message waits for the delay.
void EquipScreen::applyColors(Event*)
{
    if (colorSlider) {
        currentPlayerProfile().colors[0] = colorSlider->getColor();
        colorChanged = true;
    }
    characterPreview->updateBodyModels();
    // Each change sets the full delay again, so dragging the slider sends one record after the
    // movement stops instead of one per step.
    if (isMultiplayerGame())
        colorSendDelay = kColorSendDelay;
}

void EquipScreen::onBotInfoPressed(Event* event)
{
    auto* button = event ? static_cast<Button*>(event->target) : nullptr;
    if (!button)
        return;
    BuildableObject* entry = entryOf(button->value);
    if (entry && entry->category == kBotCategory)
        if (TopLayer* top = getTopLayer())
            top->showAlertMessage(entry->description, -1);
}

// Reached from the Play button and from the countdown. An unlocked bot or "No Bot" goes on to
// sendReady, with a question first in one case; a locked bot opens the store instead.
void EquipScreen::onStartPressed(Event*)
{
    BuildableObject* entry = entryOf(botGroup.getSelectedValue());
    if (!entry || entry->unlocked) {
        // The question appears only if bots are allowed, none is chosen and the bot tutorial
        // hasn't been seen. If no top layer is there to ask it, the game goes on without it.
        if (!gameState.botsAllowed || gameState.chosenBotId >= 0 || isTutorialMarkedSeen(kBotTutorial)) {
            sendReady();
        } else if (TopLayer* top = getTopLayer()) {
            top->showConfirm(kNoBotQuestion, FunctorWrapper(this, &EquipScreen::sendReady), -1);
        } else {
            sendReady();
        }
        return;
    }
    // A locked bot: its store page.
    if (!currentMainMenu)
        return;
    currentMainMenu->openStoreAt(kStoreBotsCategory, "");
    Window* store = currentMainMenu->storeWindow;
    if (!store)
        return;
    if (List* products = store->getChildByName("list") ? dynamic_cast<List*>(store->getChildByName("list"))
                                                        : nullptr) {
        // The bot's product is moved to index 1 of the store list and its frame flashes, so the
        // player doesn't have to look for it.
        if (DisplayObject* row = products->findItemByName(getBotProductId(entry->catalogueId))) {
            products->moveItem(row, 1);
            flashRowFrame(row);
        }
        // Jumps to 80 without any time and then glides back to 0 in 0.8 seconds, which makes the
        // list visibly move when the store opens.
        products->scrollTo(0.0f, 80.0f, 0.0f);
        products->scrollTo(0.0f, 0.0f, 0.8f);
    }
    // Done even if the product row wasn't found, since other purchases can unlock bots as well.
    listenToStore(store);
}

// Drops the previous window first, so one window at most is watched and its closing is handled
// once. The store must not be null, as it is used straight away.
void EquipScreen::listenToStore(Window* store)
{
    stopListeningToStore();
    // The menu's window may go before this screen is released.
    setObjectReference(&watchedStore, store);
    watchedStore->addEventListener(kWindowClosedEvent, FunctorWrapper(this, &EquipScreen::showLockIcons));
}

void EquipScreen::stopListeningToStore()
{
    if (!watchedStore)
        return;
    watchedStore->removeEventListener(kWindowClosedEvent, FunctorWrapper(this, &EquipScreen::showLockIcons));
    setObjectReference(&watchedStore, static_cast<Window*>(nullptr));
}

bool EquipScreen::isStoreOpen() const
{
    if (watchedStore)
        return watchedStore->isOpen();
    // Covers a store opened from the menu and not through this screen, so the countdown waits for
    // that one too.
    Window* store = currentMainMenu ? currentMainMenu->storeWindow : nullptr;
    return store && store->isOpen();
}

// Runs when the watched store closes. Removes the lock icon from rows whose bot is now unlocked; a
// row without an icon is left alone.
void EquipScreen::showLockIcons(Event*)
{
    stopListeningToStore();
    for (ToggleButton* toggle : botGroup.getButtons()) {
        BuildableObject* entry = entryOf(toggle->value);
        if (!entry || !entry->unlocked)
            continue;
        if (DisplayObject* lock = toggle->getChildByName("lock"))
            toggle->removeChildAndRelease(lock);
    }
    // The selected bot may have been bought just now: its button then changes from "Buy" to
    // "Start", and onBotSelected stores it as the choice.
    updateStartButton();
}

// Goes on to the game, either straight from onStartPressed or as the answer to its question. The
// ready message goes out first, while this screen is still there.
void EquipScreen::sendReady(Event*)
{
    if (inMatch())
        sendGameMessage(TurnMessageEquipReady, true);
    // The colour is a setting of the profile: it is kept for the next run.
    if (colorChanged) {
        colorChanged = false;
        saveCurrentPlayer();
    }
    // A chosen saved game loads through the reload screen, else the game
    // screen goes on with the chosen shared map or the set-up.
    startMenuGame();
}

// Rebuilds all rows from the current records instead of changing single ones, so it can be called
// after any message.
void EquipScreen::refreshPlayerList()
{
    if (!inMatch() || !playersLayout)
        return;
    playersLayout->removeAndReleaseAllChildren();
    // The local record as it would be sent now.
    syncLocalPlayerRecord();
    std::vector<std::pair<int32_t, std::string>> players;
    const int32_t local = getNetworkLocalPlayerNumber();
    players.emplace_back(local, "You");
    // The local player is already in the list as "You" and is skipped here should the network name
    // it too.
    for (GNPlayer* player : network()->getJoinedPlayers())
        if (player && player->playerNumber != local)
            players.emplace_back(player->playerNumber, player->name);
    std::stable_sort(players.begin(), players.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, shownName] : players) {
        // The local record is asked for with -1, the others by their number. A player whose record
        // hasn't arrived gets no row, and onPanelInput waits for that row.
        const PlayerRecord* record = number == local ? getPlayerRecord(-1) : getPlayerRecord(number);
        if (!record)
            continue;
        const bool ready = hasPlayerValue(number, "start_game");
        std::string text = shownName;
        if (ready)
            text += " - Ready!";
        // The level is left out when a fixed level is set, because the players' own levels don't
        // apply then.
        if (gameState.fixedCharacterLevel < 0)
            text += "\nLevel: " + std::to_string(record->characterLevel);
        if (gameState.botsAllowed) {
            BuildableObject* bot = entryOf(record->chosenBotId);
            text += "\nBot: " + (bot ? bot->name : std::string("None"));
        }
        auto* row = new Sprite();
        resize(row, kPlayerRowWidth, kPlayerRowHeight);
        row->addChild(new Fill(0x222222, kPlayerRowWidth, kPlayerRowHeight, 1.0f));
        auto* label = new TextField("tinyText");
        label->setText(text);
        if (ready)
            label->setColor(kLabelSelected);
        label->setPosition(10.0f, kPlayerRowHeight - label->height, 0.0f);
        row->addChild(label);
        // A narrow stripe in the player's colour at the left edge; the mask keeps the 24 colour
        // bits and drops what lies above them.
        row->addChild(new Fill(record->colors[0] & 0xffffff, 5.0f, kPlayerRowHeight, 1.0f));
        playersLayout->addChild(row);
    }
    playersLayout->arrange();
    if (playersPanel && playersPanel->alpha == 0.0f)
        onPanelInput();
}

// Shows the panel for the first time, once the screen is entered and the list is complete. It is
// called from both onEnter and refreshPlayerList because either condition can be met last.
void EquipScreen::onPanelInput()
{
    if (!playersPanel || playersPanel->alpha != 0.0f || !entered || !network())
        return;
    const auto joined = static_cast<int32_t>(network()->getJoinedPlayers().size());
    // One row per joined player plus "You": with 2 others joined the panel waits for 3 rows.
    if (playersLayout->getNumChildren() != joined + 1)
        return;
    // No longer being 0, the alpha keeps this method from running its entrance a second time.
    playersPanel->alpha = 1.0f;
    // Jumps to the resting place, moves 100 units away from it and slides back, which gives the
    // entrance. Without the first step the slide would start from an arbitrary position.
    setPanelVisible(false);
    playersPanel->y -= 100.0f;
    setPanelVisible(true);
}

void EquipScreen::togglePanel(Event*)
{
    if (!playersPanel)
        return;
    panelOpen = !panelOpen;
    playSound(panelOpen ? "sfx_mech1.wav" : "sfx_mech2.wav");
    setPanelVisible(true);
}

// Moves the panel between its open and closed places; it doesn't change whether it is drawn.
void EquipScreen::setPanelVisible(bool animated)
{
    if (!playersPanel)
        return;
    playersPanel->x = kPanelX;
    // Open, the panel ends 8 units above the screen's bottom edge: with a screen of 768, a layout
    // of 110 and its offset of 50, y is 768 - 160 - 8 = 600. Closed, just the top strip with the
    // button stays in view.
    const float target = panelOpen
                             ? screenMetrics.screenHeight - (playersLayout->height + playersLayout->y) - 8.0f
                             : screenMetrics.screenHeight - y - 49.0f;
    if (animated)
        tweenY(playersPanel, kEaseSlide, &playersPanel->y, true, kPanelSlide, target, 0.0f);
    else
        playersPanel->y = target;
}

void EquipScreen::updateCountdown(Event*)
{
    // The countdown stands still while the store is open, so a purchase isn't cut short.
    if (countdown > 0.0f && !isStoreOpen()) {
        const int32_t before = static_cast<int32_t>(countdown);
        countdown -= frameSeconds;
        const int32_t now = static_cast<int32_t>(countdown);
        // The text is rewritten only when the whole second changes: going from 9.01 to 8.99 writes
        // 08, going from 8.99 to 8.97 writes nothing.
        if (now != before && countdownHeader)
            countdownHeader->setTextFormat("Customize (%02d)", std::max(0, now));
        if (countdown <= 0.0f) {
            // Set before Start is pressed. The value is neither above 0 nor equal to 0, so the
            // countdown doesn't fire again and onPlayerStarted doesn't restart it.
            countdown = -1.0f;
            onStartPressed();
        }
    }
    // Sends the colour set in applyColors once the slider has been still for the whole delay, then
    // rebuilds the own row with it.
    if (colorSendDelay > 0.0f && inMatch()) {
        colorSendDelay -= frameSeconds;
        if (colorSendDelay <= 0.0f) {
            colorSendDelay = 0.0f;
            sendGameMessage(TurnMessagePlayerRecord, true);
            refreshPlayerList();
        }
    }
}

// Places the list and the right column on both sides of the middle with a gap of 16: in a panel
// 600 wide the list ends at 292 and the column starts at 308.
void EquipScreen::layout(Event* event)
{
    MenuSubLayer::layout(event);
    if (!list)
        return;
    const float w = getPanelWidth(), h = getPanelHeight();
    if (list->height != h) {
        list->setSize(kListWidth, h);
        // Repeated after the resize so that the list's background stays transparent, as the
        // constructor set it.
        list->getBackground()->alpha = 0.0f;
    }
    list->setPosition(w / 2.0f - 8.0f - list->width, 0.0f, list->z);
    rightColumn->arrange();
    // Title, box, spacer and Play each by its own height.
    stackTopDown(rightColumn);
    rightColumn->setPosition(w / 2.0f + 8.0f, 0.0f, rightColumn->z);
    // Without animation, because after a change of screen size the panel should be in its new
    // place at once.
    setPanelVisible(false);
}
