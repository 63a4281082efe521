/*
 * Shows help topics in a list on the left and the pages of the chosen topic in a scrolling pane on
 * the right. addTopic and addPage fill the maps; a choice then sets currentTopic and
 * requestedTutorial, and showTopic rebuilds the pane from those two. A changed selection arrives
 * through the toggle group's event, and showTopic is called directly where no such event comes.
 * requestedTutorial has to be set before the selection changes, and showTopic clears it once used.
 * Opening the window also rebuilds the pane.
 */
#include "game/windows/TutorialListWindow.h"

#include <utility>
#include <vector>

#include "game/windows/GameWindowLook.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr int32_t kBackgroundColour = 0x444444;
constexpr int32_t kCloseColour = 0xAA0000;
constexpr int32_t kPaneColour = 0x222222;
constexpr int32_t kRowColour = 0x222222;
constexpr float kCloseSize = 40.0f;
constexpr float kMargin = 5.0f;
constexpr float kRowHeight = 40.0f;
constexpr float kRowInset = 40.0f;
constexpr float kTopicScroll = 0.5f;
constexpr float kAnchorScroll = 0.25f;
constexpr float kAnchorLead = 100.0f;
constexpr int32_t kDefaultTitleSize = 12;
constexpr int32_t kDefaultBodySize = 6;

// One page as the view shows it.
struct PageText {
    std::string title;
    std::string image;
    std::string body;
    bool anchor = false;
};

Fill* makeSpacer(float width, float height)
{
    auto* spacer = new Fill(0x000000, width, height, 0.0f);
    spacer->setTouchEnabled(false);
    return spacer;
}

// Wrapping and width are set before the text, so the height read last is that of the wrapped
// lines.
TextField* makeText(const std::string& text, const std::string& style, int32_t defaultSize, float width)
{
    auto* field = style.empty() ? new TextField(std::string(), defaultSize) : new TextField(style);
    field->wordWrap = true;
    field->width = width;
    field->setText(text);
    field->height = field->getTextHeight();
    return field;
}

// Distance of a child's bottom edge from the top of the stack that holds it.
float bottomFromTop(const Layout* content, const DisplayObject* child)
{
    // y is measured upwards from the bottom of the content: with a height of 1000 and a child at y
    // 700 the result is 300.
    return content->height - child->y;
}

// Scrolls the list just enough for the row to show whole.
void revealRow(List* list, DisplayObject* row, float duration)
{
    if (row == nullptr)
        return;
    // Row edges become distances from the top, like the scroll position. With rows 500 high, a row
    // at y 60 and 40 high spans 400 to 440; a list 300 high scrolled to 100 ends at 400, so it
    // moves to 440 - 300 = 140. A row already whole keeps the current position.
    const Layout* rows = list->getContentLayout();
    const float top = rows->height - row->y - row->height;
    const float bottom = top + row->height;
    float toY = list->getScrollY();
    if (top < toY)
        toY = top;
    else if (bottom > toY + list->height)
        toY = bottom - list->height;
    list->scrollToY(toY, duration);
}

}  // namespace

TutorialListWindow::TutorialListWindow() : topicToggles(1, true)
{
    className = "TutorialListWindow";
    modalType = kConfirmType;
    marginX = kMargin;
    marginY = kMargin;
    const float w = screenMetrics.screenWidth * 0.8f;
    const float h = screenMetrics.screenHeight * 0.8f;
    background->setColor(kBackgroundColour, 1.0f);
    background->width = w;
    background->height = h;
    setSize(w, h);
    closeButton->setPartColor(kPartBackground, kCloseColour, kCloseSize, kCloseSize);
    title->setText("Help Window");

    topicList = new List(0, 10.0f, 10.0f);
    topicList->margin = kMargin;
    addChild(topicList);

    pagePane = new ScrollPane(10.0f, 10.0f);
    pagePane->lockX = true;
    pagePane->dragScrollsX = false;
    pageContent = new Layout(0, 5.0f, 5.0f);
    // One page part a row, the first on top.
    pageContent->flipCode = 9;
    pagePane->setContent(pageContent);
    addChild(pagePane);

    topicToggles.addEventListener(ToggleManager::kChangedEvent,
                                  FunctorWrapper(this, &TutorialListWindow::onSelectionChanged));
    getFocusManager().addEventListener(FocusManager::kFocusMovedEvent,
                                       FunctorWrapper(this, &TutorialListWindow::onFocusMoved));
    // During construction a virtual call reaches this class's layoutParts, not an override, so a
    // derived window has to lay out again itself. It must run before addTopic, because
    // createTopicRow takes the row width from the list: 393 gives 393 - 10 - 40 = 343.
    layoutParts();
}

TutorialListWindow::~TutorialListWindow()
{
    // Listeners go first, so that emptying the group cannot call onSelectionChanged, which might
    // show a window that is being destroyed.
    topicToggles.removeEventListener(ToggleManager::kChangedEvent,
                                     FunctorWrapper(this, &TutorialListWindow::onSelectionChanged));
    getFocusManager().removeEventListener(FocusManager::kFocusMovedEvent,
                                          FunctorWrapper(this, &TutorialListWindow::onFocusMoved));
    topicToggles.removeAllButtons();
}

