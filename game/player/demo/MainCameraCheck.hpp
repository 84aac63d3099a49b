#pragma once
// What the showcase components need of the scene before its cameras register themselves: a
// main camera (a Camera on an object tagged "MainCamera"), for the orbit also its dolly.

#include <string>

namespace crumb {
class Camera;
class Scene;
}  // namespace crumb

namespace Verdure {

// What is missing, or an empty string.
std::string MainCameraProblem(const crumb::Scene& scene, bool needsDolly);

}  // namespace Verdure
