/*
 * Builds primitive shapes as vertex and index lists and hands them out by name. PrimitiveMesh
 * picks a generator, which adds vertices with rough outward normals and joins them through AddQuad
 * and AddTriangle. AddTriangle turns each triangle to the winding those normals call for, so the
 * generators need not care about corner order. Round shapes come from sweeping a profile about y,
 * with flat caps added where an end is open. Faceted then takes a finished mesh and relies on that
 * winding to work out one true normal per face.
 */
#include "engine/render/GlMeshes.hpp"

#include <cmath>
#include <functional>

namespace crumb {

namespace {

// The finer counts for Sphere, Capsule, Cylinder and Disc: slices go round the y axis, stacks go
// from bottom to top.
constexpr int Slices = 24;
constexpr int Stacks = 16;
// The faceted shapes the models are built from: few enough sides that each face reads.
constexpr int LowSlices = 8;
constexpr int LowStacks = 6;

// The returned index is 16 bits wide, so a mesh must stay within 65536 vertices. Callers may pass
// normals of any length but zero, as they are normalised here.
uint16_t AddVertex(MeshData& mesh, Vector3 position, Vector3 normal) {
    mesh.Vertices.push_back({position, normal.Normalized()});
    return static_cast<uint16_t>(mesh.Vertices.size() - 1);
}

// The order is settled against the vertex normals, so each generator may list corners in
// whichever order is easiest to write.
void AddTriangle(MeshData& mesh, uint16_t a, uint16_t b, uint16_t c) {
    const auto& v = mesh.Vertices;
    // Edges from a to b and a to c; the length of their cross product is twice the triangle's
    // area.
    Vector3 faceNormal =
        Vector3::Cross(v[b].Position - v[a].Position, v[c].Position - v[a].Position);
    Vector3 outward = v[a].Normal + v[b].Normal + v[c].Normal;
    // Drops triangles with next to no area. Revolved shapes rely on this: where a ring shrinks to
    // a point, two corners of each quad coincide and one of its two triangles vanishes.
    if (faceNormal.SqrMagnitude() < 1e-12f) return;
    // The cross product of the corners taken clockwise, as seen from outside in a left-handed
    // frame, points outward.
    if (Vector3::Dot(faceNormal, outward) < 0) std::swap(b, c);
    mesh.Indices.insert(mesh.Indices.end(), {a, b, c});
}

// Corners must follow the outline, in either direction; the split runs from a to c. Corners given
// in zigzag order would make the two triangles overlap.
void AddQuad(MeshData& mesh, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    AddTriangle(mesh, a, b, c);
    AddTriangle(mesh, a, c, d);
}

// Each side gets four vertices of its own, since a corner shared by three sides could hold only
// one normal: 24 vertices and 12 triangles.
MeshData Cube() {
    MeshData mesh;
    const Vector3 axes[3] = {Vector3::Right(), Vector3::Up(), Vector3::Forward()};
    for (int axis = 0; axis < 3; ++axis) {
        // The other two axes span the side. For axis 0 (x) these are y and z, halved so that the
        // side reaches 0.5 each way from its centre.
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

// Angle 0 lies on +x and a quarter turn on +z. It serves for positions and, with the normal's
// parts passed as radius and height, for normals too.
Vector3 Around(float angle, float radius, float y) {
    return {std::cos(angle) * radius, y, std::sin(angle) * radius};
}

// A surface of revolution about y: `profile(t)` gives (radius, height, normal's radial and y
// parts) for t from 0 (bottom) to 1 (top).
struct ProfilePoint {
    // The normal's two parts need not have length 1 together; AddVertex sees to that.
    float Radius, Y, NormalRadial, NormalY;
};

// Lays rings + 1 rows of slices + 1 vertices and joins neighbouring rows with quads. The last
// vertex of a row repeats the first at a full turn, so no index has to wrap round.
void AddRevolved(MeshData& mesh, int rings, const std::function<ProfilePoint(float)>& profile,
                 int slices = Slices) {
    // Indices count from here, so that several surfaces can be added to one mesh, as Capsule does.
    auto first = static_cast<uint16_t>(mesh.Vertices.size());
    for (int ring = 0; ring <= rings; ++ring) {
        ProfilePoint p = profile(static_cast<float>(ring) / static_cast<float>(rings));
        for (int slice = 0; slice <= slices; ++slice) {
            float angle = 2 * Mathf::Pi * static_cast<float>(slice) / static_cast<float>(slices);
            Vector3 normal = Around(angle, p.NormalRadial, p.NormalY);
            // The poles need a normal even where the radius is zero.
            AddVertex(mesh, Around(angle, p.Radius, p.Y), normal);
        }
    }
    // With 24 slices a row holds 25 vertices, so ring 1, slice 2 is vertex first + 27.
    const int row = slices + 1;
    for (int ring = 0; ring < rings; ++ring) {
        for (int slice = 0; slice < slices; ++slice) {
            auto at = [&](int r, int s) { return static_cast<uint16_t>(first + r * row + s); };
            AddQuad(mesh, at(ring, slice), at(ring, slice + 1), at(ring + 1, slice + 1),
                    at(ring + 1, slice));
        }
    }
}

// The profile of a sphere: t = 0 is the bottom, 0.5 the equator with radial 1 and up 0, and 1 the
// top. A part of the range gives a part of the sphere.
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

// Three surfaces meet at y = -0.5 and 0.5: a lower half sphere from t 0 to 0.5, a straight wall,
// and an upper half from 0.5 to 1. The ends reach -1 and 1.
MeshData Capsule() {
    MeshData mesh;
    AddRevolved(mesh, Stacks / 2, [](float t) { return OnSphere(t * 0.5f, 0.5f, -0.5f); });
    AddRevolved(mesh, 1, [](float t) { return ProfilePoint{0.5f, t - 0.5f, 1, 0}; });
    AddRevolved(mesh, Stacks / 2, [](float t) { return OnSphere(0.5f + t * 0.5f, 0.5f, 0.5f); });
    return mesh;
}

// A fan of radius 0.5 about a centre vertex. The sign of normalY decides which side it faces,
// because AddTriangle winds by the normal.
void AddCap(MeshData& mesh, float y, float normalY, int slices = Slices) {
    Vector3 normal{0, normalY, 0};
    uint16_t centre = AddVertex(mesh, {0, y, 0}, normal);
    for (int slice = 0; slice < slices; ++slice) {
        float a0 = 2 * Mathf::Pi * static_cast<float>(slice) / static_cast<float>(slices);
        float a1 = 2 * Mathf::Pi * static_cast<float>(slice + 1) / static_cast<float>(slices);
        uint16_t b = AddVertex(mesh, Around(a0, 0.5f, y), normal);
        uint16_t c = AddVertex(mesh, Around(a1, 0.5f, y), normal);
        AddTriangle(mesh, centre, b, c);
    }
}

// Wall and caps keep separate vertices along the rim, where their normals differ by a right angle.
MeshData Cylinder(int slices) {
    MeshData mesh;
    AddRevolved(
        mesh, 1,
        [](float t) {
            return ProfilePoint{0.5f, t * 2 - 1, 1, 0};
        },
        slices);
    AddCap(mesh, -1, -1, slices);
    AddCap(mesh, 1, 1, slices);
    return mesh;
}

MeshData LowPolySphere() {
    MeshData mesh;
    AddRevolved(
        mesh, LowStacks, [](float t) { return OnSphere(t, 0.5f, 0.0f); }, LowSlices);
    return mesh;
}

// Its slope's normal leans out by the ratio of the base's radius to the height.
MeshData Cone() {
    MeshData mesh;
    AddRevolved(
        mesh, 1,
        [](float t) {
            // At t = 1 the radius is zero, so each slice keeps one triangle of its quad and the
            // top needs no cap.
            return ProfilePoint{0.5f * (1 - t), t - 0.5f, 1, 0.5f};
        },
        LowSlices);
    AddCap(mesh, -0.5f, -1, LowSlices);
    return mesh;
}

// A roof's ridge along x: the floor is 1 m square at the bottom, the ridge 1 m above it.
MeshData Wedge() {
    MeshData mesh;
    auto add = [&](Vector3 p, Vector3 n) { return AddVertex(mesh, p, n); };
    // The slopes' normals only have to lie on the outer side for AddTriangle to wind correctly;
    // Faceted works out the slopes' own normals from the corners.
    const Vector3 down = Vector3::Down(), south{0, 1, -1}, north{0, 1, 1};
    for (float x : {-0.5f, 0.5f}) {
        Vector3 end{x * 2, 0, 0};
        // The add calls may run in any order, which does no harm: each returns the index of its
        // own vertex.
        AddTriangle(mesh, add({x, -0.5f, -0.5f}, end), add({x, -0.5f, 0.5f}, end),
                    add({x, 0.5f, 0}, end));
    }
    // Takes two points on the plane x = 0 and widens the line between them by 0.5 each way along
    // x.
    auto quad = [&](Vector3 a, Vector3 b, Vector3 n) {
        Vector3 along{1, 0, 0};
        AddQuad(mesh, add(a - along * 0.5f, n), add(a + along * 0.5f, n), add(b + along * 0.5f, n),
                add(b - along * 0.5f, n));
    };
    quad({0, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, down);
    quad({0, -0.5f, -0.5f}, {0, 0.5f, 0}, south);
    quad({0, -0.5f, 0.5f}, {0, 0.5f, 0}, north);
    return mesh;
}

// 1 m across, seen from above and below alike, so it is closed though it has no thickness.
MeshData Disc() {
    MeshData mesh;
    AddCap(mesh, 0, 1);
    AddCap(mesh, 0, -1);
    return mesh;
}

}  // namespace

// Matches the exact spelling, case included, and builds a new mesh on each call.
std::optional<MeshData> PrimitiveMesh(std::string_view name) {
    if (name == "Cube") return Cube();
    if (name == "Plane") return Plane();
    if (name == "Sphere") return Sphere();
    if (name == "Capsule") return Capsule();
    if (name == "Cylinder") return Cylinder(Slices);
    if (name == "LowPolyCylinder") return Cylinder(LowSlices);
    if (name == "LowPolySphere") return LowPolySphere();
    if (name == "Cone") return Cone();
    if (name == "Wedge") return Wedge();
    if (name == "Disc") return Disc();
    return std::nullopt;
}

// Keep this list in step with PrimitiveMesh: GlRenderer's UploadMeshes dereferences the result for
// each name here without testing it.
const std::vector<std::string_view>& PrimitiveMeshNames() {
    static const std::vector<std::string_view> names = {
        "Cube",          "Plane", "Sphere", "Capsule", "Cylinder", "LowPolyCylinder",
        "LowPolySphere", "Cone",  "Wedge",  "Disc"};
    return names;
}

MeshData Faceted(const MeshData& smooth) {
    MeshData flat;
    flat.Vertices.reserve(smooth.Indices.size());
    // Indices left over after the last whole triple are ignored, and an empty mesh gives an empty
    // one.
    for (size_t i = 0; i + 2 < smooth.Indices.size(); i += 3) {
        const Vector3 a = smooth.Vertices[smooth.Indices[i]].Position;
        const Vector3 b = smooth.Vertices[smooth.Indices[i + 1]].Position;
        const Vector3 c = smooth.Vertices[smooth.Indices[i + 2]].Position;
        // Points outward only because the corners run clockwise seen from outside, as AddTriangle
        // leaves them.
        Vector3 normal = Vector3::Cross(b - a, c - a).Normalized();
        for (Vector3 p : {a, b, c}) {
            // Vertices are no longer shared, so there are three per triangle and 16-bit indices
            // run out sooner. Sphere has 720 triangles, hence 2160 vertices.
            flat.Indices.push_back(static_cast<uint16_t>(flat.Vertices.size()));
            flat.Vertices.push_back({p, normal});
        }
    }
    return flat;
}

}  // namespace crumb
