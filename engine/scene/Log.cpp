/*
 * Routes warnings and narration to a custom sink if one is set, else to stderr or the narration
 * stream. The sink, clock and stream are shared by the whole process. Clock and stream are set and
 * cleared together, so testing the stream also covers the clock.
 */
#include "engine/scene/Log.hpp"

#include <cstdio>
#include <iostream>

#include "engine/time/Time.hpp"

namespace crumb {

namespace {

const Time* narrationClock = nullptr;
std::ostream* narrationOut = nullptr;
MessageSink customSink;

void WriteToDefault(MessageKind kind, std::string_view text) {
    if (kind == MessageKind::Warning) {
        std::cerr << "warning: " << text << '\n';
        return;
    }
    if (!narrationOut) return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[t=%.2f] ", narrationClock->NowPrecise());
    // Flushed per line, so a watcher (or a test reading a pipe) sees progress as it happens.
    *narrationOut << stamp << text << std::endl;
}

void Deliver(MessageKind kind, std::string_view text) {
    if (customSink) {
        customSink(kind, text);
    } else {
        WriteToDefault(kind, text);
    }
}

}  // namespace

void Warn(std::string_view text) {
    Deliver(MessageKind::Warning, text);
}

void Narrate(std::string_view text) {
    // Checked before delivery, so that a custom sink gets no narration either while it is
    // disabled.
    if (!narrationOut) return;
    Deliver(MessageKind::Narration, text);
}

void EnableNarration(const Time& clock, std::ostream* out) {
    // Only the address is kept: the clock, like a given stream, must outlive the narration.
    narrationClock = &clock;
    narrationOut = out ? out : &std::cout;
}

void DisableNarration() {
    narrationClock = nullptr;
    narrationOut = nullptr;
}

bool NarrationEnabled() {
    return narrationOut != nullptr;
}

MessageSink SetMessageSink(MessageSink sink) {
    MessageSink previous = std::move(customSink);
    customSink = std::move(sink);
    return previous;
}

MessageCapture::MessageCapture() {
    // The sink holds this object's address and stays installed until the destructor replaces it.
    previous = SetMessageSink([this](MessageKind kind, std::string_view text) {
        messages.push_back({kind, std::string(text)});
    });
}

MessageCapture::~MessageCapture() {
    // Nested captures must end in reverse order of their creation, as each puts back the sink it
    // found.
    SetMessageSink(std::move(previous));
}

std::vector<std::string> MessageCapture::Warnings() const {
    std::vector<std::string> out;
    for (const Message& m : messages) {
        if (m.Kind == MessageKind::Warning) out.push_back(m.Text);
    }
    return out;
}

bool MessageCapture::Warned(std::string_view part) const {
    for (const Message& m : messages) {
        if (m.Kind == MessageKind::Warning && m.Text.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace crumb
