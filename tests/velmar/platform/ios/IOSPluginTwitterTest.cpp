/*
 * Checks posting a text with an optional image and link, through the default service, which opens
 * a web address, and through the iOS plugin, which shows a PostingSheet when a window is available
 * and posting is switched on. LinkRecorder replaces networking, so the opened addresses can be
 * compared. The fixture swaps process-wide state in SetUp and puts it back in TearDown.
 * Dispatching global event 8 by hand stands for the main thread's next tick, which is when the
 * plugin's sheet posts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginTwitter.h"
#include "velmar/platform/linux/PostingSheet.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ITwitter.h"
#include "velmar/services/ServiceSettings.h"

namespace {

class LinkRecorder : public INetworking {
public:
    void openURL(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

class SocialPostingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setNetworking(&links);
        savedRoot = resourceRoot;
        resources.write("share.png", "png");
        setResourceRoot(resources.path);
        PostingSheet::setWindowAvailable(false);
    }
    void TearDown() override
    {
        // links is a member of the fixture, so the global pointer to it must go before the fixture
        // is destroyed.
        setNetworking(nullptr);
        setTwitter(nullptr);
        setResourceRoot(savedRoot);
        PostingSheet::setWindowAvailable(false);
        clearServiceSettingOverride("socialPosting");
    }

    LinkRecorder links;
    TemporaryDirectory resources;
    std::string savedRoot;
};

TEST_F(SocialPostingTest, TheDefaultOpensTheWebIntentWithTheWholeTextAsOneValue)
{
    ITwitter* twitter = getDefaultTwitter();
    EXPECT_EQ(currentTwitter, twitter);
    EXPECT_FALSE(twitter->canTweet());
    EXPECT_TRUE(twitter->tweet("I reached wave 30", "share.png", ""));
    // Text and link are joined with a colon and a space before escaping, so the & and # of the
    // text and the ? and = of the link stay inside the one text value.
    EXPECT_TRUE(twitter->tweet("Wave 31 & more #1", "", "http://example.invalid/f?id=4"));
    EXPECT_EQ(links.opened,
              (std::vector<std::string>{
                  "https://social.example.invalid/intent/tweet?text=I%20reached%20wave%2030",
                  "https://social.example.invalid/intent/tweet?text=Wave%2031%20%26%20more%20%231%3a%20"
                  "http%3a%2f%2fexample.invalid%2ff%3fid%3d4",
              }));
}

TEST_F(SocialPostingTest, WithoutAWindowThePluginFallsBackToTheWebIntentAtOnce)
{
    IOSPluginTwitter plugin;
    EXPECT_FALSE(plugin.canTweet());
    plugin.tweet("Wave 31", "", "");
    ASSERT_EQ(links.opened.size(), 1u);
    // If the fallback had also queued a sheet, the tick would change this line.
    const std::string before = PostingSheet::lastPostLine();
    dispatchGlobalEvent(8);
    EXPECT_EQ(PostingSheet::lastPostLine(), before) << "nothing is left pending";

    // A window, but posting switched off by the setting.
    PostingSheet::setWindowAvailable(true);
    // With the window there, a false answer can come only from the setting.
    setServiceSettingOverride("socialPosting", "0");
    EXPECT_FALSE(plugin.canTweet());
}

TEST_F(SocialPostingTest, TheSheetPostsOnTheNextMainTickAlsoForAnImageOnly)
{
    PostingSheet::setWindowAvailable(true);
    IOSPluginTwitter plugin;
    EXPECT_TRUE(plugin.canTweet());
    struct Case {
        const char* text;
        const char* image;
        const char* link;
        const char* post;
    };
    // missing.png is not in the temporary resource folder, so the third case posts its text
    // without an image.
    for (const Case& c : {Case{"Wave 31", "", "http://example.invalid/f", "post: Wave 31 [link http://example.invalid/f]"},
                          Case{"", "share.png", "", "post:  [image share.png]"},
                          Case{"No picture", "missing.png", "", "post: No picture"}}) {
        SCOPED_TRACE(c.post);
        plugin.tweet(c.text, c.image, c.link);
        // This needs neighbouring cases to have different expected lines; two equal ones in a row
        // would fail here.
        EXPECT_NE(PostingSheet::lastPostLine(), c.post) << "shown on the main thread, not at once";
        dispatchGlobalEvent(8);
        EXPECT_EQ(PostingSheet::lastPostLine(), c.post);
    }
    EXPECT_TRUE(links.opened.empty());
}

TEST_F(SocialPostingTest, ThePluginComesAtStartUpAndGoesAtTheFirstShutDownStep)
{
    registerTwitterPlugin();
    dispatchGlobalEvent(6);
    EXPECT_NE(dynamic_cast<IOSPluginTwitter*>(currentTwitter), nullptr);
    dispatchGlobalEvent(2);
    EXPECT_EQ(currentTwitter, getDefaultTwitter());
}

}  // namespace
