#pragma once

#include <functional>
#include <string>

// The system's posting sheet, standing in on this platform: it can post when
// a window exists and the setting "socialPosting" is not "0"; a post is logged
// ("post: ...") and reported finished at once. Main thread only.
class PostingSheet {
public:
    static bool canPost();
    // Whether a window to present on exists (the platform application sets it).
    static void setWindowAvailable(bool available);

    PostingSheet();
    void setInitialText(const std::string& text) { initialText = text; }
    // False when no image of that name can be found; the post goes without it.
    bool addImage(const std::string& imageName);
    void addURL(const std::string& url) { link = url; }
    void setCompletionHandler(std::function<void()> handler) { completion = std::move(handler); }
    // Posts (the log line) and calls the completion handler.
    void present();

    // The last line logged, for tests.
    static std::string lastPostLine();

private:
    std::string initialText;
    std::string imageName;
    std::string link;
    std::function<void()> completion;
};