void TutorialListWindow::registerFocus()
{
    FocusManager& grid = getFocusManager();
    grid.clear();
    int32_t row = 0;
    // Items that are not buttons get no place, and the row number moves on only for those that do,
    // so the grid column has no gaps.
    for (DisplayObject* item : topicList->getItems())
        if (dynamic_cast<Button*>(item) != nullptr)
            addShownFocus(this, item, 0, row++);
    addShownFocus(this, closeButton, 1, 0);
    if (ToggleButton* selected = currentTopic != -1 ? topicToggles.getSelectedButton() : nullptr)
        grid.setFocus(selected);
}

void TutorialListWindow::onFocusMoved(Event*)
{
    DisplayObject* focused = getFocusManager().getFocused();
    if (focused != nullptr && topicList->indexOfItem(focused) >= 0)
        revealRow(topicList, focused, kTopicScroll);
}

void TutorialListWindow::layoutParts()
{
    updateLayout();
    title->setPosition((width - title->getTextWidth()) * 0.5f,
                       closeButton->y + (kCloseSize - title->getTextHeight()) * 0.5f, title->z);
    // Leaves a gap of 4 between the panes: at a width of 800 each is 393 wide, the list spans 5 to
    // 398 and the pane starts at 402.
    const float partWidth = width * 0.5f - 7.0f;
    const float partHeight = closeButton->y - kMargin;
    topicList->setSize(partWidth, partHeight);
    topicList->setPartColor(kPartBackground, 0x000000, partWidth, partHeight);
    topicList->setPosition(kMargin, kMargin, 0.0f);
    pagePane->setSize(partWidth, partHeight);
    pagePane->setPartColor(kPartBackground, kPaneColour, partWidth, partHeight);
    pagePane->setPosition(width - kMargin - partWidth, kMargin, 0.0f);
}

ToggleButton* TutorialListWindow::createTopicRow(const std::string& text)
{
    auto* row = new LabelToggle();
    const float rowWidth = topicList->width - 2.0f * topicList->margin - kRowInset;
    row->setPartColor(kPartBackground, kRowColour, rowWidth, kRowHeight);
    row->setStateAlpha(1.0f, 0.5f);
    row->setLabel(text, topicRowStyle);
    return row;
}

void TutorialListWindow::addTopic(int32_t topicId, const std::string& text)
{
    const bool first = topics.empty();
    topics[topicId] = text;
    if (first)
        currentTopic = topicId;
    ToggleButton* row = createTopicRow(text);
    row->value = topicId;
    topicList->addItem(row, true);
    topicToggles.addButton(row);
}

TutorialPage* TutorialListWindow::addPage(int32_t tutorialId, int32_t topicId, const std::string& pageTitle,
                                          const std::string& body, const std::string& image)
{
    TutorialPage page;
    page.tutorialId = tutorialId;
    page.topicId = topicId;
    page.title = pageTitle;
    page.body = body;
    page.image = image;
    page.imageOnly = pageTitle.empty() && body.empty() && !image.empty();
    std::deque<TutorialPage>& list = pages[tutorialId];
    list.push_back(std::move(page));
    // Reads the stored page, since the local one has been moved from. An image-only page has no
    // title to name a topic with, so it creates none.
    if (topicId != -1 && topics.find(topicId) == topics.end() && !list.back().imageOnly)
        addTopic(topicId, pageTitle);
    return &list.back();
}

// The first page speaks for the tutorial when several share its id. A result of -1 can mean either
// an unknown tutorial or one outside the topics.
int32_t TutorialListWindow::getTutorialTopic(int32_t tutorialId) const
{
    auto it = pages.find(tutorialId);
    if (it == pages.end() || it->second.empty())
        return -1;
    return it->second.front().topicId;
}

TutorialPage* TutorialListWindow::getTutorialPage(int32_t tutorialId)
{
    auto it = pages.find(tutorialId);
    if (it == pages.end() || it->second.empty())
        return nullptr;
    return &it->second.front();
}

void TutorialListWindow::onTopicClicked(int32_t topicId)
{
    requestedTutorial = -1;
    // A false result means the selection did not change, so no event follows; the topic is then
    // set by hand unless it is already current.
    if (!topicToggles.selectByValue(topicId, true) && currentTopic != topicId) {
        currentTopic = topicId;
        if (isOpen())
            showTopic();
    }
    if (!isOpen())
        show(true, -1);
}

void TutorialListWindow::presentTutorial(int32_t tutorialId)
{
    // Set before the selection changes, because the change event can run showTopic inside
    // selectByValue. For tutorial 19 that selects topic 1 and scrolls to Attack Phase.
    requestedTutorial = tutorialId;
    const int32_t topic = getTutorialTopic(tutorialId);
    // An unknown id ends up here as well and gives a view without pages.
    if (topic == -1) {
        currentTopic = -1;
        topicToggles.deselectAll();
        if (isOpen())
            showTopic();
    } else if (!topicToggles.selectByValue(topic, true)) {
        // Already selected: no change event rebuilds the view.
        currentTopic = topic;
        if (isOpen())
            showTopic();
    }
    if (!isOpen())
        show(true, -1);
}

