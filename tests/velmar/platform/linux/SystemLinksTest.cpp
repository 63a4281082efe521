/*
 * Checks how links leave the game: they are built from settings, escaped, and handed to xdg-open
 * as a child process, or printed when none can be used. A fake opener on PATH records its
 * arguments in a file, and the tests compare that file or the captured standard output. The
 * children run on their own, so the file may be read only after they have been reaped.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "../../io/DataStoreTestSupport.h"
#include "velmar/platform/ios/IOSPluginNetworking.h"
#include "velmar/platform/linux/SystemLinks.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// Puts a fake xdg-open first on PATH that writes its arguments, one a line,
// after their count; and a display, so that links are not only printed.
class SystemLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved("PATH");
        saved("DISPLAY");
        saved("WAYLAND_DISPLAY");
        // Appending keeps the records of several openers in one file. The count comes first, so a
        // link split at its blanks would show a number other than 1.
        folder.write("xdg-open", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \"" +
                                     folder.path + "argv.txt\"\n");
        chmod((folder.path + "xdg-open").c_str(), 0755);
        // The folder goes in front of the old PATH, so the fake is found before an installed
        // opener.
        setenv("PATH", (folder.path + ":" + savedValues["PATH"]).c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        SystemLinks::setHeadless(false);
        clearServiceSettingOverrides();
    }
    void TearDown() override
    {
        // Waits for the children first, since they run from the folder and write into it, and it
        // is removed with the fixture.
        SystemLinks::reapChildren(true);
        SystemLinks::setHeadless(false);
        for (const auto& [name, value] : savedValues) {
            if (value == kUnset)
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        clearServiceSettingOverrides();
    }
    void saved(const char* name)
    {
        const char* value = std::getenv(name);
        // A marker keeps an unset variable apart from one set to an empty string, so TearDown can
        // restore either case exactly.
        savedValues[name] = value ? value : kUnset;
    }
    std::string opened()
    {
        // The wait makes sure that each opener has finished writing before the file is read.
        SystemLinks::reapChildren(true);
        return folder.read("argv.txt");
    }

    static constexpr char kUnset[] = "\x01unset";
    std::map<std::string, std::string> savedValues;
    TemporaryDirectory folder;
};

TEST_F(SystemLinksTest, ALinkReachesTheOpenerAsOneArgumentWithoutAShell)
{
    IOSPluginNetworking networking;
    networking.openURL("http://h/a b?x=1;touch ../pwned&y=$(id)|`z`'\"");
    // Blanks, the bar, backquotes and the double quote are percent-encoded, while characters such
    // as ; & $ and the single quote pass unchanged. With a shell in between, $(id) would have been
    // replaced by its output.
    EXPECT_EQ(opened(), "1\nhttp://h/a%20b?x=1;touch%20../pwned&y=$(id)%7C%60z%60'%22\n");
}

TEST_F(SystemLinksTest, TheLinkOpenersBuildTheirLinksFromTheSettings)
{
    setServiceSettingOverride("searchHost", "search.test");
    setServiceSettingOverride("mapsHost", "maps.test");
    setServiceSettingOverride("storeHost", "store.test");
    setServiceSettingOverride("makerArtistId", "42");
    setServiceSettingOverride("socialPageUrl", "http://social.test/us");
    IOSPluginNetworking networking;
    networking.openStoreSearch("forts & walls");
    // The text is escaped as one query value: & becomes %26 and = becomes %3d, so "q=x" cannot add
    // a parameter of its own. In the store page name the slash becomes %2f in the same way.
    networking.openMap("1 Main St&q=x");
    networking.openMail("ann@example.invalid");
    networking.openSms("555 01");
    networking.openPhone("555 01");
    networking.openAppStorePage("Cinder vale/x");
    networking.openReviewPage(77);
    networking.openSocialPage();
    SystemLinks::reapChildren(true);
    const std::string expected =
        "1\nhttp://search.test/WebObjects/MZSearch.woa/wa/"
        "search?WOURLEncoding=ISO8859_1&lang=1&output=lm&country=US&term=forts%20%26%20walls&media=software\n"
        "1\nhttp://maps.test/maps?q=1%20Main%20St%26q%3dx\n"
        "1\nmailto:ann@example.invalid\n"
        "1\nsms:555%2001\n"
        "1\ntel://555 01\n"
        "1\nitms-apps://store.test/apps/Cinder%20vale%2fx\n"
        "1\nitms-apps://store.test/en/app/id77\n"
        "1\nhttp://social.test/us\n";
    const std::string got = opened();
    // Openers may finish in any order: compare the set of lines they wrote.
    auto lines = [](const std::string& text) {
        // A multiset, because the line "1" occurs eight times and a plain set would hide a missing
        // or extra opener. Each line must end in a newline, as the script writes them, for the
        // search to step forward.
        std::multiset<std::string> set;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            set.insert(text.substr(start, end - start));
            start = end + 1;
        }
        return set;
    };
    EXPECT_EQ(lines(got), lines(expected));
}

TEST_F(SystemLinksTest, HeadlessOrWithoutADisplayTheLinkIsPrinted)
{
    IOSPluginNetworking networking;
    SystemLinks::setHeadless(true);
    testing::internal::CaptureStdout();
    networking.openURL("http://h/x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "link: http://h/x\n");

    SystemLinks::setHeadless(false);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStdout();
    networking.openURL("http://h/y");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "link: http://h/y\n");

    // The display is back, so the missing opener is the one reason left for printing.
    setenv("DISPLAY", ":99", 1);
    setenv("PATH", "/nonexistent", 1);
    testing::internal::CaptureStdout();
    networking.openURL("http://h/z");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "link: http://h/z\n") << "no opener installed";
    // No record was written, so none of the three links started the fake opener.
    EXPECT_EQ(opened(), "");
}

// A leading dash would make the opener take the link as a switch, so it is reported and no child
// is started.
TEST_F(SystemLinksTest, ALinkThatWouldReadAsAnOptionIsRefused)
{
    IOSPluginNetworking networking;
    testing::internal::CaptureStdout();
    networking.openURL("--help");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "link refused: --help\n");
    EXPECT_EQ(opened(), "");
}

}  // namespace
