#pragma once
// Scene text of a small farm, shared by the gameplay tests and benchmarks: the game manager
// with its timer and HUD (a start screen and side panels), the player with its inventory on a
// ground, the main camera, and an object pooler; and a market stall to add. Header only, so
// benchmarks use it without the test libraries.

#include <string>

namespace crumb::test {

// A side panel under the HUD: its icon at "Layout/Icon", its count below it.
inline std::string PanelJson(const std::string& name, const std::string& extra = "",
                             bool locked = false) {
    return R"({"name": ")" + name + R"(", )" + extra + R"(
      "components": [
        {"type": "RectTransform", "fields": {"AnchorMin": [0, 1], "AnchorMax": [0, 1],
                                             "AnchoredPosition": [150, -300]}},
        {"type": "SidePanel", "fields": {"locked": )" +
           (locked ? "true" : "false") + R"(}}, {"type": "Animation"}],
      "children": [
        {"name": "Layout", "components": [{"type": "RectTransform"}], "children": [
          {"name": "Icon", "components": [{"type": "RectTransform",
                                           "fields": {"AnchoredPosition": [-40, 0]}}]}]},
        {"name": "Count", "components": [{"type": "TextLabel"}]}]})";
}

// A pool entry of the pooler.
inline std::string PoolJson(const std::string& tag, const std::string& prefab, int size) {
    return R"({"tag": ")" + tag + R"(", "prefab": ")" + prefab + R"(", "size": )" +
           std::to_string(size) + "}";
}

// The farm with these panels under the HUD and these pools; `extra` adds top-level objects.
// `camera` is the main camera's position as JSON; it looks down at the player from there.
inline std::string FarmJson(const std::string& panels, const std::string& pools,
                            const std::string& extra = "",
                            const std::string& camera = "[0, 6, -8]") {
    return R"({"objects": [
      {"name": "GameManager", "components": [{"type": "GameManager"}], "children": [
        {"name": "Timer", "components": [{"type": "Timer"}]},
        {"name": "UI", "components": [{"type": "UIController"}, {"type": "Canvas"},
                                      {"type": "RectTransform"}], "children": [
          {"name": "StartUI", "components": [{"type": "Canvas"}]})" +
           (panels.empty() ? "" : ", " + panels) + R"(]}]},
      {"name": "Ground", "transform": {"position": [0, -0.5, 0]},
       "components": [{"type": "BoxCollider", "fields": {"Size": [60, 1, 60]}}]},
      {"name": "Player", "tag": "Player", "components": [
        {"type": "Rigidbody", "fields": {"IsKinematic": true, "UseGravity": false}},
        {"type": "CapsuleCollider", "fields": {"Center": [0, 1, 0], "Radius": 0.3, "Height": 2}},
        {"type": "PlayerController"}, {"type": "Inventory"}]},
      {"name": "Main Camera", "tag": "MainCamera",
       "transform": {"position": )" +
           camera + R"(, "rotation": [36.87, 0, 0]},
       "components": [{"type": "Camera"}]},
      {"name": "Pool", "components": [{"type": "ObjectPooler", "fields": {"pools": [)" +
           pools + "]}}]}" + (extra.empty() ? "" : ", " + extra) + "]}";
}

// A market stall at x 10 with this price table: its volume spans x 5 to 15, its selling spot
// x 12 to 16.
inline std::string StallJson(const std::string& prices = R"({"Name": "Chocolate", "Coin": 2})") {
    return R"({"name": "Stall", "transform": {"position": [10, 0, 0]}, "components": [
        {"type": "BoxCollider", "fields": {"IsTrigger": true, "Size": [10, 4, 10]}},
        {"type": "SellPoint", "fields": {"items": [)" +
           prices + R"(]}}],
      "children": [
        {"name": "Spot", "transform": {"position": [4, 0, 0]}, "components": [
          {"type": "BoxCollider", "fields": {"IsTrigger": true, "Size": [4, 4, 4]}},
          {"type": "InteractionPoint"}]},
        {"name": "SpawnPoint", "transform": {"position": [0, 1, -3]}},
        {"name": "HUD", "active": false}]})";
}

}  // namespace crumb::test
