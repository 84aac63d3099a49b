/*
 * Gives each test a fresh scene whose input and canvas the element builders and touch helpers
 * share. The builders run no frame, so a test runs one to have its elements laid out, while each
 * touch helper runs one itself.
 */
#pragma once
// A portrait screen with one screen canvas, and helpers to build elements and touch them.

#include <gtest/gtest.h>

#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/UiSystem.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb::test {

struct UiFixture : ::testing::Test {
    Scene scene;
    // Has to stay declared after `scene`, because members are initialised in declaration order and
    // this one comes out of it.
    Input& input = scene.Service<Input>();
    Canvas* hud = nullptr;

    UiFixture() {
        input.SetScreen({1000, 2000});
        scene.Service<UiSystem>();
        GameObject& object = scene.CreateObject("HUD");
        hud = &object.AddComponent<Canvas>();
        object.AddComponent<RectTransform>();
    }

    // `size` is added to the span between the anchors: {0, 0} to {1, 1} with {-40, -40} makes 960
    // by 1960 on the 1000 by 2000 screen, while equal anchors leave `size` as it is.
    RectTransform& Element(const char* name, Transform& parent, Vector2 anchorMin,
                           Vector2 anchorMax, Vector2 position, Vector2 size,
                           Vector2 pivot = {0.5f, 0.5f}) {
        GameObject& object = scene.CreateObject(name, &parent);
        auto& rect = object.AddComponent<RectTransform>();
        rect.SetAnchorMin(anchorMin);
        rect.SetAnchorMax(anchorMax);
        rect.SetAnchoredPosition(position);
        rect.SetSizeDelta(size);
        rect.SetPivot(pivot);
        return rect;
    }
    // Centred on a point of the parent, `size` large.
    RectTransform& Box(const char* name, Transform& parent, Vector2 position, Vector2 size) {
        return Element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
    }
    Transform& Hud() { return hud->GetTransform(); }

    void Down(int id, Vector2 at) {
        // Queued ahead of the frame, so the touch has been through one when the test looks at the
        // result.
        input.Queue(input_event::TouchDown{id, at});
        RunFrames(scene, 1);
    }
    void Move(int id, Vector2 to) {
        input.Queue(input_event::TouchMove{id, to});
        RunFrames(scene, 1);
    }
    void Up(int id) {
        input.Queue(input_event::TouchUp{id});
        RunFrames(scene, 1);
    }
};

}  // namespace crumb::test
