// The farm as the player sees it: frames of the shipped scene drawn off screen at the game's
// window size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/sdl/SdlBackend.hpp"
#include "engine/render/GlRenderer.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/Scene.hpp"
#include "game/items/Item.hpp"
#include "game/items/ObjectPooler.hpp"
#include "tests/e2e/FarmRun.hpp"
#include "tests/support/FrameLoops.hpp"

namespace {

constexpr int Width = 1280, Height = 720;
// The most draw calls a frame of the whole farm may take on a phone.
constexpr int DrawCallBudget = 150;

class LookTest : public e2e::FarmRun {
protected:
    void SetUp() override {
        FarmRun::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        crumb::SdlOptions options;
        options.Width = Width;
        options.Height = Height;
        options.AllowOffscreen = true;
        options.FixedFrameTime = crumb::test::FrameTime;
        window = crumb::SdlBackend::Open(options, whyNot);
        if (!window) GTEST_SKIP() << "no GL context in this environment: " << whyNot;
    }

    std::vector<uint8_t> Draw(crumb::Scene& scene) {
        window->Renderer().Draw(scene, Width, Height);
        return window->Renderer().ReadPixels(Width, Height);
    }
    // The pixels where the character's figure is: those that change when its renderers are
    // hidden. Its shadow is left out of both pictures, as it moves with the camera.
    std::vector<bool> CharacterMask(crumb::Scene& scene) {
        auto renderers = scene.Find("Player")->GetComponentsInChildren<crumb::MeshRenderer>();
        std::vector<float> shadows;
        for (auto* r : renderers)
            shadows.push_back(std::exchange(r->Shadow, 0.0f));
        const std::vector<uint8_t> with = Draw(scene);
        for (auto* r : renderers)
            r->SetEnabled(false);
        const std::vector<uint8_t> without = Draw(scene);
        for (size_t i = 0; i < renderers.size(); ++i) {
            renderers[i]->SetEnabled(true);
            renderers[i]->Shadow = shadows[i];
        }
        std::vector<bool> mask(with.size() / 4);
        for (size_t i = 0; i < mask.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                mask[i] = mask[i] || with[i * 4 + c] != without[i * 4 + c];
        return mask;
    }

    std::unique_ptr<crumb::SdlBackend> window;
    std::string whyNot;
};

size_t Count(const std::vector<bool>& mask) {
    return static_cast<size_t>(std::count(mask.begin(), mask.end(), true));
}

TEST_F(LookTest, AFrameOfTheFarmIsNotBlankAndTheWalkingCharacterMoves) {
    auto scene = Load();
    Walk(*scene, {1, 0}, 1.0f);  // past the start screen, turned and up to speed
    scene->Service<crumb::Input>().SetJoystickOverride({1, 0});

    const std::vector<uint8_t> frame = Draw(*scene);
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < frame.size(); i += 4 * 97)
        colours.push_back(frame[i] | frame[i + 1] << 8 | frame[i + 2] << 16);
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_GT(colours.size(), 20u) << "the frame is nearly one colour";

    const std::vector<bool> before = CharacterMask(*scene);
    crumb::test::RunSeconds(*scene, 0.2f);
    const std::vector<bool> after = CharacterMask(*scene);
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += before[i] != after[i];
    ASSERT_GT(Count(before), 500u) << "the character is not in view";
    // Walking across the view, the camera keeps the character in one place on screen: with
    // limbs that hang still hardly a pixel of its figure changes; with the swing and the bob
    // about half of them do.
    EXPECT_GT(changed, Count(before) / 5) << "the character's pixels stand still while it walks";
}

// A pickup's model turns while the pickup flies to its panel and stands as it was once it has
// arrived. Needs no picture. A chocolate waits for its tree to release it.
class PickupLookTest : public e2e::FarmRun {};

TEST_F(PickupLookTest, APickupsModelSpinsInFlightAndStandsStillOnceItArrives) {
    auto scene = Load();
    Walk(*scene, {0, 1}, 0.5f);
    crumb::Vector3 near = PlayerPosition(*scene) + crumb::Vector3{1, 1, 0};
    crumb::GameObject* pickup =
        ObjectPooler::Instance()->SpawnFromPool("Chocolate", near, crumb::Quaternion::Identity());
    ASSERT_TRUE(pickup);
    auto* item = pickup->GetComponent<Item>();
    crumb::Transform* model = pickup->GetTransform().Find("Model");
    ASSERT_TRUE(item && model);
    const crumb::Quaternion rest = model->LocalRotation();
    item->Move();
    float turned = 0;
    crumb::Quaternion last = rest;
    int flyingFrames = 0;
    for (int frame = 0; frame < 240 && item->OnTheWay(); ++frame) {
        crumb::test::RunFrames(*scene, 1);
        if (!item->Flying()) continue;
        ++flyingFrames;
        turned += crumb::Quaternion::Angle(last, model->LocalRotation());
        last = model->LocalRotation();
    }
    ASSERT_GT(flyingFrames, 0) << "the pickup never flew";
    EXPECT_GT(turned / static_cast<float>(flyingFrames), 3.0f) << "degrees a frame in flight";
    crumb::test::RunFrames(*scene, 2);
    EXPECT_TRUE(crumb::Quaternion::Approximately(model->LocalRotation(), rest, 0.5f));
}

// Every object under the map shown, as on a farm whose every plot is bought, seen from high
// enough to take it all in.
TEST_F(LookTest, TheWholeFarmDrawsWithinTheDrawCallBudget) {
    auto scene = Load();
    Walk(*scene, {0, 1}, 0.5f);
    std::function<void(crumb::Transform&)> showAll = [&](crumb::Transform& t) {
        t.GetGameObject().SetActive(true);
        for (crumb::Transform* child : t.Children())
            showAll(*child);
    };
    showAll(scene->Find("Map")->GetTransform());
    crumb::test::RunSeconds(*scene, 0.5f);
    Draw(*scene);
    const int drawCalls = window->Renderer().DrawCalls();
    // One per renderer is what drawing them one by one costs.
    size_t renderers = 0;
    for (auto* r : scene->FindObjectsOfType<crumb::MeshRenderer>())
        renderers += r->Enabled();
    std::cout << "draw calls: " << drawCalls << " for " << renderers << " mesh renderers\n";
    EXPECT_LE(drawCalls, DrawCallBudget);
    EXPECT_GT(renderers, static_cast<size_t>(DrawCallBudget));
}

}  // namespace
