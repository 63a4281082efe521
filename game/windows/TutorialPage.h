#pragma once

#include <cstdint>
#include <string>

// One page of a tutorial: listed in the help window under its topic, or,
// when it holds only a picture, shown over the screen as an image prompt.
struct TutorialPage {
    // False shows the page's title with "???" where the window hides unseen pages.
    bool seen = false;
    // No title and no body but a picture: never listed.
    bool imageOnly = false;
    int32_t tutorialId = -1;
    // -1: listed under no topic.
    int32_t topicId = -1;
    std::string title;
    std::string body;
    // Texture name; empty for none.
    std::string image;
};
