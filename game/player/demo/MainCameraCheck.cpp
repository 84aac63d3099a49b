/*
 * Searches the scene's Camera components by tag instead of asking for the registered main camera,
 * so it works before registration. The first tagged camera decides: if it lacks a needed parent,
 * that is reported without trying another.
 */
#include "game/player/demo/MainCameraCheck.hpp"

#include "engine/camera/Camera.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"

namespace Verdure {

std::string MainCameraProblem(const crumb::Scene& scene, bool needsDolly) {
    for (crumb::Camera* camera : scene.FindObjectsOfType<crumb::Camera>()) {
        if (!camera->CompareTag(crumb::Camera::MainCameraTag)) continue;
        if (needsDolly && !camera->GetTransform().Parent())
            return "needs the main camera on a child of the dolly it turns, but /" +
                   camera->GetTransform().Path() + " has no parent";
        return "";
    }
    return std::string("finds no main camera: no active object tagged \"") +
           crumb::Camera::MainCameraTag + "\" with a Camera";
}

}  // namespace Verdure
