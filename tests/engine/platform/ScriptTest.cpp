/*
 * Checks how script text becomes a list of commands and how bad text is refused. Parsing keeps
 * state from line to line, such as which touches are down and whether the script is paused, so a
 * line can be wrong only because of those before it. A bad line throws a ScriptError that names
 * the file, the line and the problem. LoadScript does the same for text read from disk, and names
 * just the path and the reason when it cannot read it.
 */
#include "engine/platform/app/Script.hpp"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

// A case lists only the fields its command uses. The rest keep their defaults and are compared as
// well, so a value parsed into a wrong field fails the test.
struct GoodLine {
    const char* Text;
    ScriptOp Op;
    double Seconds = 0;
    uint64_t Frames = 0;
    Vector2 Value = {};
    int TouchId = 0;
    const char* Path = "";
};

TEST(ScriptTest, GoodLinesParse) {
    // A bare number after wait means seconds and a trailing f means frames, which gives the same
    // command as frames does. In a path, a # inside a word is kept, as in Shop#2, while one after
    // a space starts a comment; spaces between the words of a path are kept too.
    const GoodLine cases[] = {
        {"wait 0.5", ScriptOp::WaitSeconds, 0.5},
        {"wait 0", ScriptOp::WaitSeconds, 0},
        {"wait 2", ScriptOp::WaitSeconds, 2},
        {"wait 12f", ScriptOp::WaitFrames, 0, 12},
        {"frames 3", ScriptOp::WaitFrames, 0, 3},
        {"joystick 1 -0.25", ScriptOp::Joystick, 0, 0, {1, -0.25f}},
        {"  joystick   -1   1  # full left and up", ScriptOp::Joystick, 0, 0, {-1, 1}},
        {"joystick off", ScriptOp::JoystickOff},
        {"touch begin 2 540 960.5", ScriptOp::TouchBegin, 0, 0, {540, 960.5f}, 2},
        {"press Canvas/Oven Menu/Cook", ScriptOp::Press, 0, 0, {}, 0, "Canvas/Oven Menu/Cook"},
        {"press UI/Shop#2 # the second shop", ScriptOp::Press, 0, 0, {}, 0, "UI/Shop#2"},
        {"dump out/after walk.json # mid-run", ScriptOp::Dump, 0, 0, {}, 0, "out/after walk.json"},
        {"pause", ScriptOp::Pause},
        {"quit", ScriptOp::Quit},
    };
    for (const GoodLine& c : cases) {
        SCOPED_TRACE(c.Text);
        Script script = ParseScript(c.Text, "good.script");
        // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an
        // empty one.
        ASSERT_EQ(script.Commands.size(), 1u);
        const ScriptCommand& got = script.Commands[0];
        EXPECT_EQ(got.Op, c.Op);
        EXPECT_EQ(got.Seconds, c.Seconds);
        EXPECT_EQ(got.Frames, c.Frames);
        EXPECT_EQ(got.Value, c.Value);
        EXPECT_EQ(got.TouchId, c.TouchId);
        EXPECT_EQ(got.Path, c.Path);
        EXPECT_EQ(got.Line, 1);
    }
}

TEST(ScriptTest, CommentsAndBlankLinesAreSkippedAndLinesKeepTheirNumbers) {
    Script script = ParseScript(
        "# a demo\n"
        "\n"
        "touch begin 1 10 10\r\n"
        "   \t\n"
        "touch move 1 20 10\n"
        "touch end 1\n"
        "pause\n"
        "resume\n",
        "demo.script");
    ASSERT_EQ(script.Commands.size(), 5u);
    EXPECT_EQ(script.File, "demo.script");
    EXPECT_EQ(script.Commands[0].Line, 3);
    EXPECT_EQ(script.Commands[1].Op, ScriptOp::TouchMove);
    EXPECT_EQ(script.Commands[1].Value, (Vector2{20, 10}));
    EXPECT_EQ(script.Commands[2].Op, ScriptOp::TouchEnd);
    EXPECT_EQ(script.Commands[2].Line, 6);
    EXPECT_EQ(script.Commands[2].Text, "touch end 1");
    EXPECT_EQ(script.Commands[4].Op, ScriptOp::Resume);
}

