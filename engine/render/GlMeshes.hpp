#pragma once
// The primitive meshes the renderer knows by name, generated in code: "Cube" (1 m), "Plane"
// (10 m square facing up), "Sphere" (1 m across), "Capsule" and "Cylinder" (2 m tall, 1 m
// across), all centred on their object's origin. The models are composed of coarser ones with
// few faces: "LowPolySphere" (1 m across), "LowPolyCylinder" (2 m tall, 1 m across), "Cone"
// (1 m tall, its base 1 m across), "Wedge" (a roof: a 1 m cube's floor rising to a ridge
// along x) and "Disc" (1 m across, flat, facing both up and down).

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
// Every name PrimitiveMesh knows.
const std::vector<std::string_view>& PrimitiveMeshNames();

// The same triangles, each with its own corners carrying the face's normal, so that light
// shades every face evenly and the facets read.
MeshData Faceted(const MeshData& smooth);

}  // namespace crumb
