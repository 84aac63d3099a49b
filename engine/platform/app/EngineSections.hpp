#pragma once
// The engine's part of the state report: frames run, game time, the random seed and every
// active text label.

namespace crumb {

class Scene;

void RegisterEngineSections(Scene& scene);

}  // namespace crumb
