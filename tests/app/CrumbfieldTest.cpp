// Runs the game executables as child processes and checks their exit codes and output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/Excerpt.hpp"
#include "tests/engine/analytics/LoopbackHttpServer.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;
using crumb::Excerpt;
using crumb::test::ReadFile;
using ordered_json = nlohmann::ordered_json;

struct Outcome {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// A child process with its stdout on a pipe and its stderr in a file.
class Child {
public:
    Child(const std::string& exe, const std::vector<std::string>& args, const fs::path& errFile,
          std::vector<std::string> env) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), args.begin(), args.end());
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            close(fds[0]);
            std::vector<char*> a, e;
            for (auto& s : argv)
                a.push_back(s.data());
            for (auto& s : env)
                e.push_back(s.data());
            a.push_back(nullptr);
            e.push_back(nullptr);
            execve(exe.c_str(), a.data(), e.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    ~Child() {
        if (pid > 0) Wait();
    }

    // Reads stdout until `text` shows up (true) or the output ends or times out (false).
    bool ReadUntil(const std::string& text,
                   std::chrono::seconds timeout = std::chrono::seconds(60)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) return false;
        }
        return true;
    }
    void Signal(int signal) { kill(pid, signal); }
    // The exit code; a child still running after a minute is killed and fails the test.
    int Wait() {
        if (!ReadUntil("\x01never printed\x01", std::chrono::seconds(60)) && !ended) {
            ADD_FAILURE() << "the game did not end; killing it";
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        close(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Output;

private:
    // False at the end of the output.
    bool ReadSome(int timeoutMs) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) == 0) return true;
        char buffer[4096];
        ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) {
            ended = true;
            return false;
        }
        Output.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid = -1;
    int out = -1;
    bool ended = false;
};

class CrumbfieldTest : public ::testing::Test {
protected:
    const crumb::test::TempFolder temp{"crumbfield-test"};
    const fs::path folder = temp.Path();

    void SetUp() override { fs::create_directories(folder / "data"); }
    // A headless environment unless the caller names a display.
    std::vector<std::string> Env(const std::string& display = "") const {
        std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + folder.string()};
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        return env;
    }
    Outcome Run(const std::vector<std::string>& args, const std::string& exe = CRUMBFIELD_EXE,
                const std::vector<std::string>& env = {}) {
        Child child(exe, args, folder / "stderr.txt", env.empty() ? Env() : env);
        Outcome outcome;
        outcome.ExitCode = child.Wait();
        outcome.Out = child.Output;
        outcome.Err = ReadFile(folder / "stderr.txt");
        return outcome;
    }
    std::string Data() const { return (folder / "data").string(); }
};

