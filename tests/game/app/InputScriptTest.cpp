/*
 * Checks timed input scripts from their text to the delivered events. The parser turns lines of
 * the form "at FRAME COMMAND" into commands sorted by frame, or into an error that names the bad
 * line. A player then takes the commands and, as advance is called with rising frame numbers,
 * sends touches, keys, pointer moves and text to a sink. Two sinks appear here: one records its
 * calls as strings, so that timing and order can be compared whole, and the program's own puts SDL
 * events into the queue, which its fixture empties before and after a test.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/InputScript.h"
#include "velmar/platform/linux/SDLKeyMap.h"

namespace {

using Kind = InputScriptCommand::Kind;

TEST(InputScriptTest, EveryCommandReadsItsArguments)
{
    // Fifteen lines make twelve commands: the comment, the empty line and the line of blanks give
    // none. The tap's line ends in a carriage return, which must not become part of its last
    // number.
    const InputScriptResult result = parseInputScript(
        "# a comment, then a blank line\n"
        "\n"
        "   \t\n"
        "at 0 tap 10 20.5\r\n"
        "at 3 drag 1 2 300.25 4 15\n"
        "at 4 key space down\n"
        "at 5 key ESC up\n"
        "at 6 mouse 7 8\n"
        "at 7 mouse 9 10 right down\n"
        "at 8 mouse 9 10 middle up\n"
        "  at 9   text  hello  # not a comment  \n"
        "at 10 screenshot shots/after tap.png\n"
        "at 11 quit\n"
        "at 12 key f12 down\n"
        "at 13 key numpad_3 up\n");
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<InputScriptCommand>& c = result.script.commands;
    ASSERT_EQ(c.size(), 12u);

    EXPECT_EQ(c[0].kind, Kind::tap);
    EXPECT_EQ(c[0].line, 4);
    EXPECT_EQ(c[0].frame, 0);
    EXPECT_FLOAT_EQ(c[0].x, 10.0f);
    EXPECT_FLOAT_EQ(c[0].y, 20.5f);

    EXPECT_EQ(c[1].kind, Kind::drag);
    EXPECT_FLOAT_EQ(c[1].x, 1.0f);
    EXPECT_FLOAT_EQ(c[1].y, 2.0f);
    EXPECT_FLOAT_EQ(c[1].toX, 300.25f);
    EXPECT_FLOAT_EQ(c[1].toY, 4.0f);
    EXPECT_EQ(c[1].frames, 15);

    EXPECT_EQ(c[2].kind, Kind::key);
    EXPECT_EQ(c[2].key, kKeySpace);
    EXPECT_TRUE(c[2].down);
    EXPECT_EQ(c[3].key, kKeyEscape);
    EXPECT_FALSE(c[3].down);

    EXPECT_EQ(c[4].kind, Kind::mouse);
    // A mouse command without a button is a plain move, marked by -1; right is 1 and middle is 2.
    EXPECT_EQ(c[4].button, -1);
    EXPECT_EQ(c[5].button, 1);
    EXPECT_TRUE(c[5].down);
    EXPECT_EQ(c[6].button, 2);
    EXPECT_FALSE(c[6].down);

    EXPECT_EQ(c[7].kind, Kind::text);
    // Blanks around the text are dropped, but those inside it stay, and a # here is typed rather
    // than starting a comment.
    EXPECT_EQ(c[7].text, "hello  # not a comment");
    EXPECT_EQ(c[8].kind, Kind::screenshot);
    EXPECT_EQ(c[8].text, "shots/after tap.png");
    EXPECT_EQ(c[9].kind, Kind::quit);
    EXPECT_EQ(result.script.quitFrame(), 11);
    // Function keys have consecutive codes, so F12 lies 11 after F1; the numpad digits are counted
    // from numpad 0 in the same way.
    EXPECT_EQ(c[10].key, kKeyF1 + 11);
    EXPECT_EQ(c[11].key, kKeyNumpad0 + 3);
}

TEST(InputScriptTest, BadLinesAreRefusedWithTheirNumberAndWhatIsWrong)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // The rows sit on both sides of the limits: 2147483648 is one more than a 32-bit frame number
    // holds, and a drag of 0 or 100001 frames falls just outside 1 to 100000. Command words are
    // case-sensitive, as "Tap" shows, while key names are not.
    const Case cases[] = {
        {"tap 1 2", "line 2: expected \"at <frame> <command>\", got \"tap 1 2\""},
        {"at 5", "line 2: expected \"at <frame> <command>\""},
        {"at -1 quit", "line 2: \"-1\" is not a frame number (0 to 2147483647)"},
        {"at 2147483648 quit", "line 2: \"2147483648\" is not a frame number"},
        {"at 1x quit", "line 2: \"1x\" is not a frame number"},
        {"at 3 jump", "line 2: unknown command \"jump\""},
        {"at 3 Tap 1 2", "line 2: unknown command \"Tap\""},
        {"at 3 tap 1", "line 2: tap takes X Y, got \"at 3 tap 1\""},
        {"at 3 tap 1 2 3", "line 2: tap takes X Y"},
        {"at 3 tap -1 2", "line 2: tap: \"-1\" is not a position in points"},
        {"at 3 tap 1e3 2", "line 2: tap: \"1e3\" is not a position in points"},
        {"at 3 tap 1.2.3 2", "line 2: tap: \"1.2.3\" is not a position in points"},
        {"at 3 tap . 2", "line 2: tap: \".\" is not a position in points"},
        {"at 3 drag 1 2 3 4", "line 2: drag takes X1 Y1 X2 Y2 FRAMES"},
        {"at 3 drag 1 2 3 4 0", "line 2: drag: \"0\" is not a number of frames (1 to 100000)"},
        {"at 3 drag 1 2 3 4 100001", "line 2: drag: \"100001\" is not a number of frames"},
        {"at 3 drag 1 2 3 x 5", "line 2: drag: \"x\" is not a position in points"},
        {"at 3 key A", "line 2: key takes NAME down|up"},
        {"at 3 key A pressed", "line 2: key takes NAME down|up"},
        {"at 3 key HYPER down", "line 2: key: no key is called \"HYPER\""},
        {"at 3 key UNDEFINED down", "line 2: key: no key is called \"UNDEFINED\""},
        {"at 3 mouse 1", "line 2: mouse takes X Y [left|right|middle down|up]"},
        {"at 3 mouse 1 2 left", "line 2: mouse takes X Y [left|right|middle down|up]"},
        {"at 3 mouse 1 2 fourth down", "line 2: mouse: \"fourth\" is not a button (left, right or middle)"},
        {"at 3 mouse 1 2 left sideways", "line 2: mouse takes X Y"},
        {"at 3 text", "line 2: text takes the text to type"},
        {"at 3 text \xC3(", "line 2: text: the text is not UTF-8"},
        {"at 3 screenshot", "line 2: screenshot takes the path of a PNG file"},
        {"at 3 screenshot shots/", "line 2: screenshot takes the path of a PNG file"},
        {"at 3 quit now", "line 2: quit takes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A good first line: the number is the bad line's, not the first's.
        const InputScriptResult result = parseInputScript(std::string("at 0 tap 1 1\n") + c.line + "\nat 9 quit\n");
        EXPECT_FALSE(result.ok);
        // rfind from position 0 matches at the start alone, so a row may leave off the end of a
        // long message.
        EXPECT_EQ(result.error.rfind(c.message, 0), 0u) << result.error;
        // One bad line discards the whole script, including the good tap before it, so a caller
        // can't run half of it.
        EXPECT_TRUE(result.script.commands.empty());
    }
}

TEST(InputScriptTest, LinesRunInFrameOrderAndOneFramesLinesInFileOrder)
{
    const InputScriptResult result = parseInputScript("at 9 quit\nat 2 key A down\nat 2 key B down\nat 1 tap 0 0\n");
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<int32_t> lines;
    for (const InputScriptCommand& command : result.script.commands)
        lines.push_back(command.line);
    EXPECT_EQ(lines, (std::vector<int32_t>{4, 2, 3, 1}));
}

TEST(InputScriptTest, PointsOffTheSurfaceAreFoundWithTheirLine)
{
    struct Case {
        const char* script;
        const char* problem;
    };
    // An empty problem means that all points fit. The far edges are outside: 639.5 passes on a
    // width of 640, but 640 does not, nor does 360 on a height of 360. A drag is checked at its
    // end as well as its start, and digits in a text or a file name are not points.
    const Case cases[] = {
        {"at 0 tap 639.5 359.5\nat 1 drag 0 0 639 359 4\nat 2 mouse 0 0\n", ""},
        {"at 0 tap 1 1\nat 0 tap 640 10\n", "line 2: the point lies off the 640x360 surface"},
        {"at 0 mouse 10 360\n", "line 1: the point lies off the 640x360 surface"},
        {"at 0 drag 10 10 10 400 3\n", "line 1: the point lies off the 640x360 surface"},
        {"at 0 text 9999 9999\nat 1 screenshot 700.png\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const InputScriptResult result = parseInputScript(c.script);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(checkInputScriptPoints(result.script, 640, 360), c.problem);
    }
}

TEST(InputScriptTest, AFileThatCannotBeReadIsNamed)
{
    const InputScriptResult missing = readInputScript("/nonexistent/dir/input.txt");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "\"/nonexistent/dir/input.txt\" cannot be read");

    const std::string path = "input_script_bad.txt";
    // The unnamed stream closes at the end of this statement, so the file is written out before it
    // is read back.
    std::ofstream(path) << "at 0 tap 1 1\nat 1 fly\n";
    const InputScriptResult bad = readInputScript(path);
    EXPECT_FALSE(bad.ok);
    // A parse error from a file carries the path in front of the line number, unlike one from a
    // string.
    EXPECT_EQ(bad.error, path + ": line 2: unknown command \"fly\"");
    std::remove(path.c_str());
}

// What the devices would have been given, one line a call.
class RecordingSink : public InputScriptSink {
public:
    std::vector<std::string> calls;
    // Set by the caller before it advances the player; add puts it in front of the call, which is
    // how the expected lists show timing.
    int64_t frame = 0;

    void touch(TouchPhase phase, int64_t finger, float x, float y, float previousX, float previousY) override
    {
        const char* name = phase == TouchPhase::began ? "began" : phase == TouchPhase::moved ? "moved" : "ended";
        add(std::string(name) + " " + std::to_string(finger) + " " + point(x, y) + " from " + point(previousX, previousY));
    }
    // Writes the engine's name for the key, so a script's "w" is recorded as "W".
    void key(KeyCode code, bool down) override { add(std::string("key ") + getKeyName(code) + (down ? " down" : " up")); }
    void mouseMove(float x, float y) override { add("pointer " + point(x, y)); }
    void mouseButton(int32_t button, bool down, float x, float y) override
    {
        add("button " + std::to_string(button) + (down ? " down " : " up ") + point(x, y));
    }
    void text(const std::string& utf8) override { add("text " + utf8); }

private:
    static std::string point(float x, float y)
    {
        char buffer[64];
        // %g leaves out trailing zeros, so 5.0 is written "5" and the expected strings stay short.
        std::snprintf(buffer, sizeof buffer, "%g,%g", x, y);
        return buffer;
    }
    void add(const std::string& call) { calls.push_back(std::to_string(frame) + ": " + call); }
};

// Runs a script one frame at a time from 0 and returns what the sink was given. The frame count
// must reach past the last release, since an unfinished player fails the test.
std::vector<std::string> play(const std::string& text, int64_t frames)
{
    const InputScriptResult result = parseInputScript(text);
    EXPECT_TRUE(result.ok) << result.error;
    InputScriptPlayer player(result.script);
    RecordingSink sink;
    for (sink.frame = 0; sink.frame < frames; ++sink.frame)
        player.advance(sink.frame, sink);
    EXPECT_TRUE(player.finished());
    return sink.calls;
}

TEST(InputScriptPlayerTest, ATapLiftsAtTheNextFrameAndADragMovesEvenlyOnItsOwnFinger)
{
    const std::vector<std::string> calls = play(
        "at 2 tap 5 6\n"
        "at 4 drag 0 0 40 20 4\n"
        "at 5 tap 100 100\n",
        12);
    // The drag covers 40 by 20 in 4 frames, so it moves 10,5 a frame: pressed at frame 4, moved at
    // 5 to 8 and lifted at 8 right after its last move. Fingers are numbered in order of pressing,
    // which lets the tap at frame 5 overlap the drag as finger 3. In a shared frame the running
    // drag moves before the new press.
    const std::vector<std::string> expected = {
        "2: began 1 5,6 from 5,6",    "3: ended 1 5,6 from 5,6",     "4: began 2 0,0 from 0,0",
        "5: moved 2 10,5 from 0,0",   "5: began 3 100,100 from 100,100", "6: moved 2 20,10 from 10,5",
        "6: ended 3 100,100 from 100,100", "7: moved 2 30,15 from 20,10", "8: moved 2 40,20 from 30,15",
        "8: ended 2 40,20 from 40,20",
    };
    EXPECT_EQ(calls, expected);
}

TEST(InputScriptPlayerTest, KeysPointerAndTextComeAtTheirFramesAndScreenshotsAndQuitAreNotInput)
{
    const std::vector<std::string> calls = play(
        "at 1 key W down\n"
        "at 1 mouse 3 4\n"
        "at 2 screenshot a.png\n"
        "at 2 mouse 5 6 left down\n"
        "at 3 mouse 5 6 left up\n"
        "at 3 text héllo wörld\n"
        "at 4 key w up\n"
        "at 5 quit\n",
        8);
    // A mouse command with a button first moves the pointer there, then presses or releases.
    // Nothing is recorded for the screenshot at frame 2 or the quit at frame 5.
    const std::vector<std::string> expected = {
        "1: key W down", "1: pointer 3,4", "2: pointer 5,6", "2: button 0 down 5,6",
        "3: pointer 5,6", "3: button 0 up 5,6", "3: text héllo wörld", "4: key W up",
    };
    EXPECT_EQ(calls, expected);
}

TEST(InputScriptPlayerTest, AFrameSkippedByTheClockStillDeliversEverythingDueInOrder)
{
    const InputScriptResult result = parseInputScript("at 1 tap 1 1\nat 2 key A down\nat 3 drag 0 0 9 9 3\n");
    ASSERT_TRUE(result.ok) << result.error;
    InputScriptPlayer player(result.script);
    RecordingSink sink;
    // The sink stamps the frame it is delivered in, so the whole catch-up reads 100, although the
    // commands were due from frame 1 on.
    sink.frame = 100;
    player.advance(0, sink);
    EXPECT_TRUE(sink.calls.empty());
    player.advance(100, sink);
    // Late events keep the order of their due frames: the tap of frame 1 lifts at 2 before the key
    // of frame 2 goes down, and the drag still makes its three steps of 3,3 instead of one jump.
    const std::vector<std::string> expected = {
        "100: began 1 1,1 from 1,1", "100: ended 1 1,1 from 1,1", "100: key A down",
        "100: began 2 0,0 from 0,0", "100: moved 2 3,3 from 0,0",  "100: moved 2 6,6 from 3,3",
        "100: moved 2 9,9 from 6,6", "100: ended 2 9,9 from 9,9",
    };
    EXPECT_EQ(sink.calls, expected);
    EXPECT_TRUE(player.finished());
}

TEST(InputScriptTest, TheUsageDocumentsEveryCommand)
{
    const std::string usage = inputScriptUsage();
    for (const char* form : {"at FRAME COMMAND", "tap X Y", "drag X1 Y1 X2 Y2 FRAMES", "key NAME down|up",
                             "mouse X Y [left|right|middle down|up]", "text STRING", "screenshot FILE", "quit", "#"})
        EXPECT_NE(usage.find(form), std::string::npos) << form;
}

}  // namespace

namespace {

// The program's sink puts keys, the pointer and text into the windowing
// layer's event queue, as the devices' own events arrive.
class PlatformInputSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The event subsystem is enough for a queue, so no window is opened.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Starting the subsystem may itself queue events, and the tests count exactly what the
        // sink adds.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // Takes all waiting events out of the queue, oldest first, so a second call returns just what
    // came after the first.
    std::vector<SDL_Event> drain()
    {
        SDL_PumpEvents();
        std::vector<SDL_Event> events;
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            events.push_back(event);
        return events;
    }
};

TEST_F(PlatformInputSinkTest, KeysAndThePointerBecomeTheEventsTheDevicesWouldSend)
{
    PlatformInputSink sink;
    sink.key(kKeyEnter, true);
    sink.key(kKeyA + 2, false);
    sink.mouseMove(10.4f, 20.6f);
    sink.mouseButton(1, true, 10.4f, 20.6f);
    sink.mouseButton(0, false, 30.0f, 40.0f);
    const std::vector<SDL_Event> events = drain();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, SDL_KEYDOWN);
    EXPECT_EQ(events[0].key.keysym.sym, SDLK_RETURN);
    EXPECT_EQ(events[0].key.repeat, 0);
    EXPECT_EQ(events[1].type, SDL_KEYUP);
    EXPECT_EQ(events[1].key.keysym.sym, SDLK_c);
    EXPECT_EQ(events[2].type, SDL_MOUSEMOTION);
    EXPECT_EQ(events[2].motion.x, 10);
    // Positions are rounded to whole units, not cut off: 20.6 becomes 21 and 10.4 becomes 10.
    EXPECT_EQ(events[2].motion.y, 21);
    // SDL gives this id to mouse events it makes from touches; the scripted pointer has to count
    // as a real mouse.
    EXPECT_NE(events[2].motion.which, SDL_TOUCH_MOUSEID);
    EXPECT_EQ(events[3].type, SDL_MOUSEBUTTONDOWN);
    // The script's numbers need a mapping: SDL counts left 1, middle 2, right 3, so adding one to
    // the script's right, 1, would give the middle button.
    EXPECT_EQ(events[3].button.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(events[4].type, SDL_MOUSEBUTTONUP);
    EXPECT_EQ(events[4].button.button, SDL_BUTTON_LEFT);
    EXPECT_EQ(events[4].button.x, 30);
    EXPECT_EQ(events[4].button.y, 40);
}

TEST_F(PlatformInputSinkTest, EveryKeyNameAScriptTakesReachesTheEngineKeyOfThatName)
{
    // A key the parser accepts must come out as a symbol the keyboard back
    // end maps to that same engine key.
    for (KeyCode code = kKeyUndefined + 1; code < kKeyCodeCount; ++code) {
        const InputScriptResult result =
            parseInputScript(std::string("at 0 key ") + getKeyName(code) + " down\n");
        // Some engine keys have no name a script may use, such as UNDEFINED, so a refusal is
        // passed over here.
        if (!result.ok)
            continue;
        SCOPED_TRACE(getKeyName(code));
        PlatformInputSink sink;
        sink.key(result.script.commands.front().key, true);
        const std::vector<SDL_Event> events = drain();
        ASSERT_EQ(events.size(), 1u);
        // The round trip goes from engine key to name, parsed key, SDL symbol and back, so a gap
        // in either direction of the key map shows up under the key's name.
        EXPECT_EQ(keyCodeFromSDL(events[0].key.keysym.sym), code);
    }
    // The loop above would also pass if the parser refused all names, so these common ones must be
    // accepted.
    for (const char* name : {"A", "Z", "0", "9", "F1", "SPACE", "ENTER", "ESC", "TAB", "LEFT", "SHIFT", "BACKSPACE"})
        EXPECT_TRUE(parseInputScript(std::string("at 0 key ") + name + " up\n").ok) << name;
}

TEST_F(PlatformInputSinkTest, LongTextComesInPiecesThatNeverSplitACharacter)
{
    PlatformInputSink sink;
    // 40 two-byte characters: more than one event holds.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "\xC3\xA9";
    sink.text(text);
    std::string joined;
    const std::vector<SDL_Event> events = drain();
    // The text is 80 bytes. An SDL text event has 32 bytes with the closing zero, so two pieces
    // could carry 62 at most and a third is needed.
    ASSERT_GE(events.size(), 3u);
    for (const SDL_Event& event : events) {
        ASSERT_EQ(event.type, SDL_TEXTINPUT);
        const std::string piece = event.text.text;
        // Strictly less, because the closing zero needs a place in the array too.
        EXPECT_LT(piece.size(), sizeof event.text.text);
        // With two-byte characters throughout, an odd length would mean that a piece was cut after
        // a lead byte; a full piece therefore holds 30 bytes, not 31.
        EXPECT_EQ(piece.size() % 2, 0u) << "a piece ends inside a character";
        joined += piece;
    }
    EXPECT_EQ(joined, text);
}

}  // namespace
