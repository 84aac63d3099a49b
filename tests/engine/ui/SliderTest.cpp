#include "engine/ui/Slider.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.hpp"
#include "engine/ui/Image.hpp"

namespace crumb::test {
namespace {

using SliderTest = UiFixture;

TEST_F(SliderTest, ValueStaysInRangeAndTheFillFollows) {
    RectTransform& bar = Box("Bar", Hud(), {}, {400, 40});
    RectTransform& fill = Element("Fill", bar.GetTransform(), {0, 0}, {1, 1}, {}, {});
    auto& slider = bar.GetGameObject().AddComponent<Slider>();
    slider.FillRect = &fill;
    std::vector<float> seen;
    slider.OnValueChanged += Delegate<void(float)>::Unbound([&](float v) { seen.push_back(v); });

    slider.SetMaxValue(8);  // eight chocolates on the tree
    slider.SetValue(3);
    RunFrames(scene, 1);
    EXPECT_FLOAT_EQ(slider.NormalizedValue(), 3.0f / 8);
    EXPECT_NEAR(fill.CanvasRect().Width, 150, 1e-3f);
    EXPECT_NEAR(fill.GetTransform().LocalPosition().x, -125, 1e-3f);  // drawn from the left

    slider.SetValue(12);
    EXPECT_EQ(slider.Value(), 8);
    slider.SetValue(8);     // unchanged: no notice
    slider.SetMaxValue(4);  // the value is pulled into the shrunk range
    EXPECT_EQ(slider.Value(), 4);
    slider.WholeNumbers = true;
    slider.SetValue(2.6f);
    EXPECT_EQ(slider.Value(), 3);
    EXPECT_EQ(seen, (std::vector<float>{3, 8, 4, 3}));

    slider.SetMaxValue(0);  // an empty range shows nothing rather than dividing by zero
    EXPECT_EQ(slider.NormalizedValue(), 0);
}

TEST_F(SliderTest, ImageFillAmountIsClamped) {
    auto& image = Hud().GetGameObject().AddComponent<Image>();
    image.SetFillAmount(1.5f);
    EXPECT_EQ(image.FillAmount(), 1);
    image.SetFillAmount(-0.2f);
    EXPECT_EQ(image.FillAmount(), 0);
}

}  // namespace
}  // namespace crumb::test
