#pragma once
// One chocolate hanging on a chocolate tree. Dropping it hides it and leaves a "Chocolate"
// pickup where it hung, which waits for the end of the shaking to fly to its panel.

#include "engine/scene/Component.hpp"

class Item;
class ShakeTree;

class Chocolate : public crumb::Component {
public:
    // The earliest and latest a released pickup leaves, so that they go one after another.
    static constexpr float MinReleaseDelay = 0.2f;
    static constexpr float MaxReleaseDelay = 0.5f;

    void Drop(ShakeTree& tree);

private:
    // Raised by the tree at the end of its shaking: sends the pickup off once.
    void Done();

    crumb::Ref<Item> item;  // of the last drop; null when the pool had none to give
};
