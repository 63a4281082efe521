/*
 * Provides the framed panel, the two columns and the button factories that menu sub-screens build
 * on. The constructor creates the nodes and then lets layout size them; layout runs again whenever
 * the screen is resized. Buttons report to virtual handlers that are empty here, so a sub-screen
 * acts by overriding them. The gamepad focus grid is filled from the columns' current children
 * each time it is activated.
 */
#include "game/app/MenuSubLayer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/UIComponent.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kScreenResized = 21;
constexpr int32_t kDesktop = 2;
constexpr int32_t kColumnAlign = 9;

Layout* makeColumn()
{
    auto* column = new Layout(1, 2.0f, 0.0f);
    column->crossAlign = kColumnAlign;
    // One column, however many items.
    column->itemsPerColumn = 1000;
    return column;
}

}  // namespace

MenuSubLayer::MenuSubLayer()
{
    className = "MenuSubLayer";
    // A first size for creating the fill and the frame; the layout call at the end of the
    // constructor replaces it with the clamped one.
    resizeMenuNode(this, screenMetrics.screenWidth - 40.0f, screenMetrics.screenHeight - 70.0f);
    panelFill = new Fill(0x000000, width, height, 0.1f);
    addChild(panelFill);
    // The frame's translucent middle lies under the columns.
    frameSprite = new Sprite("ui_menu_layer_bg", 0.0f, 0.0f);
    frameSprite->setTouchEnabled(false);
    // Taken from the texture's own width, so it must come before the resize. A texture 64 wide
    // gets borders of 30, leaving 4 in the middle to stretch.
    frameSprite->setSliceGridUniform(frameSprite->width * 0.5f - 2.0f);
    resizeMenuNode(frameSprite, width + 4.0f, height + 12.0f);
    frameSprite->setPosition(-2.0f, -2.0f, 0.0f);
    addChild(frameSprite);
    leftColumn = makeColumn();
    addChild(leftColumn);
    rightColumn = makeColumn();
    addChild(rightColumn);
    MenuSubLayer::layout();
    // The pointer names a virtual method, so a resize reaches the override of a sub-screen such as
    // MapVoteScreen. The call above runs only this class's version.
    addGlobalEventListener(kScreenResized, FunctorWrapper(this, &MenuSubLayer::layout));
}

MenuSubLayer::~MenuSubLayer()
{
    // Runs after the sub-screen's own destructor. The grid refers to buttons of this panel, and
    // the resize event would otherwise still call the destroyed object.
    focusGrid.deactivate();
    removeGlobalEventListener(kScreenResized, FunctorWrapper(this, &MenuSubLayer::layout));
}

void MenuSubLayer::onEnter() {}

void MenuSubLayer::onLeave() {}

LabelButton* MenuSubLayer::addCenteredButton(const std::string& label, int32_t id)
{
    LabelButton* button = createMenuButton(label, id);
    addToColumn(button);
    return button;
}

void MenuSubLayer::addToColumn(DisplayObject* component)
{
    leftColumn->addChild(component);
    // Arranging comes before centring, which reads the column's new width and height.
    leftColumn->arrange();
    centreLeftColumn();
}

LabelButton* MenuSubLayer::createMenuButton(const std::string& label, int32_t id)
{
    auto* button = new LabelButton();
    // A click handler gets this id back with buttonId(clickedButton(event)).
    button->value = id;
    button->clickSound = "button_beep.wav";
    button->setPartTexture(kPartBackground, "menu_button");
    button->labelOffsetX = 2.0f;
    button->labelOffsetY = -3.0f;
    button->setPartText(kPartLabel, label, "bigButtonText");
    button->addEventListener(kButtonPress, FunctorWrapper(this, &MenuSubLayer::reservedHookA));
    button->addEventListener(kButtonRelease, FunctorWrapper(this, &MenuSubLayer::reservedHookB));
    button->addEventListener(kButtonClick, FunctorWrapper(this, &MenuSubLayer::onMenuButtonClicked));
    return button;
}

ListLabelButton* MenuSubLayer::createSmallButton(const std::string& label, int32_t id)
{
    auto* button = new ListLabelButton();
    button->value = id;
    button->pressEasing = 4;
    button->clickSound = "button_click.wav";
    button->setPartColorAlpha(kPartBackground, 0x000000, 0.5f, 200.0f, 35.0f);
    button->setPartText(kPartLabel, label, "smallText");
    // Unlike the big buttons, these report only the click, not press and release.
    button->addEventListener(kButtonClick, FunctorWrapper(this, &MenuSubLayer::onMenuButtonClicked));
    return button;
}

void MenuSubLayer::reservedHookA(Event*) {}

void MenuSubLayer::reservedHookB(Event*) {}

void MenuSubLayer::onMenuButtonClicked(Event*) {}

