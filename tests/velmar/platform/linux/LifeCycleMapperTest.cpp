/*
 * Drives a LifeCycleMapper with window events and checks which application callbacks come out, in
 * what order, and which state is left. RecordingDelegate turns callbacks into strings, the cases
 * table pairs input sequences with the strings expected, and apply turns an Input into a mapper
 * call. Table rows run on a fresh mapper that has been launched first; a second test covers events
 * that come before launch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/platform/linux/LifeCycleMapper.h"
#include "velmar/platform/linux/PlatformAppDelegate.h"
#include "velmar/platform/linux/PlatformApplication.h"

namespace {

// Appends one word per callback, so a single vector comparison checks order, omissions and repeats
// together.
class RecordingDelegate : public PlatformAppDelegate {
public:
    std::vector<std::string> calls;
    void applicationDidFinishLaunching(PlatformApplication&) override { calls.push_back("launch"); }
    void applicationWillResignActive() override { calls.push_back("resign"); }
    void applicationDidEnterBackground() override { calls.push_back("background"); }
    void applicationWillEnterForeground() override { calls.push_back("foreground"); }
    void applicationDidBecomeActive() override { calls.push_back("active"); }
    void applicationWillTerminate() override { calls.push_back("terminate"); }
};

enum class Input { focusLost, focusGained, minimised, restored, quit };

struct Case {
    const char* name;
    std::vector<Input> inputs;  // after launch
    std::vector<std::string> calls;  // after "launch", "active"
    LifeCycleMapper::State end;
};

// The switch has no default, so a new Input needs its own case here; without one it would do
// nothing and its row would test less than it says.
void apply(LifeCycleMapper& mapper, Input input)
{
    switch (input) {
    case Input::focusLost: mapper.focusLost(); break;
    case Input::focusGained: mapper.focusGained(); break;
    case Input::minimised: mapper.minimised(); break;
    case Input::restored: mapper.restored(); break;
    case Input::quit: mapper.quit(); break;
    }
}

using S = LifeCycleMapper::State;
using I = Input;

// Rows list just the calls that a step adds. From active, minimised alone yields "resign" and
// "background"; after focusLost has already yielded "resign", the same minimised adds only
// "background".
const Case cases[] = {
    {"focus out and back", {I::focusLost, I::focusGained}, {"resign", "active"}, S::active},
    {"repeated focus loss", {I::focusLost, I::focusLost, I::focusGained, I::focusGained}, {"resign", "active"}, S::active},
    {"minimise from active resigns first", {I::minimised}, {"resign", "background"}, S::background},
    {"minimise after focus loss", {I::focusLost, I::minimised}, {"resign", "background"}, S::background},
    {"restore then focus", {I::minimised, I::restored, I::focusGained},
     {"resign", "background", "foreground", "active"}, S::active},
    {"restore without focus stays inactive", {I::minimised, I::restored}, {"resign", "background", "foreground"},
     S::inactive},
    {"focus in the background enters the foreground first", {I::minimised, I::focusGained},
     {"resign", "background", "foreground", "active"}, S::active},
    {"restore of an active window (unmaximise)", {I::restored}, {}, S::active},
    {"quit while active walks down", {I::quit}, {"resign", "background", "terminate"}, S::terminated},
    {"quit from the background", {I::minimised, I::quit}, {"resign", "background", "terminate"}, S::terminated},
    {"nothing after terminate", {I::quit, I::focusLost, I::restored, I::focusGained, I::quit},
     {"resign", "background", "terminate"}, S::terminated},
};

}  // namespace

TEST(LifeCycleMapper, EventSequences)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        LifeCycleMapper mapper(delegate);
        PlatformApplication application;
        mapper.launch(application);
        ASSERT_EQ(delegate.calls, (std::vector<std::string>{"launch", "active"}));
        // Drops "launch" and "active" so the table rows need not repeat them.
        delegate.calls.clear();
        for (Input input : c.inputs)
            apply(mapper, input);
        EXPECT_EQ(delegate.calls, c.calls);
        EXPECT_EQ(mapper.state(), c.end);
        EXPECT_EQ(mapper.isActive(), c.end == S::active);
    }
}

TEST(LifeCycleMapper, NothingBeforeLaunchAndLaunchOnce)
{
    RecordingDelegate delegate;
    LifeCycleMapper mapper(delegate);
    mapper.focusLost();
    mapper.minimised();
    // A quit before launch must not leave the mapper terminated: the launch below still has to
    // succeed.
    mapper.quit();
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_FALSE(mapper.isActive());
    PlatformApplication application;
    mapper.launch(application);
    mapper.launch(application);
    // The second launch adds nothing, so the pair appears once.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"launch", "active"}));
}