TEST(ScriptTest, BadLinesNameTheFileTheLineAndTheProblem) {
    struct Bad {
        std::string Text;
        std::string Message;
    };
    const std::string longDigits(100000, '1');
    // Stays near 1.11 however many digits follow the point, so it parses as a finite number and is
    // refused for its range, not as a malformed word.
    const std::string longNumber = "1." + longDigits;
    const Bad cases[] = {
        {"jump 3", "bad.script:1: unknown command 'jump'"},
        {"wait", "bad.script:1: expected wait SECONDS or wait Nf"},
        {"wait 1 2", "bad.script:1: expected wait SECONDS or wait Nf"},
        {"wait soon", "bad.script:1: the wait must be a number, got 'soon'"},
        {"wait -1", "bad.script:1: the wait must be >= 0 seconds, got -1"},
        {"wait inf", "bad.script:1: the wait must be a number, got 'inf'"},
        {"wait 2.5f", "bad.script:1: the frame count must be a whole number >= 0, got '2.5'"},
        {"frames -3", "bad.script:1: the frame count must be a whole number >= 0, got '-3'"},
        {"joystick 1.5 0", "bad.script:1: joystick X must be in [-1, 1], got 1.5"},
        {"joystick 0 -2", "bad.script:1: joystick Y must be in [-1, 1], got -2"},
        {"joystick 1", "bad.script:1: expected joystick X Y (each in [-1, 1]) or joystick off"},
        {"joystick on", "bad.script:1: expected joystick X Y (each in [-1, 1]) or joystick off"},
        {"touch down 1 2 3", "bad.script:1: unknown touch action 'down'"},
        {"touch begin 1 2",
         "bad.script:1: expected touch begin ID X Y, touch move ID X Y or touch end ID"},
        {"touch begin x 2 3", "bad.script:1: the touch id must be a whole number >= 0, got 'x'"},
        {"touch begin 1 -5 3", "bad.script:1: touch X must be in [0, 100000], got -5"},
        {"touch move 4 1 1", "bad.script:1: touch 4 is not down"},
        {"touch end 4", "bad.script:1: touch 4 is not down"},
        {"touch begin 1 0 0\ntouch begin 1 5 5", "bad.script:2: touch 1 is already down"},
        {"touch begin 1 0 0\ntouch end 1\ntouch end 1", "bad.script:3: touch 1 is not down"},
        {"press", "bad.script:1: expected press PATH, e.g. press Canvas/Oven Menu/Cook"},
        {"press # nothing", "bad.script:1: expected press PATH, e.g. press Canvas/Oven Menu/Cook"},
        {"dump", "bad.script:1: expected dump FILE, e.g. dump after-walk.json"},
        {"pause now", "bad.script:1: expected pause with nothing after it"},
        {"resume", "bad.script:1: resume without a pause before it"},
        {"pause\npause", "bad.script:2: pause while already paused"},
        {"# fine\nwait 1\nquit\n\njoystick 0 0", "bad.script:5: nothing may follow quit"},
        // A huge word is quoted by its first 60 characters.
        {"fly" + longDigits,
         "bad.script:1: unknown command 'fly" + longDigits.substr(0, 57) + "...'"},
        {"wait -" + longNumber,
         "bad.script:1: the wait must be >= 0 seconds, got -" + longNumber.substr(0, 59) + "..."},
        {"joystick 0 " + longNumber,
         "bad.script:1: joystick Y must be in [-1, 1], got " + longNumber.substr(0, 60) + "..."},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            ParseScript(c.Text, "bad.script");
            // Reached only if nothing was thrown; without it, a bad line that parses would pass
            // unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
}

TEST(ScriptTest, LoadReadsAFileAndRefusesAMissingOne) {
    const test::TempFolder temp;
    const auto& folder = temp.Path();
    // The first line is good, so the 2 in the message shows that the line number survives loading,
    // with the whole path in front.
    const auto file = temp.Write("run.script", "wait 1\nbogus\n");
    try {
        LoadScript(file);
        ADD_FAILURE() << "loaded";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.what(), file.string() + ":2: unknown command 'bogus'");
    }
    // The second entry is the folder itself, which exists but holds no text to read, so it gets a
    // reason of its own.
    const std::pair<std::filesystem::path, std::string> unreadable[] = {
        {folder / "missing.script", "No such file or directory"}, {folder, "it is a folder"}};
    for (const auto& [path, why] : unreadable) {
        try {
            LoadScript(path);
            ADD_FAILURE() << "loaded " << path;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.what(), path.string() + ": cannot read the script file: " + why);
        }
    }
}

}  // namespace
}  // namespace crumb
