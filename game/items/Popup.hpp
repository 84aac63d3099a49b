#pragma once
// A world-space label that shows a value, such as the price still owed for a land plot.

#include <string>

#include "engine/scene/Component.hpp"

namespace crumb {
class TextLabel;
}

class Popup : public crumb::Component {
public:
    // Shows `value`; a popup without a label ignores it.
    void SetText(const std::string& value);

    void OnCreate() override;

private:
    crumb::Ref<crumb::TextLabel> text;
};