TEST_F(CrumbfieldTest, AShortHeadlessRunOfTheMainSceneNarratesAndExitsCleanly) {
    Outcome run = Run({"--headless", "--frames", "150", "--data-dir", Data()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("[t=0.00] loaded "), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("scenes/Main.json: "), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("[t=1.00] 60 frames\n[t=2.00] 120 frames\n"), std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("[t=2.50] done: 150 frames, 2.50 s of game time, "), std::string::npos)
        << run.Out;
    EXPECT_EQ(run.Err, "");
}

TEST_F(CrumbfieldTest, AScriptIsNarratedCommandByCommandAndCanQuit) {
    auto script =
        temp.Write("walk.script", "wait 0.5\njoystick 0 1\nwait 0.25\npause\nresume\nquit\n");
    Outcome run = Run(
        {"--headless", "--frame-time", "0.05", "--script", script.string(), "--data-dir", Data()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The game narrates its own events between the commands; the commands keep their order.
    const std::string expected[] = {"[t=0.50] joystick 0 1\n", "[t=0.75] pause\n",
                                    "[t=0.75] resume\n",
                                    "[t=0.75] quit (" + script.string() + ":6)\n",
                                    "[t=0.75] done: 15 frames, 0.75 s of game time"};
    size_t from = 0;
    for (const std::string& line : expected) {
        from = run.Out.find(line, from);
        ASSERT_NE(from, std::string::npos) << "missing or out of order: " << line << run.Out;
    }
}

TEST_F(CrumbfieldTest, BadInputIsOneMessageNamingTheFileOrOptionAndExitCode2) {
    auto bad = temp.Write("bad.script", "wait 1\nfly 3 4\n");
    auto press = temp.Write("press.script", "wait 2f\npress UI/Nothing Here\n");
    auto broken = temp.Write("broken.json", "{ \"objects\": [ { \"name\": 3 } ] }");
    auto rig = temp.Write(
        "rig.json",
        R"({"objects": [{"name": "Rig", "components": [{"type": "CameraController"}]}]})");
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
        bool Runs = false;  // the scene loads and runs before the problem shows
    };
    const Case cases[] = {
        {{"--frames", "-5"},
         "--frames must be a whole number from 0 to 7864320 (131072 s of game "
         "time at this --frame-time), got '-5'"},
        {{"--frames", "lots"}, "--frames must be a whole number"},
        {{"--frames", "7864321"}, "got '7864321'"},
        {{"--frame-time", "0.5", "--frames", "262145"}, "from 0 to 262144 (131072 s"},
        {{"--frames", "5", "--seconds", "1"}, "excludes"},
        {{"--seconds", "-1"}, "--seconds must be from 0 to 131072 seconds of game time, got -1"},
        {{"--seconds", "inf"}, "--seconds must be from 0 to 131072 seconds of game time, got inf"},
        {{"--seconds", "nan"}, "got nan"},
        {{"--seconds", "1e300"}, "got 1e+300"},
        {{"--seed", "-1"},
         "--seed must be a whole number from 0 to 18446744073709551615, got '-1'"},
        {{"--seed", "18446744073709551616"}, "got '18446744073709551616'"},
        {{"--seed", "4x"}, "got '4x'"},
        {{"--data-dir", ""}, "--data-dir is empty; name a folder for the saves"},
        {{"--data-dir", (folder / "stderr.txt").string()},
         (folder / "stderr.txt").string() + ": is not a folder; name a folder for the saves"},
        {{"--screenshot", folder.string()},
         folder.string() + ": is a folder; name a file for the screenshot"},
        {{"--screenshot", "/proc/shot.png"},
         "/proc/shot.png: cannot write the screenshot: No such file or directory"},
        {{"--dump-state", "/proc/state.json"},
         "/proc/state.json: cannot write the state dump: No such file or directory"},
        {{"--window", std::string(100000, '9')}, "got '" + std::string(60, '9') + "...'"},
        {{"--frames", std::string(100000, '9')}, "got '" + std::string(60, '9') + "...'"},
        {{"--frame-time", "0"}, "--frame-time must be more than 0"},
        {{"--window", "wide"},
         "--window must be WIDTHxHEIGHT with sides from 64 to 16384 "
         "pixels, got 'wide'"},
        {{"--window", "32x900"}, "got '32x900'"},
        {{"--screenshot", (folder / "no" / "pic.png").string()},
         (folder / "no").string() + ": no such folder for the screenshot"},
        {{"--dump-state", (folder / "no" / "state.json").string()},
         (folder / "no").string() + ": no such folder for the state dump"},
        {{"--dump-state", Data()}, Data() + ": is a folder; name a file for the state dump"},
        {{"--at", "3"}, "--at 3 follows no --screenshot of its own"},
        {{"--screenshot", (folder / "a.png").string(), "--at", "1", "--at", "2"},
         "--at 2 follows no --screenshot of its own"},
        {{"--screenshot", (folder / "a.png").string(), "--at", "-1"},
         "--at must be 0 or more seconds of game time, got -1"},
        {{"--screenshot", (folder / "a.png").string(), "--at", "soon"}, "--at"},
        {{"--screenshot", (folder / "a.png").string(), "--at", "1", "--screenshot",
          (folder / "data" / ".." / "a.png").string(), "--at", "2"},
         "--screenshot " + (folder / "data" / ".." / "a.png").string() + " is named twice"},
        {{"--pace", "0"}, "--pace must be more than 0"},
        {{"--autosave", "-1"}, "--autosave must be from 0 (none) to 131072 seconds of game time"},
        {{"--autosave", "nan"}, "--autosave must be from 0 (none)"},
        {{"--assets", (folder / "data").string()},
         (folder / "data" / "scenes" / "Main.json").string() + ": no such scene file"},
        {{"--bogus"}, "--bogus"},
        {{"--script", (folder / "missing.script").string()},
         (folder / "missing.script").string() +
             ": cannot read the script file: No such file or directory"},
        {{"--script", bad.string()}, bad.string() + ":2: unknown command 'fly'"},
        {{"--scene", (folder / "Nope.json").string()},
         (folder / "Nope.json").string() + ": no such scene file"},
        {{"--scene", broken.string()}, broken.string() + ": /objects/0/name"},
        {{"--scene", rig.string()},
         rig.string() + ": /objects/0/components/0: the CameraController of /Rig has no child"},
        {{"--script", press.string()},
         press.string() + ":2: press: no object at path 'UI/Nothing Here'",
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--headless"};
        if (c.Args.front() != "--data-dir") args.insert(args.end(), {"--data-dir", Data()});
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        SCOPED_TRACE(Excerpt(c.Args.front() + " " + c.Args.back()));
        Outcome run = Run(args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_LT(run.Err.size(), 400u);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_EQ(run.Out.find("loaded") != std::string::npos, c.Runs) << run.Out;
        EXPECT_EQ(run.Out.find("done:") != std::string::npos, c.Runs) << run.Out;
    }
}

TEST_F(CrumbfieldTest, SigtermSigintOrSighupMidRunQuitsCleanlyAndEveryOnQuitRuns) {
    for (auto [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
                                std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        fs::remove(folder / "data" / "run-probe.txt");
        Child child(TESTBED_EXE, {"--headless", "--scene", TESTBED_SCENE, "--data-dir", Data()},
                    folder / "stderr.txt", Env());
        ASSERT_TRUE(child.ReadUntil("[t=1.00] 60 frames")) << child.Output;
        EXPECT_FALSE(fs::exists(folder / "data" / "run-probe.txt"));
        child.Signal(signal);
        EXPECT_EQ(child.Wait(), 0) << ReadFile(folder / "stderr.txt");
        EXPECT_NE(child.Output.find(std::string("quit (") + name + ")"), std::string::npos)
            << child.Output;
        EXPECT_EQ(ReadFile(folder / "data" / "run-probe.txt").rfind("quit frames=", 0), 0u);
    }
}

TEST_F(CrumbfieldTest, TheGameSavesItselfEveryMinuteOfGameTimeUnlessToldOtherwise) {
    struct Case {
        std::vector<std::string> Args;
        std::string Autosaves;  // the narration's autosave lines
    };
    const Case cases[] = {
        {{}, "[t=60.00] autosave\n"},
        {{"--autosave", "20"}, "[t=20.00] autosave\n[t=40.00] autosave\n[t=60.00] autosave\n"},
        {{"--autosave", "0"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Autosaves);
        std::vector<std::string> args{"--headless", "--scene",    TESTBED_SCENE, "--seconds",
                                      "61",         "--data-dir", Data()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        Outcome run = Run(args, TESTBED_EXE);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        static const std::regex autosave(R"(\[t=[0-9.]+\] autosave\n)");
        std::string autosaves;
        for (std::sregex_iterator it(run.Out.begin(), run.Out.end(), autosave), end; it != end;
             ++it)
            autosaves += it->str();
        EXPECT_EQ(autosaves, c.Autosaves) << run.Out;
    }
}

TEST_F(CrumbfieldTest, TheSeedAndTheFrameCountReachTheScene) {
    auto probe = [&](const std::vector<std::string>& seed) {
        std::vector<std::string> args{"--headless",
                                      "--scene",
                                      TESTBED_SCENE,
                                      "--frames",
                                      "7",
                                      "--data-dir",
                                      Data(),
                                      "--dump-state",
                                      (folder / "state.json").string()};
        args.insert(args.end(), seed.begin(), seed.end());
        Outcome run = Run(args, TESTBED_EXE);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return ReadFile(folder / "data" / "run-probe.txt");
    };
    auto dumpedSeed = [&] { return ordered_json::parse(ReadFile(folder / "state.json"))["seed"]; };
    std::string first = probe({"--seed", "42"});
    EXPECT_EQ(first.rfind("quit frames=7 random=", 0), 0u) << first;
    EXPECT_EQ(dumpedSeed(), 42);
    EXPECT_EQ(probe({"--seed", "42"}), first);
    EXPECT_NE(probe({"--seed", "43"}), first);

    // The seed a run chose for itself repeats it.
    std::string unseeded = probe({});
    ordered_json chosen = dumpedSeed();
    ASSERT_TRUE(chosen.is_number_unsigned()) << chosen;
    EXPECT_EQ(probe({"--seed", std::to_string(chosen.get<uint64_t>())}), unseeded);
}

// Players and their scripts name the game's folders and variables; the engine takes them from
// the game, so they stay CRUMBFIELD_* and the folders SDL gives "Crumbfield".
TEST_F(CrumbfieldTest, TheGamesVariablesAndDataFoldersAreTheOnesPlayersKnow) {
    struct Case {
        const char* Name;
        std::vector<std::string> Variables;
        fs::path DataFolder;  // where the run leaves its trace
        std::string Err;
        bool Analytics;  // the run keeps an analytics id in its data folder
    };
    const std::string env = (folder / "env").string();
    const Case cases[] = {
        {"data folder variable", {"CRUMBFIELD_DATA_DIR=" + env}, folder / "env", "", true},
        {"platform folder",
         {"XDG_DATA_HOME=" + (folder / "xdg").string()},
         folder / "xdg" / "Crumbfield" / "Crumbfield",
         "",
         true},
        {"analytics off",
         {"CRUMBFIELD_DATA_DIR=" + env, "CRUMBFIELD_ANALYTICS=off"},
         folder / "env",
         "",
         false},
        {"unknown analytics mode",
         {"CRUMBFIELD_DATA_DIR=" + env, "CRUMBFIELD_ANALYTICS=loud"},
         folder / "env",
         "warning: analytics: CRUMBFIELD_ANALYTICS='loud' ignored: expected off, file or http\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder / "env");
        fs::remove_all(folder / "xdg");
        std::vector<std::string> variables = Env();
        variables.insert(variables.end(), c.Variables.begin(), c.Variables.end());
        Outcome run =
            Run({"--headless", "--scene", TESTBED_SCENE, "--frames", "3"}, TESTBED_EXE, variables);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(ReadFile(c.DataFolder / "run-probe.txt").rfind("quit frames=3", 0), 0u);
        EXPECT_EQ(fs::exists(c.DataFolder / "analytics-id"), c.Analytics);
    }
}

TEST_F(CrumbfieldTest, AnalyticsGoesToTheEndpointAndKeyTheGamesVariablesName) {
    crumb::test::LoopbackHttpServer server({200});
    std::vector<std::string> variables = Env();
    variables.insert(variables.end(),
                     {"CRUMBFIELD_ANALYTICS=http", "CRUMBFIELD_ANALYTICS_ENDPOINT=" + server.Url(),
                      "CRUMBFIELD_ANALYTICS_KEY=k3y-from-the-environment"});
    Outcome run =
        Run({"--headless", "--scene", TESTBED_SCENE, "--frames", "3", "--data-dir", Data()},
            TESTBED_EXE, variables);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << run.Err;
    EXPECT_EQ(requests[0].Headers.at("authorization"), "Bearer k3y-from-the-environment");
    EXPECT_NE(requests[0].Body.find("\"testbed\""), std::string::npos) << requests[0].Body;
}

TEST_F(CrumbfieldTest, TheStateDumpShowsTheRunAtTheScriptsMomentsAndAtItsEnd) {
    auto dump = [&](const char* name) { return (folder / name).string(); };
    // Frame 3 dumps before the first push; the walk starts in frame 4, the second dump is due
    // one second later (frame 64) and the run quits in frame 94.
    auto script =
        temp.Write("walk.script", "wait 2f\ndump " + dump("start.json") +
                                      "\nwait 1f\njoystick 1 0\nwait 1\ndump " +
                                      dump("walked.json") + "\njoystick off\nwait 0.5\nquit\n");
    Outcome run = Run({"--headless", "--scene", TESTBED_SCENE, "--script", script.string(),
                       "--data-dir", Data(), "--dump-state", dump("end.json")},
                      TESTBED_EXE);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("done: 94 frames, 1.57 s of game time"), std::string::npos) << run.Out;
    ordered_json start = ordered_json::parse(ReadFile(dump("start.json")));
    ordered_json walked = ordered_json::parse(ReadFile(dump("walked.json")));
    ordered_json end = ordered_json::parse(ReadFile(dump("end.json")));

    const std::vector<std::string> keys = {"frames",         "time",      "seed",
                                           "player",         "inventory", "milestones",
                                           "analyticsQueue", "pools",     "labels"};
    for (const ordered_json* document : {&start, &walked, &end}) {
        std::vector<std::string> got;
        for (const auto& item : document->items())
            got.push_back(item.key());
        EXPECT_EQ(got, keys) << document->dump(2);
        EXPECT_EQ((*document)["inventory"], ordered_json::array());
        EXPECT_EQ((*document)["pools"], ordered_json::array());
        EXPECT_EQ((*document)["milestones"], ordered_json::parse(R"(["testbed"])"));
    }
    const std::pair<const ordered_json*, int> frames[] = {{&start, 3}, {&walked, 64}, {&end, 94}};
    for (auto [document, count] : frames) {
        EXPECT_EQ((*document)["frames"], count);
        EXPECT_NEAR((*document)["time"].get<double>(), count / 60.0, 1e-5);
    }

    // The start screen's title shows until the first push hides it; an inactive shop never does.
    EXPECT_EQ(start["labels"], ordered_json::parse(R"([
        {"path": "GameManager/UI/StartUI/Title", "text": "Testbed"},
        {"path": "Canvas/Coins", "text": "0"}])"));
    EXPECT_EQ(walked["labels"], ordered_json::parse(R"([{"path": "Canvas/Coins", "text": "0"}])"));

    // Pushed right (+x), the player walked off and turned to face its way.
    auto position = [](const ordered_json& document) {
        return document["player"]["position"].get<std::vector<float>>();
    };
    ASSERT_EQ(position(start).size(), 3u);
    EXPECT_NEAR(position(start)[0], 0, 0.01);
    EXPECT_GT(position(walked)[0], 1.0f) << walked["player"];
    EXPECT_GE(position(end)[0], position(walked)[0]);
    EXPECT_NEAR(walked["player"]["rotation"][1].get<float>(), 90, 5) << walked["player"];

    // The milestone waits in the analytics queue until the quit-time flush delivers it.
    EXPECT_EQ(walked["analyticsQueue"], 1);
    EXPECT_EQ(end["analyticsQueue"], 0);
}

TEST_F(CrumbfieldTest, AStateDumpThatCannotBeWrittenAtTheEndIsAMessageAndExitCode1) {
    fs::create_directories(folder / "out");
    fs::path file = folder / "out" / "state.json";
    Child child(TESTBED_EXE,
                {"--headless", "--scene", TESTBED_SCENE, "--data-dir", Data(), "--dump-state",
                 file.string()},
                folder / "stderr.txt", Env());
    ASSERT_TRUE(child.ReadUntil("[t=1.00] 60 frames")) << child.Output;
    fs::remove_all(folder / "out");
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_EQ(ReadFile(folder / "stderr.txt"),
              "crumbfield: " + file.string() +
                  ": cannot write the state dump: cannot create it (No such file or directory)\n");
    EXPECT_EQ(ReadFile(folder / "data" / "run-probe.txt").rfind("quit frames=", 0), 0u)
        << "the run itself ended cleanly";
}

TEST_F(CrumbfieldTest, TheFirstRunSaysWhereItSavesAndTheNextCarriesOnFromThere) {
    const std::string firstRun =
        "a new game: saves go to " + Data() + "; the next run carries on from them\n";
    const std::string returning = "carrying on from the saves in " + Data() + "\n";
    // Analytics files in the folder are no save.
    temp.Write("data/analytics-id", "1234");
    Outcome first = Run({"--headless", "--frames", "30", "--data-dir", Data()});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_NE(first.Out.find("[t=0.00] " + firstRun), std::string::npos) << first.Out;
    EXPECT_EQ(first.Out.find(returning), std::string::npos) << first.Out;
    ASSERT_TRUE(fs::exists(folder / "data" / "player.data")) << "the run saved nothing";

    Outcome next = Run({"--headless", "--frames", "30", "--data-dir", Data()});
    ASSERT_EQ(next.ExitCode, 0) << next.Err;
    EXPECT_NE(next.Out.find("[t=0.00] " + returning), std::string::npos) << next.Out;
    EXPECT_EQ(next.Out.find(firstRun), std::string::npos) << next.Out;
}

// The game finds its assets from where its executable is, not from where it was built.
TEST_F(CrumbfieldTest, WithoutAssetsNamedTheGameFindsThemFromItsExecutable) {
    const fs::path source = fs::path(CRUMB_SOURCE_DIR) / "assets";
    struct Case {
        const char* Layout;
        fs::path Executable;
        fs::path Assets;  // linked to the source tree's assets; empty for none
    };
    const Case cases[] = {
        {"copied folder", folder / "copy" / "crumbfield", folder / "copy" / "assets"},
        {"build tree", folder / "tree" / "build" / "dev" / "app" / "crumbfield" / "crumbfield",
         folder / "tree" / "assets"},
        {"installed", folder / "usr" / "bin" / "crumbfield",
         folder / "usr" / "share" / "crumbfield" / "assets"},
        {"nothing near", folder / "lonely" / "crumbfield", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Layout);
        fs::create_directories(c.Executable.parent_path());
        std::error_code ec;
        fs::create_hard_link(CRUMBFIELD_EXE, c.Executable, ec);
        if (ec) fs::copy_file(CRUMBFIELD_EXE, c.Executable);
        if (!c.Assets.empty()) {
            fs::create_directories(c.Assets.parent_path());
            fs::create_directory_symlink(source, c.Assets);
        }
        Outcome run =
            Run({"--headless", "--frames", "1", "--data-dir", Data()}, c.Executable.string());
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        // With nothing near, the source tree the game was built from is the last resort.
        fs::path chosen = c.Assets.empty() ? source : c.Assets;
        EXPECT_NE(run.Out.find("[t=0.00] assets from " + chosen.string() + " (found from " +
                               fs::weakly_canonical(c.Executable).string() + ")\n"),
                  std::string::npos)
            << run.Out;
        EXPECT_NE(run.Out.find("loaded " + (chosen / "scenes" / "Main.json").string()),
                  std::string::npos)
            << run.Out;
    }
    Outcome named =
        Run({"--headless", "--frames", "1", "--assets", source.string(), "--data-dir", Data()});
    EXPECT_EQ(named.Out.find("assets from"), std::string::npos) << named.Out;
}

TEST_F(CrumbfieldTest, APacedHeadlessRunTakesItsTimeAndAnUnpacedOneDoesNot) {
    auto wallSeconds = [](const std::string& out) {
        auto at = out.find(" s of game time, ");
        return at == std::string::npos ? -1.0 : std::stod(out.substr(at + 17));
    };
    Outcome paced = Run({"--headless", "--scene", TESTBED_SCENE, "--seconds", "2", "--pace", "4",
                         "--data-dir", Data()},
                        TESTBED_EXE);
    ASSERT_EQ(paced.ExitCode, 0) << paced.Err;
    EXPECT_GE(wallSeconds(paced.Out), 0.45) << paced.Out;
    Outcome unpaced =
        Run({"--headless", "--scene", TESTBED_SCENE, "--seconds", "2", "--data-dir", Data()},
            TESTBED_EXE);
    ASSERT_EQ(unpaced.ExitCode, 0) << unpaced.Err;
    EXPECT_LT(wallSeconds(unpaced.Out), wallSeconds(paced.Out)) << unpaced.Out;
}

TEST_F(CrumbfieldTest, WithADisplayThatCannotBeOpenedItSaysWhyAndRunsHeadless) {
    const std::string notice = "crumbfield: no window (";
    Outcome windowed = Run({"--frames", "3", "--data-dir", Data()}, CRUMBFIELD_EXE, Env(":987"));
    EXPECT_EQ(windowed.ExitCode, 0) << windowed.Err;
    auto at = windowed.Out.find(notice);
    ASSERT_NE(at, std::string::npos) << windowed.Out;
    EXPECT_NE(windowed.Out.find("); running headless\n", at), std::string::npos) << windowed.Out;
    EXPECT_NE(windowed.Out.find("done: 3 frames"), std::string::npos) << windowed.Out;

    Outcome headless = Run({"--frames", "3", "--data-dir", Data()});
    EXPECT_EQ(headless.ExitCode, 0) << headless.Err;
    EXPECT_EQ(headless.Out.find(notice), std::string::npos) << headless.Out;
}

// The figures of a --stats line; frames -1 when there is none.
struct StatsLine {
    long Frames = -1;
    double Median = 0, P99 = 0;
    long DrawCalls = -1;
};

StatsLine ReadStats(const std::string& out) {
    static const std::regex line(
        R"(\] stats: ([0-9]+) frames, median ([0-9.]+) ms, p99 ([0-9.]+) ms, ([0-9]+) draw calls per frame\n)");
    std::smatch m;
    if (!std::regex_search(out, m, line)) return {};
    return {std::stol(m[1]), std::stod(m[2]), std::stod(m[3]), std::stol(m[4])};
}

// Frame times depend on the machine; only their order and the counts are certain.
void ExpectPlausible(const StatsLine& stats, long frames, bool drawn, const std::string& out) {
    EXPECT_EQ(stats.Frames, frames) << out;
    EXPECT_GT(stats.Median, 0) << out;
    EXPECT_GE(stats.P99, stats.Median) << out;
    if (drawn)
        EXPECT_GT(stats.DrawCalls, 2) << out;
    else
        EXPECT_EQ(stats.DrawCalls, 0) << out;
}

TEST_F(CrumbfieldTest, StatsEndAHeadlessRunWithOneLineOfFrameTimesAndNoDrawCalls) {
    Outcome run = Run({"--headless", "--frames", "40", "--stats", "--data-dir", Data()});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    ExpectPlausible(ReadStats(run.Out), 40, false, run.Out);
    // It comes last, after the run's summary.
    EXPECT_LT(run.Out.find("done: 40 frames"), run.Out.find("stats: ")) << run.Out;
    EXPECT_EQ(run.Out.find("drawing with"), std::string::npos) << run.Out;

    Outcome plain = Run({"--headless", "--frames", "40", "--data-dir", Data()});
    EXPECT_EQ(ReadStats(plain.Out).Frames, -1) << plain.Out;
}

// SDL's off-screen driver gives the window backend a GL context without any display.
class WindowedRun : public CrumbfieldTest {
protected:
    std::vector<std::string> Offscreen() const {
        auto env = Env();
        env.push_back("SDL_VIDEODRIVER=offscreen");
        return env;
    }
    static bool Windowed(const std::string& out) {
        return out.find("crumbfield: no window (") == std::string::npos;
    }
};

TEST_F(WindowedRun, UnderXvfbTheGameRunsInAWindowAndExitsCleanly) {
    if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    Outcome run = Run({"-a", "-s", "-screen 0 1280x720x24", CRUMBFIELD_EXE, "--frames", "30",
                       "--data-dir", Data()},
                      "/usr/bin/xvfb-run");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(Windowed(run.Out)) << run.Out;
    EXPECT_NE(run.Out.find("done: 30 frames"), std::string::npos) << run.Out;
}

TEST_F(WindowedRun, SigtermInAWindowQuitsCleanlyAndEveryOnQuitRuns) {
    Child child(TESTBED_EXE, {"--scene", TESTBED_SCENE, "--data-dir", Data()},
                folder / "stderr.txt", Offscreen());
    // A window runs on real frame times, so the first line past one second may say 1.01.
    ASSERT_TRUE(child.ReadUntil("[t=1.")) << child.Output;
    if (!Windowed(child.Output)) GTEST_SKIP() << "no GL context here: " << child.Output;
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << ReadFile(folder / "stderr.txt");
    EXPECT_NE(child.Output.find("quit (SIGTERM)"), std::string::npos) << child.Output;
    EXPECT_EQ(ReadFile(folder / "data" / "run-probe.txt").rfind("quit frames=", 0), 0u);
}

TEST_F(WindowedRun, StatsCountWhatTheRendererDrewInAWindowAndForHeadlessShots) {
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::vector<std::string> Env;
    };
    const std::string shot = (folder / "shot.png").string();
    const Case cases[] = {
        {"window", {"--frames", "20"}, Offscreen()},
        {"headless shots",
         {"--headless", "--frames", "20", "--screenshot", shot, "--at", "0.1"},
         Env()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args{"--window", "320x200", "--stats", "--data-dir", Data()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        Outcome run = Run(args, CRUMBFIELD_EXE, c.Env);
        if (!Windowed(run.Out) || run.Err.find("no picture can be drawn") != std::string::npos)
            GTEST_SKIP() << "no GL context here: " << run.Out << run.Err;
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        ExpectPlausible(ReadStats(run.Out), 20, true, run.Out);
        EXPECT_NE(run.Out.find("] drawing with "), std::string::npos) << run.Out;
    }
}

// A PNG's width and height from its header; zeros when the file is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
    if (png.size() < 24 || png.substr(1, 3) != "PNG") return {0, 0};
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

TEST_F(WindowedRun, HeadlessShotsAtGameTimesAreTakenOnTheWayAndTheLastFrameAtTheEnd) {
    auto shot = [&](const char* name) { return (folder / name).string(); };
    // The walk moves the player and the camera between the two timed shots; the untimed shot
    // keeps its meaning, the run's last frame.
    auto script = temp.Write("walk.script", "wait 0.2\njoystick 1 0\nwait 1\nquit\n");
    Outcome run = Run({"--headless",
                       "--window",
                       "320x200",
                       "--script",
                       script.string(),
                       "--screenshot",
                       shot("start.png"),
                       "--at",
                       "0.1",
                       "--screenshot",
                       shot("last.png"),
                       "--screenshot",
                       shot("walked.png"),
                       "--at",
                       "1",
                       "--screenshot",
                       shot("never.png"),
                       "--at",
                       "30",
                       "--data-dir",
                       Data()});
    if (run.Err.find("no picture can be drawn") != std::string::npos)
        GTEST_SKIP() << "no GL context here: " << run.Err;
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::string narrated[] = {"[t=0.10] wrote " + shot("start.png"),
                                    "[t=1.00] wrote " + shot("walked.png"),
                                    "[t=1.20] wrote " + shot("last.png")};
    size_t from = 0;
    for (const std::string& line : narrated) {
        from = run.Out.find(line, from);
        ASSERT_NE(from, std::string::npos) << "missing or out of order: " << line << run.Out;
    }
    EXPECT_EQ(run.Err, "warning: " + shot("never.png") +
                           ": no screenshot written: the run ended at 1.20 s of game time, "
                           "before the shot's 30 s\n");
    EXPECT_FALSE(fs::exists(shot("never.png")));

    const std::string start = ReadFile(shot("start.png"));
    const std::string walked = ReadFile(shot("walked.png"));
    const std::string last = ReadFile(shot("last.png"));
    for (const std::string* png : {&start, &walked, &last})
        EXPECT_EQ(PngSize(*png), (std::pair<uint32_t, uint32_t>{320, 200}));
    // One encoder writes the same pixels to the same bytes, so different files differ in pixels.
    EXPECT_NE(start, walked);
    EXPECT_NE(walked, last);
}

TEST_F(WindowedRun, AScreenshotInAWindowIsItsLastFrame) {
    fs::path picture = folder / "shot.png";
    Outcome run = Run({"--frames", "3", "--window", "320x200", "--screenshot", picture.string(),
                       "--data-dir", Data()},
                      CRUMBFIELD_EXE, Offscreen());
    if (run.Err.find("no picture can be drawn") != std::string::npos)
        GTEST_SKIP() << "no GL context here: " << run.Err;
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(Windowed(run.Out)) << run.Out;
    EXPECT_NE(run.Out.find("[t=0.05] wrote " + picture.string()), std::string::npos) << run.Out;
    EXPECT_EQ(PngSize(ReadFile(picture)), (std::pair<uint32_t, uint32_t>{320, 200}));
}

}  // namespace
