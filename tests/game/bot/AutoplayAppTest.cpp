// `crumbfield --autoplay`: the run ends when the bot is done, with exit code 0 when it finished
// and 1 when it got stuck.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/FarmJson.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

struct Outcome {
    int ExitCode = -1;
    std::string Output;
};

Outcome RunGame(const std::string& args) {
    Outcome outcome;
    const std::string command =
        std::string(CRUMBFIELD_EXE) + " --headless --autoplay " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        outcome.Output.append(buffer, n);
    const int status = pclose(pipe);
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A farm with nothing to buy, build or bake is finished at the first look.
TEST(AutoplayAppTest, AFinishedGameEndsTheRunWithExitCodeZero) {
    const crumb::test::TempFolder data{"crumbfield-autoplay"};
    const auto scene = data.Write("Done.json", crumb::test::FarmJson("", ""));
    Outcome run = RunGame("--seconds 600 --scene " + scene.string() + " --data-dir " +
                          (data.Path() / "data").string());
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("autoplay: finished after 0."), std::string::npos) << run.Output;
    // The bot quit the game; the time limit did not.
    EXPECT_EQ(run.Output.find("600.00 s of game time"), std::string::npos) << run.Output;
}

// A map without a player: nothing can ever move on.
TEST(AutoplayAppTest, AStuckBotEndsTheRunWithExitCodeOne) {
    const crumb::test::TempFolder data{"crumbfield-autoplay"};
    const auto scene = data.Write("Empty.json", R"({"objects": [{"name": "Nothing"}]})");
    Outcome run = RunGame("--seconds 600 --scene " + scene.string() + " --data-dir " +
                          (data.Path() / "data").string());
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("autoplay: stuck, no progress for 120 s"), std::string::npos)
        << run.Output;
}

TEST(AutoplayAppTest, AutoplayAndAScriptExcludeEachOther) {
    Outcome run = RunGame("--script /dev/null");
    EXPECT_EQ(run.ExitCode, 2) << run.Output;
}

}  // namespace
