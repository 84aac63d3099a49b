#include "engine/render/GlMeshes.hpp"

#include <cmath>
#include <functional>

namespace crumb {

namespace {

constexpr int Slices = 24;
constexpr int Stacks = 16;

uint16_t AddVertex(MeshData& mesh, Vector3 position, Vector3 normal) {
    mesh.Vertices.push_back({position, normal.Normalized()});
    return static_cast<uint16_t>(mesh.Vertices.size() - 1);
}

// The order is settled against the vertex normals, so each generator may list corners in
// whichever order is easiest to write.
void AddTriangle(MeshData& mesh, uint16_t a, uint16_t b, uint16_t c) {
    const auto& v = mesh.Vertices;
    Vector3 faceNormal =
        Vector3::Cross(v[b].Position - v[a].Position, v[c].Position - v[a].Position);
    Vector3 outward = v[a].Normal + v[b].Normal + v[c].Normal;
    if (faceNormal.SqrMagnitude() < 1e-12f) return;
    // The cross product of the corners taken clockwise, as seen from outside in a left-handed
    // frame, points outward.
    if (Vector3::Dot(faceNormal, outward) < 0) std::swap(b, c);
    mesh.Indices.insert(mesh.Indices.end(), {a, b, c});
}

void AddQuad(MeshData& mesh, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    AddTriangle(mesh, a, b, c);
    AddTriangle(mesh, a, c, d);
}

MeshData Cube() {
    MeshData mesh;
    const Vector3 axes[3] = {Vector3::Right(), Vector3::Up(), Vector3::Forward()};
    for (int axis = 0; axis < 3; ++axis) {
        Vector3 u = axes[(axis + 1) % 3] * 0.5f;
        Vector3 w = axes[(axis + 2) % 3] * 0.5f;
        for (float side : {-1.0f, 1.0f}) {
            Vector3 n = axes[axis] * side;
            Vector3 centre = n * 0.5f;
            uint16_t a = AddVertex(mesh, centre - u - w, n);
            uint16_t b = AddVertex(mesh, centre + u - w, n);
            uint16_t c = AddVertex(mesh, centre + u + w, n);
            uint16_t d = AddVertex(mesh, centre - u + w, n);
            AddQuad(mesh, a, b, c, d);
        }
    }
    return mesh;
}

MeshData Plane() {
    MeshData mesh;
    Vector3 up = Vector3::Up();
    uint16_t a = AddVertex(mesh, {-5, 0, -5}, up);
    uint16_t b = AddVertex(mesh, {5, 0, -5}, up);
    uint16_t c = AddVertex(mesh, {5, 0, 5}, up);
    uint16_t d = AddVertex(mesh, {-5, 0, 5}, up);
    AddQuad(mesh, a, b, c, d);
    return mesh;
}

Vector3 Around(float angle, float radius, float y) {
    return {std::cos(angle) * radius, y, std::sin(angle) * radius};
}

// A surface of revolution about y: `profile(t)` gives (radius, height, normal's radial and y
// parts) for t from 0 (bottom) to 1 (top).
struct ProfilePoint {
    float Radius, Y, NormalRadial, NormalY;
};

void AddRevolved(MeshData& mesh, int rings, const std::function<ProfilePoint(float)>& profile) {
    auto first = static_cast<uint16_t>(mesh.Vertices.size());
    for (int ring = 0; ring <= rings; ++ring) {
        ProfilePoint p = profile(static_cast<float>(ring) / static_cast<float>(rings));
        for (int slice = 0; slice <= Slices; ++slice) {
            float angle = 2 * Mathf::Pi * static_cast<float>(slice) / Slices;
            Vector3 normal = Around(angle, p.NormalRadial, p.NormalY);
            // The poles need a normal even where the radius is zero.
            AddVertex(mesh, Around(angle, p.Radius, p.Y), normal);
        }
    }
    const int row = Slices + 1;
    for (int ring = 0; ring < rings; ++ring) {
        for (int slice = 0; slice < Slices; ++slice) {
            auto at = [&](int r, int s) { return static_cast<uint16_t>(first + r * row + s); };
            AddQuad(mesh, at(ring, slice), at(ring, slice + 1), at(ring + 1, slice + 1),
                    at(ring + 1, slice));
        }
    }
}

ProfilePoint OnSphere(float t, float radius, float centreY) {
    float polar = Mathf::Pi * (1.0f - t);  // 0 at the top
    float radial = std::sin(polar), up = std::cos(polar);
    return {radial * radius, centreY + up * radius, radial, up};
}

MeshData Sphere() {
    MeshData mesh;
    AddRevolved(mesh, Stacks, [](float t) { return OnSphere(t, 0.5f, 0.0f); });
    return mesh;
}

MeshData Capsule() {
    MeshData mesh;
    AddRevolved(mesh, Stacks / 2, [](float t) { return OnSphere(t * 0.5f, 0.5f, -0.5f); });
    AddRevolved(mesh, 1, [](float t) { return ProfilePoint{0.5f, t - 0.5f, 1, 0}; });
    AddRevolved(mesh, Stacks / 2, [](float t) { return OnSphere(0.5f + t * 0.5f, 0.5f, 0.5f); });
    return mesh;
}

void AddCap(MeshData& mesh, float y, float normalY) {
    Vector3 normal{0, normalY, 0};
    uint16_t centre = AddVertex(mesh, {0, y, 0}, normal);
    for (int slice = 0; slice < Slices; ++slice) {
        float a0 = 2 * Mathf::Pi * static_cast<float>(slice) / Slices;
        float a1 = 2 * Mathf::Pi * static_cast<float>(slice + 1) / Slices;
        uint16_t b = AddVertex(mesh, Around(a0, 0.5f, y), normal);
        uint16_t c = AddVertex(mesh, Around(a1, 0.5f, y), normal);
        AddTriangle(mesh, centre, b, c);
    }
}

MeshData Cylinder() {
    MeshData mesh;
    AddRevolved(mesh, 1, [](float t) { return ProfilePoint{0.5f, t * 2 - 1, 1, 0}; });
    AddCap(mesh, -1, -1);
    AddCap(mesh, 1, 1);
    return mesh;
}

}  // namespace

std::optional<MeshData> PrimitiveMesh(std::string_view name) {
    if (name == "Cube") return Cube();
    if (name == "Plane") return Plane();
    if (name == "Sphere") return Sphere();
    if (name == "Capsule") return Capsule();
    if (name == "Cylinder") return Cylinder();
    return std::nullopt;
}

}  // namespace crumb
