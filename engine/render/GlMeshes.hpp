#pragma once
// The primitive meshes the renderer knows by name, generated in code: "Cube" (1 m), "Plane"
// (10 m square facing up), "Sphere" (1 m across), "Capsule" and "Cylinder" (2 m tall, 1 m
// across), all centred on their object's origin.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"

namespace crumb {

struct MeshVertex {
    Vector3 Position;
    Vector3 Normal;
};

struct MeshData {
    std::vector<MeshVertex> Vertices;
    // Triangles whose vertices, seen from outside in our left-handed world, run clockwise.
    std::vector<uint16_t> Indices;
};

// Null for a name that is not a primitive.
std::optional<MeshData> PrimitiveMesh(std::string_view name);

}  // namespace crumb