void TutorialListWindow::onSelectionChanged(Event*)
{
    ToggleButton* selected = topicToggles.getSelectedButton();
    currentTopic = selected != nullptr ? selected->value : -1;
    if (isOpen())
        showTopic();
    else
        show(true, -1);
}

void TutorialListWindow::opened()
{
    Window::opened();
    registerFocus();
    // Jumps without animation, so the reveal inside showTopic finds the row already in view.
    if (ToggleButton* selected = currentTopic != -1 ? topicToggles.getSelectedButton() : nullptr)
        revealRow(topicList, selected, 0.0f);
    else
        topicList->scrollTo(0.0f, 0.0f, 0.0f);
    showTopic();
}

void TutorialListWindow::showTopic()
{
    pageContent->removeAndReleaseAllChildren();
    pageContent->width = pagePane->width;
    topicList->stopMomentum();
    pagePane->stopMomentum();
    anchorTitle = nullptr;
    anchorTop = 0.0f;

    // With nothing chosen, the topic with the lowest id is taken. onTopicClicked sets currentTopic
    // and leads back into this method, hence the return; with no topics the pane stays empty.
    if (currentTopic == -1 && requestedTutorial == -1) {
        if (!topics.empty())
            onTopicClicked(topics.begin()->first);
        return;
    }

    std::vector<PageText> shown;
    bool anchorMet = false;
    // Copies the page into display form and leaves the stored page alone. An unseen page keeps its
    // title while its picture is withheld and its body replaced. The first match alone becomes the
    // anchor, as a tutorial can have several pages.
    auto collect = [&](const TutorialPage& page, bool mayAnchor) {
        if (page.imageOnly)
            return;
        PageText text;
        text.title = page.title;
        if (hideUnseen && !page.seen) {
            text.body = kUnseenBody;
        } else {
            text.image = page.image;
            text.body = page.body;
        }
        if (mayAnchor && !anchorMet && page.tutorialId == requestedTutorial) {
            text.anchor = true;
            anchorMet = true;
        }
        shown.push_back(std::move(text));
    };
    if (currentTopic != -1) {
        revealRow(topicList, topicToggles.getSelectedButton(), kTopicScroll);
        for (const auto& [id, list] : pages)
            for (const TutorialPage& page : list)
                if (page.topicId == currentTopic)
                    collect(page, true);
    } else {
        topicList->scrollTo(0.0f, 0.0f, kTopicScroll);
        auto it = pages.find(requestedTutorial);
        if (it != pages.end())
            for (const TutorialPage& page : it->second)
                collect(page, false);
    }

    const float textWidth = pageContent->width - 2.0f * pageContent->margin;
    DisplayObject* bodyBeforeAnchor = nullptr;
    DisplayObject* lastBody = nullptr;
    for (size_t i = 0; i < shown.size(); ++i) {
        const PageText& page = shown[i];
        if (!page.title.empty()) {
            const float space = i == 0 ? firstPageSpacing : pageSpacing;
            if (space > 0.0f)
                pageContent->addChild(makeSpacer(textWidth, space));
            TextField* field = makeText(page.title, pageTitleStyle, kDefaultTitleSize, textWidth);
            pageContent->addChild(field);
            // lastBody is still the previous page's body here. It is null for the first page or
            // after a page without text, and the pane then stays at the top.
            if (page.anchor) {
                anchorTitle = field;
                bodyBeforeAnchor = lastBody;
            }
        }
        if (!page.image.empty()) {
            pageContent->addChild(makeSpacer(textWidth, pictureSpacing));
            pageContent->addChild(new Sprite(page.image, 0.0f, 0.0f));
            pageContent->addChild(makeSpacer(textWidth, pictureSpacing));
        }
        if (!page.body.empty()) {
            lastBody = makeText(page.body, pageBodyStyle, kDefaultBodySize, textWidth);
            pageContent->addChild(lastBody);
        } else {
            lastBody = nullptr;
        }
    }
    pageContent->addChild(makeSpacer(textWidth, pageSpacing));

    // Child positions and the content height are valid only after this, and the scroll target
    // below is computed from them.
    pageContent->arrange();
    pagePane->updateLayout();
    if (anchorTitle != nullptr && bodyBeforeAnchor != nullptr) {
        // With content 1000 high, the previous body at y 700 and the default spacing, this is 300
        // + 15 = 315; the pane jumps to 215 and then glides to 315.
        anchorTop = bottomFromTop(pageContent, bodyBeforeAnchor) + pageSpacing;
        pagePane->scrollToY(anchorTop - kAnchorLead, 0.0f);
        pagePane->scrollToY(anchorTop, kAnchorScroll);
    } else {
        pagePane->scrollToY(0.0f, 0.0f);
    }
    // Used up, so a later rebuild does not jump again. After a page outside the topics
    // currentTopic is still -1, and the next build without a request falls back to the lowest
    // topic id.
    requestedTutorial = -1;
}
