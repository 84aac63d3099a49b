/*
 * Turns script text into a list of commands, checking the whole text before a script is returned.
 * LoadScript reads a file and passes its text to ParseScript, which cuts it into lines and feeds
 * them in order to one Parser. The parser strips comments and blanks, picks a helper by the first
 * word and appends one finished command per line. It remembers which fingers are down and whether
 * a pause or quit came before, so the order of lines matters. The first fault throws a ScriptError
 * naming file and line, so no partial script gets out.
 */
#include "engine/platform/app/Script.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "engine/scene/Excerpt.hpp"

namespace crumb {

namespace {

std::string_view Trim(std::string_view s) {
    // The carriage return is trimmed too, so files with Windows line ends parse alike.
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// A '#' at the start of the line or after a blank begins a comment.
std::string_view WithoutComment(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // A '#' inside a word is kept, so "press Menu/Slot#2" keeps its whole path while "wait 2 #
        // rest" becomes "wait 2 ".
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while ((i = s.find_first_not_of(" \t", i)) != std::string_view::npos) {
        // The last word has no blank after it, so the search gives npos and the minimum turns that
        // into the end of the text.
        size_t end = std::min(s.find_first_of(" \t", i), s.size());
        words.push_back(s.substr(i, end - i));
        i = end;
    }
    return words;
}

// Built by appending: GCC 12 warns (-Wrestrict, falsely) when it inlines "'" + std::string.
std::string Quoted(std::string_view word) {
    std::string quoted;
    const std::string shown = Excerpt(word);
    quoted.reserve(shown.size() + 2);
    quoted.append(1, '\'').append(shown).append(1, '\'');
    return quoted;
}

// Parses one line at a time, keeping what later lines are checked against.
class Parser {
public:
    explicit Parser(std::string file) : file(std::move(file)) {}

    void Line(int number, std::string_view raw, Script& out);

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw ScriptError(file + ":" + std::to_string(line) + ": " + what);
    }
    void Expect(size_t count, const std::string& usage) const {
        if (words.size() != count) Fail("expected " + usage);
    }
    double Number(std::string_view word, const std::string& what) const;
    uint64_t Count(std::string_view word, const std::string& what) const;
    double InRange(std::string_view word, const std::string& what, double lo, double hi) const;

    void Wait(ScriptCommand& c) const;
    void Joystick(ScriptCommand& c) const;
    void TouchCommand(ScriptCommand& c);
    void LifeCycle(ScriptCommand& c);

    std::string file;
    int line = 0;
    // These views, like `rest`, point into the line being parsed and hold only during that call of
    // Line; what a command keeps is copied into its own strings.
    std::vector<std::string_view> words;
    std::string_view rest;  // the text after the command word
    std::set<int> fingersDown;
    bool paused = false;
    bool quit = false;
};

double Parser::Number(std::string_view word, const std::string& what) const {
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be used up, so "1.5x" is refused. from_chars also reads "inf" and "nan"
    // as numbers, which is why the value must be finite as well.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        Fail(what + " must be a number, got " + Quoted(word));
    }
    return value;
}

uint64_t Parser::Count(std::string_view word, const std::string& what) const {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Parsing into an unsigned type makes from_chars refuse a minus sign, and a value beyond 64
    // bits comes back as an error instead of wrapping round.
    if (error != std::errc() || end != word.data() + word.size()) {
        Fail(what + " must be a whole number >= 0, got " + Quoted(word));
    }
    return value;
}

double Parser::InRange(std::string_view word, const std::string& what, double lo, double hi) const {
    double value = Number(word, what);
    // Both bounds are allowed values. NaN would slip through these comparisons, but Number has
    // already refused it.
    if (value < lo || value > hi) {
        std::ostringstream range;
        range << what << " must be in [" << lo << ", " << hi << "], got " << Excerpt(word);
        Fail(range.str());
    }
    return value;
}

void Parser::Wait(ScriptCommand& c) const {
    if (words[0] == "frames") {
        Expect(2, "frames N");
        c.Op = ScriptOp::WaitFrames;
        c.Frames = Count(words[1], "the frame count");
        return;
    }
    Expect(2, "wait SECONDS or wait Nf");
    std::string_view value = words[1];
    // "10f" is frames; "inf" is a (refused) number of seconds.
    bool numeric = std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-';
    // "10f" gives 10 frames. "-3f" and "1.5f" also take this branch, so that Count refuses them
    // with a message about frames rather than seconds.
    if (value.size() > 1 && value.ends_with('f') && numeric) {
        c.Op = ScriptOp::WaitFrames;
        c.Frames = Count(value.substr(0, value.size() - 1), "the frame count");
        return;
    }
    c.Op = ScriptOp::WaitSeconds;
    c.Seconds = Number(value, "the wait");
    if (c.Seconds < 0) Fail("the wait must be >= 0 seconds, got " + Excerpt(value));
}

void Parser::Joystick(ScriptCommand& c) const {
    // The two-word form is tested first, because the count check below would refuse it.
    if (words.size() == 2 && words[1] == "off") {
        c.Op = ScriptOp::JoystickOff;
        return;
    }
    Expect(3, "joystick X Y (each in [-1, 1]) or joystick off");
    c.Op = ScriptOp::Joystick;
    c.Value = {static_cast<float>(InRange(words[1], "joystick X", -1, 1)),
               static_cast<float>(InRange(words[2], "joystick Y", -1, 1))};
}

void Parser::TouchCommand(ScriptCommand& c) {
    const char* usage = "touch begin ID X Y, touch move ID X Y or touch end ID";
    // Checked before the action is read, since words[1] and words[2] must exist; the exact count
    // depends on the action and is checked further down.
    if (words.size() < 3) Fail(std::string("expected ") + usage);
    std::string_view action = words[1];
    bool positioned = action == "begin" || action == "move";
    if (!positioned && action != "end") Fail("unknown touch action " + Quoted(action));
    Expect(positioned ? 5 : 3, usage);
    const uint64_t maxId = 1000;
    uint64_t id = Count(words[2], "the touch id");
    // The bound is tested on the 64-bit value, before the cast to int, so a huge id can't be cut
    // down to a valid one.
    if (id > maxId) Fail("the touch id must be at most " + std::to_string(maxId));
    c.TouchId = static_cast<int>(id);
    bool down = fingersDown.count(c.TouchId) > 0;
    std::string finger = "touch " + std::to_string(c.TouchId);
    // A finger must go begin, any number of moves, end. After "touch begin 1 5 5" a second begin
    // of 1 fails until "touch end 1", after which the id may be used again.
    if (action == "begin" && down) Fail(finger + " is already down");
    if (action != "begin" && !down) Fail(finger + " is not down");
    if (positioned) {
        const double maxPixels = 100000;
        c.Value = {static_cast<float>(InRange(words[3], "touch X", 0, maxPixels)),
                   static_cast<float>(InRange(words[4], "touch Y", 0, maxPixels))};
    }
    c.Op = action == "begin" ? ScriptOp::TouchBegin
                             : (action == "move" ? ScriptOp::TouchMove : ScriptOp::TouchEnd);
    if (c.Op == ScriptOp::TouchBegin) fingersDown.insert(c.TouchId);
    if (c.Op == ScriptOp::TouchEnd) fingersDown.erase(c.TouchId);
}

void Parser::LifeCycle(ScriptCommand& c) {
    std::string_view word = words[0];
    Expect(1, std::string(word) + " with nothing after it");
    if (word == "pause") {
        if (paused) Fail("pause while already paused");
        c.Op = ScriptOp::Pause;
    } else if (word == "resume") {
        if (!paused) Fail("resume without a pause before it");
        c.Op = ScriptOp::Resume;
    } else {
        c.Op = ScriptOp::Quit;
        quit = true;
    }
    // Resume and quit both clear the flag, so a script may quit while paused.
    paused = c.Op == ScriptOp::Pause;
}

void Parser::Line(int number, std::string_view raw, Script& out) {
    line = number;
    std::string_view text = Trim(WithoutComment(raw));
    // Blank and comment lines return before the quit check below, so they may still follow a quit.
    if (text.empty()) return;
    words = Words(text);
    // Taken from the text rather than from `words`, so blanks inside a path survive: "press
    // Canvas/Oven Menu/Cook" gives "Canvas/Oven Menu/Cook".
    rest = Trim(text.substr(words[0].size()));
    if (quit) Fail("nothing may follow quit");

    ScriptCommand c;
    c.Line = number;
    c.Text = std::string(text);
    std::string_view word = words[0];
    if (word == "wait" || word == "frames") {
        Wait(c);
    } else if (word == "joystick") {
        Joystick(c);
    } else if (word == "touch") {
        TouchCommand(c);
    } else if (word == "press") {
        if (rest.empty()) Fail("expected press PATH, e.g. press Canvas/Oven Menu/Cook");
        c.Op = ScriptOp::Press;
        c.Path = std::string(rest);
    } else if (word == "dump") {
        if (rest.empty()) Fail("expected dump FILE, e.g. dump after-walk.json");
        c.Op = ScriptOp::Dump;
        c.Path = std::string(rest);
    } else if (word == "pause" || word == "resume" || word == "quit") {
        LifeCycle(c);
    } else {
        Fail("unknown command " + Quoted(word));
    }
    // Reached only when each check has passed, as Fail throws.
    out.Commands.push_back(std::move(c));
}

}  // namespace

Script ParseScript(std::string_view text, std::string file) {
    Script script;
    // Copied here because the parser takes over the string on the next line.
    script.File = file;
    Parser parser(std::move(file));
    int number = 0;
    size_t start = 0;
    // The bound is inclusive so that the text after the last newline counts as a line, even when
    // empty. For "a\nb" the starts are 0 and 2, then 4 passes the size of 3 and ends the loop.
    while (start <= text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        parser.Line(++number, text.substr(start, end - start), script);
        start = end + 1;
    }
    return script;
}

Script LoadScript(const std::filesystem::path& file) {
    const std::string failure = file.string() + ": cannot read the script file: ";
    std::error_code error;
    // On Linux a stream can open a folder and then read nothing from it, which would pass for an
    // empty script.
    if (std::filesystem::is_directory(file, error)) throw ScriptError(failure + "it is a folder");
    // Cleared so that an old error isn't reported as this one's cause; if opening fails without
    // setting it, EIO stands in.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) throw ScriptError(failure + std::strerror(errno ? errno : EIO));
    std::ostringstream text;
    text << in.rdbuf();
    return ParseScript(text.str(), file.string());
}

}  // namespace crumb
