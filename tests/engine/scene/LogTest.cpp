/*
 * Checks where warnings and narrated lines end up: the innermost living capture takes them, and
 * once no capture is left, narration goes to the stream it was enabled with.
 */
#include "engine/scene/Log.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/time/Time.hpp"

namespace crumb {
namespace {

TEST(LogTest, CaptureCollectsWarningsAndNarrationAndRestoresTheSinkItFound) {
    Time clock;
    std::ostringstream narration;
    EnableNarration(clock, &narration);
    {
        MessageCapture outer;
        {
            MessageCapture inner;
            Warn("inner warning");
            Narrate("inner line");
            ASSERT_EQ(inner.Messages().size(), 2u);
            EXPECT_EQ(inner.Messages()[1].Kind, MessageKind::Narration);
            EXPECT_TRUE(inner.Warned("inner"));
        }
        Warn("outer warning");
        EXPECT_EQ(outer.Warnings(), std::vector<std::string>{"outer warning"});
        EXPECT_FALSE(outer.Warned("inner"));
    }
    Narrate("to the stream");
    // Narration writes to a local stream, so it must be off before that stream goes out of scope.
    DisableNarration();
    // An exact match also proves that nothing captured earlier leaked into the stream.
    EXPECT_EQ(narration.str(), "[t=0.00] to the stream\n");
}

TEST(LogTest, NarrationIsDroppedUntilEnabledButWarningsAlwaysArrive) {
    MessageCapture capture;
    DisableNarration();
    Narrate("nobody listens");
    Warn("always heard");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].Text, "always heard");
}

}  // namespace
}  // namespace crumb