void MenuSubLayer::layout(Event*)
{
    // Follows the screen up to a limit: a screen 700 wide gives a panel of 680, one 1000 wide
    // gives 800 rather than 980. The centring below reads these values, so they are set first.
    panelWidth = std::min(screenMetrics.screenWidth - 20.0f, 800.0f);
    panelHeight = std::min(screenMetrics.screenHeight - 40.0f, 600.0f);
    resizeMenuNode(this, panelWidth, panelHeight);
    resizeMenuNode(panelFill, panelWidth, panelHeight);
    resizeMenuNode(frameSprite, panelWidth + 4.0f, panelHeight + 12.0f);
    frameSprite->setPosition((panelWidth - frameSprite->width) * 0.5f, -2.0f, 0.0f);
    // Starts 8 units right of the middle, at 408 in a panel of 800. The left column is centred in
    // the whole panel, not in its left half.
    rightColumn->setPosition(panelWidth * 0.5f + 8.0f, rightColumn->y, rightColumn->z);
    centreLeftColumn();
    if (deviceClass == kDesktop && screenScale > 0.0f) {
        // Only ever shrinks: a screenScale of 4 gives 0.8, while 3.2 or less gives 1. The test
        // above also keeps zero out of the division.
        const float scale = std::min(3.2f / screenScale, 1.0f);
        setScale(scale, scale, 1.0f);
    }
}

void MenuSubLayer::registerFocus()
{
    int32_t cellX = 0;
    for (Layout* column : {leftColumn, rightColumn}) {
        int32_t cellY = 0;
        // The row number advances only for buttons, so labels between them leave no gaps in the
        // grid. The column number advances even when a column has no buttons, which keeps the
        // right one at 1.
        for (DisplayObject* child : column->getChildList())
            if (dynamic_cast<Button*>(child) != nullptr)
                focusGrid.addComponent(child, cellX, cellY++);
        ++cellX;
    }
}

void MenuSubLayer::activateFocus()
{
    // Cleared first, or buttons registered at an earlier activation would remain in the grid. With
    // nothing registered the grid is not activated.
    focusGrid.clear();
    registerFocus();
    if (focusGrid.getComponentCount() == 0)
        return;
    focusGrid.activate(false, false);
    focusGrid.focusDefault();
}

void MenuSubLayer::deactivateFocus()
{
    focusGrid.deactivate();
}

void MenuSubLayer::centreLeftColumn()
{
    leftColumn->setPosition((panelWidth - leftColumn->width) * 0.5f, (panelHeight - leftColumn->height) * 0.5f,
                            leftColumn->z);
}

void resizeMenuNode(DisplayObject* node, float w, float h)
{
    node->width = w;
    node->height = h;
    appendDimensionsInvalidated(node);
}

void MenuSubLayer::stackTopDown(Layout* column)
{
    // The first pass only measures, because y grows upwards and the first child's place depends on
    // the total height. Margin 2, spacing 2 and heights 25, 65 and 50 give a total of 148 and
    // lower edges at 121, 54 and 2, the last being the bottom margin.
    float total = column->margin;
    float widest = 0.0f;
    std::vector<std::pair<DisplayObject*, float>> heights;
    for (DisplayObject* child : column->getChildList()) {
        auto* field = dynamic_cast<TextField*>(child);
        // A text field counts with the height of its text, not of its box, and with the wider of
        // the two widths.
        const float h = (field != nullptr ? field->getTextHeight() : child->height) * child->scaleY;
        const float w = (field != nullptr ? std::max(field->width, field->getTextWidth()) : child->width) * child->scaleX;
        heights.emplace_back(child, h);
        total += h + column->spacing;
        widest = std::max(widest, w);
    }
    // The loop adds a spacing after each child, so the last one is taken off again; an empty
    // column has none to remove and ends up as two margins.
    total += column->margin - (heights.empty() ? 0.0f : column->spacing);
    float top = total - column->margin;
    for (auto& [child, h] : heights) {
        top -= h;
        // The registration offset is added so that the child's lower left corner, not its
        // registration point, lands on the computed place.
        child->setPosition(column->margin + child->registrationX * child->scaleX, top + child->registrationY * child->scaleY,
                           child->z);
        top -= column->spacing;
    }
    resizeMenuNode(column, widest + 2.0f * column->margin, total);
}

int32_t MenuSubLayer::buttonId(const DisplayObject* button)
{
    // The cast also gives null for a null argument, so that returns -1 too.
    const auto* asButton = dynamic_cast<const Button*>(button);
    return asButton != nullptr ? asButton->value : -1;
}

DisplayObject* MenuSubLayer::clickedButton(Event* event)
{
    if (event == nullptr)
        return nullptr;
    return event->target != nullptr ? dynamic_cast<DisplayObject*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
}
