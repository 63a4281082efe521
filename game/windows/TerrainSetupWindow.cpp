/*
 * Lets the player choose the terrain type of the next new game, or leave it random, from a list
 * beside a world map. The rows are toggles in one group, and a change of selection rewrites the
 * name, the resource text and its icon and moves the map marker. A global frame listener blinks
 * the marker while the window is open. Choosing stores the selected type, clears the names of any
 * save or map waiting to be loaded, and hides the window.
 */
#include "game/windows/TerrainSetupWindow.h"

#include <cmath>
#include <string>

#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "game/world/GameSession.h"
#include "game/world/TerrainMap.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr int32_t kGlobalFrameTick = 14;
constexpr int32_t kTerrainTypeCount = 10;
constexpr float kRowWidth = 130.0f;
constexpr float kRowHeight = 35.0f;
constexpr float kListWidth = 146.0f;
constexpr float kListMargin = 8.0f;
constexpr int32_t kRowSelected = 0x6DA3BE;
constexpr int32_t kRowUnselected = 0x283542;
constexpr int32_t kLabelSelected = 0xDFF3FF;
constexpr int32_t kLabelUnselected = 0x628094;
constexpr const char* kClickSound = "button_click.wav";
// Marker places by terrain type, measured on the unscaled map picture. A new type needs an entry
// in both tables, as a shorter initializer is filled up with zeros.
constexpr float kMarkerX[kTerrainTypeCount] = {192, 135, 188, 200, 158, 72, 227, 74, 150, 30};
constexpr float kMarkerY[kTerrainTypeCount] = {162, 88, 206, 236, 115, 204, 148, 86, 200, 220};

// Every "Minerals" taken out of a display name.
std::string withoutMinerals(std::string name)
{
    const std::string word = "Minerals";
    // The search starts over after each removal and ends because the name gets shorter every time.
    // Spaces around the word stay, so "Blue Minerals" becomes "Blue ".
    for (size_t at = name.find(word); at != std::string::npos; at = name.find(word))
        name.erase(at, word.size());
    return name;
}

} // namespace

TerrainSetupWindow::TerrainSetupWindow()
{
    className = "TerrainSetupWindow";
    modalType = kConfirmType;
    scaleOnDesktop = true;
    setupGameWindow(this, true, kWidth, kHeight);

    list = new List(0, kListWidth, height);
    list->getBackground()->alpha = 0.0f;
    list->getContentLayout()->margin = kListMargin;
    addChild(list);
    // "Random" first, types 6-9 each right after it, then 0-5 in order.
    LabelToggle* random = makeRow(kRandomLocation);
    list->addItem(random, false);
    locations.addButton(random);
    for (int32_t type = 0; type < kTerrainTypeCount; ++type) {
        LabelToggle* row = makeRow(type);
        // Inserting at index 1 pushes the earlier ones down, so the finished order is Random, 9,
        // 8, 7, 6, 0, 1, 2, 3, 4, 5.
        if (type >= 6)
            list->insertItem(row, 1, false);
        else
            list->addItem(row, false);
        locations.addButton(row);
    }
    list->updateLayout();
    // The listener for changes is added only further down, so this first selection refreshes
    // nothing; the direct updateResourceText() call near the end does it.
    locations.selectButton(random, false);

    map = new Sprite("world_map_pixelated", 0.0f, 0.0f);
    const float mapLeft = list->x + list->width - 2.0f;
    const float mapWidth = width - 10.0f - mapLeft;
    // One factor for both axes keeps the map's proportions: a picture 300 wide in a space of 240
    // is scaled by 0.8. A picture without width keeps scale 1 and avoids a division by zero.
    const float scale = map->width > 0.0f ? mapWidth / map->width : 1.0f;
    map->setScale(scale, scale, 1.0f);
    map->setPosition(mapLeft, (height - map->height * scale) * 0.5f, 0.0f);
    addChild(map);

    marker = new Sprite("world_map_location_target", 0.0f, 0.0f);
    // With a centred registration point the marker's middle, not its corner, lies on the map
    // location.
    marker->setRegistrationAlignment(kAlignCentre, kAlignCentre, kAlignNear);
    marker->alpha = 0.0f;
    addChild(marker);

    nameText = new TextField("subheaderText");
    nameText->width = 200.0f;
    nameText->setPosition(map->x + 7.0f, map->y + 40.0f, 0.0f);
    addChild(nameText);
    resourceText = new TextField("smallText");
    resourceText->width = 200.0f;
    resourceText->setPosition(map->x + 8.0f, 28.0f, 0.0f);
    addChild(resourceText);

    chooseButton = new LabelButton();
    chooseButton->clickSound = kClickSound;
    chooseButton->setPartTexture(kPartBackground, "ui_button");
    chooseButton->setPartText(kPartLabel, "CHOOSE", "smallButtonText");
    chooseButton->addEventListener(kButtonClick, FunctorWrapper(this, &TerrainSetupWindow::choose));
    addChild(chooseButton);
    // map->width is the unscaled width, so it is multiplied by the scale to find the visible right
    // edge; the button ends 8 units inside it.
    chooseButton->setPosition(map->x + map->width * scale - chooseButton->width - 8.0f, map->y + 8.0f, 0.0f);

    locations.addEventListener(ToggleManager::kChangedEvent,
                               FunctorWrapper(this, &TerrainSetupWindow::updateResourceText));
    // Must come after the map, marker and text fields are made, since it uses them all.
    updateResourceText();
    addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &TerrainSetupWindow::blinkMarker));
}

