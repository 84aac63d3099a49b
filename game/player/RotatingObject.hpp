#pragma once
// Spins a decorative object about one of its own axes by a fixed angle every physics step.

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

class RotatingObject : public crumb::Component {
public:
    enum class Axis { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3, FORWARD = 4, BACK = 5 };

    void OnStart() override;
    void OnFixedUpdate() override;

    crumb::Vector3 AxisDirection() const { return axisDirection; }

    template <class V>
    void Reflect(V& v) {
        v("angle", angle);
        v("axis", axis);
    }

private:
    void FindDirection();

    float angle = 0;  // degrees per physics step
    Axis axis = Axis::FORWARD;
    crumb::Vector3 axisDirection;
};
