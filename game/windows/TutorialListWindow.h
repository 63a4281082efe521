#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "game/windows/TutorialPage.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/engine/ui/Window.h"

class DisplayObject;
class Layout;
class List;
class ScrollPane;
class ToggleButton;

// The help window: topics listed on the left, every page of the selected
// topic on the right, scrolled to a requested tutorial. Pages are keyed by
// tutorial id; a page may belong to no topic (-1) and is then shown only
// when its tutorial is asked for.
class TutorialListWindow : public Window {
public:
    static constexpr const char* kUnseenBody = "???";

    TutorialListWindow();
    ~TutorialListWindow() override;

    // Rebuilds the page view from the current topic and the requested tutorial.
    virtual void showTopic();
    // The first topic added becomes the current one.
    virtual void addTopic(int32_t topicId, const std::string& title);
    // A page of a new topic (not image-only) creates that topic with the page's title.
    virtual TutorialPage* addPage(int32_t tutorialId, int32_t topicId, const std::string& title,
                                  const std::string& body, const std::string& image);
    virtual void onTopicClicked(int32_t topicId);
    // Selects the tutorial's topic (none for a page outside topics) and shows the window.
    virtual void presentTutorial(int32_t tutorialId);
    virtual void onSelectionChanged(Event* event = nullptr);
    // -1 without pages.
    virtual int32_t getTutorialTopic(int32_t tutorialId) const;
    // The tutorial's first page, or none.
    virtual TutorialPage* getTutorialPage(int32_t tutorialId);
    virtual ToggleButton* createTopicRow(const std::string& title);

    void opened() override;

    int32_t getCurrentTopic() const { return currentTopic; }
    int32_t getRequestedTutorial() const { return requestedTutorial; }
    const std::map<int32_t, std::string>& getTopics() const { return topics; }
    const std::map<int32_t, std::deque<TutorialPage>>& getPages() const { return pages; }
    ToggleManager& getTopicToggles() { return topicToggles; }
    List* getTopicList() const { return topicList; }
    ScrollPane* getPagePane() const { return pagePane; }
    Layout* getPageContent() const { return pageContent; }
    // The title field of the page the last build scrolled to; none without one.
    DisplayObject* getAnchorTitle() const { return anchorTitle; }
    // Where the last build scrolled the pane to (from the content's top); 0 at the top.
    float getAnchorTop() const { return anchorTop; }

    std::string topicRowStyle;
    std::string pageTitleStyle;
    std::string pageBodyStyle;
    float firstPageSpacing = 0.0f;
    float pageSpacing = 15.0f;
    float pictureSpacing = 5.0f;
    bool hideUnseen = false;

protected:
    // Lays the list and pane out inside the window; the game's window overrides the sizes.
    virtual void layoutParts();
    // The list's buttons down the left, the close mark on the right; the
    // selected topic takes the focus.
    virtual void registerFocus();
    // A row the keys move to scrolls into view.
    virtual void onFocusMoved(Event* event = nullptr);

    std::map<int32_t, std::string> topics;
    // Kept in a deque so that the pages handed out stay where they are.
    std::map<int32_t, std::deque<TutorialPage>> pages;
    int32_t currentTopic = -1;
    int32_t requestedTutorial = -1;
    ToggleManager topicToggles;
    List* topicList = nullptr;
    ScrollPane* pagePane = nullptr;
    Layout* pageContent = nullptr;
    DisplayObject* anchorTitle = nullptr;
    float anchorTop = 0.0f;
};
