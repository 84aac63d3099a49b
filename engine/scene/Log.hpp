#pragma once
// The one channel for what the engine and the game tell a person: warnings (something was
// wrong and was worked around) and narration (progress lines of a headless run). Every message
// goes through one sink, so a test can capture or silence all of them in one place.
// Main thread only.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace crumb {

class Time;

enum class MessageKind { Warning, Narration };

// Receives every warning, and every narration line while narration is enabled. The default sink
// writes warnings to stderr as "warning: text" and narration to its stream as "[t=1.25] text".
using MessageSink = std::function<void(MessageKind kind, std::string_view text)>;

// Says what went wrong and what was done instead; always delivered.
void Warn(std::string_view text);
// A progress line; dropped unless narration is enabled.
void Narrate(std::string_view text);

// Narration lines go to `out` (stdout by default) stamped with `clock`'s game time.
void EnableNarration(const Time& clock, std::ostream* out = nullptr);
void DisableNarration();
bool NarrationEnabled();

// Replaces the sink; an empty sink restores the default. Returns the sink it replaced.
MessageSink SetMessageSink(MessageSink sink);

// Collects every message while it lives, instead of printing it; restores the sink it found.
class MessageCapture {
public:
    struct Message {
        MessageKind Kind;
        std::string Text;
    };

    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<Message>& Messages() const { return messages; }
    std::vector<std::string> Warnings() const;
    // True when some warning contains `part`.
    bool Warned(std::string_view part) const;

private:
    std::vector<Message> messages;
    MessageSink previous;
};

}  // namespace crumb