TerrainSetupWindow::~TerrainSetupWindow()
{
    // The global listener is bound to this window and would call a destroyed object on the next
    // frame if it stayed registered.
    removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &TerrainSetupWindow::blinkMarker));
    locations.removeEventListener(ToggleManager::kChangedEvent,
                                  FunctorWrapper(this, &TerrainSetupWindow::updateResourceText));
    locations.removeAllButtons();
    if (resourceIcon)
        resourceIcon->release(1);
}

LabelToggle* TerrainSetupWindow::makeRow(int32_t type)
{
    auto* row = new LabelToggle();
    // The row carries its type as its value, which getSelectedType() reads back.
    row->value = type;
    row->clickSound = kClickSound;
    row->setPartColorAlpha(kPartBackground, kRowUnselected, 0.6f, kRowWidth, kRowHeight);
    row->setStateColor(kRowSelected, kRowUnselected);
    row->setLabel(type == kRandomLocation ? "Random" : getTerrainTypeName(type), "smallText");
    row->getSelectedLabelField()->setColor(kLabelSelected);
    row->getUnselectedLabelField()->setColor(kLabelUnselected);
    return row;
}

int32_t TerrainSetupWindow::getSelectedType() const
{
    ToggleButton* selected = locations.getSelectedButton();
    // No selection counts as random.
    return selected ? selected->value : kRandomLocation;
}

void TerrainSetupWindow::markerOffset(int32_t type, float& x, float& y)
{
    x = y = 0.0f;
    // A type outside the table, such as random, gives 0, 0 rather than reading past the arrays.
    if (type < 0 || type >= kTerrainTypeCount)
        return;
    x = kMarkerX[type];
    y = kMarkerY[type];
}

void TerrainSetupWindow::opened()
{
    Window::opened();
    // A slide-in of the location list.
    list->scrollTo(0.0f, 80.0f, 0.0f);
    list->scrollTo(0.0f, 0.0f, 0.6f);
}

void TerrainSetupWindow::updateResourceText(Event*)
{
    const int32_t type = getSelectedType();
    nameText->setText(getTerrainTypeName(type));
    if (resourceIcon) {
        resourceIcon->release(1);
        resourceIcon = nullptr;
    }
    const std::string mineral = getRareMineralForTerrainType(type);
    GameCurrency* currency = mineral.empty() ? nullptr : getCurrency(mineral);
    if (currency) {
        // The spaces after the line break leave room for the icon, which is placed near the text's
        // left edge.
        resourceText->setText("Resource type:\n     " + withoutMinerals(currency->displayName));
        resourceIcon = new Sprite(currency->iconFrame, 0.0f, 0.0f);
        resourceIcon->setPosition(resourceText->x + 2.0f, resourceText->y - 3.0f, 0.0f);
        addChild(resourceIcon);
    } else {
        resourceText->setText("Resource type:\n???");
    }
    if (type >= 0 && type < kTerrainTypeCount) {
        float dx = 0.0f, dy = 0.0f;
        markerOffset(type, dx, dy);
        // Table offsets are multiplied by the map's scale: at scale 0.5, type 0 lies 96 and 81
        // units from the map's origin.
        marker->setPosition(map->x + dx * map->scaleX, map->y + dy * map->scaleY, marker->z);
        marker->alpha = 0.6f;
    } else {
        // Hidden through alpha, because blinkMarker() keeps switching the visibility and would
        // bring the marker back.
        marker->alpha = 0.0f;
    }
}

void TerrainSetupWindow::choose(Event*)
{
    // The next new game is generated, not loaded.
    currentSaveId.clear();
    // Left-over map details would still describe a map chosen earlier, so all three are emptied
    // together.
    pendingMapKey.clear();
    pendingMapName.clear();
    pendingMapImage.clear();
    // With "Random" selected, kRandomLocation itself is stored; no type is drawn here.
    gameState.chosenTerrainType = getSelectedType();
    hide(true);
}

void TerrainSetupWindow::blinkMarker(Event*)
{
    // The frame rate is a divisor below, so zero must not get through.
    if (!isOpen() || framesPerSecond <= 0.0f)
        return;
    // Time is cut into 30 steps a second, and the marker switches when this frame lies in a later
    // step than the one before. At 60 frames a second, time 1.0 gives step 30 against 29 and
    // switches; the next frame gives 30 against 30 and does not. At 30 frames or fewer it switches
    // about once a frame.
    const double now = std::floor(30.0 * static_cast<double>(gameTime));
    const double before = std::floor(30.0 * (static_cast<double>(gameTime) - 1.0 / framesPerSecond));
    if (now > before)
        marker->setVisible(marker->getVisibleCount() > 0 ? 0 : 1);
}
