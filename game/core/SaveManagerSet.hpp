#pragma once
// What makes the saves of a pause, a quit and an autosave one set (SaveManager::BeginSet): the
// first component of those steps opens it and the last commits it, so every record saved on the
// way to the background or out of the app reaches the disk together with the others or not at
// all. GameManager puts both on its object.

#include <limits>

#include "engine/scene/Component.hpp"

class SaveSetOpening : public crumb::Component {
public:
    static constexpr int ExecutionOrder = std::numeric_limits<int>::min();

    void OnQuit() override;
    void OnPause(bool paused) override;
};

class SaveSetClosing : public crumb::Component {
public:
    static constexpr int ExecutionOrder = std::numeric_limits<int>::max();

    void OnQuit() override;
    void OnPause(bool paused) override;
};
