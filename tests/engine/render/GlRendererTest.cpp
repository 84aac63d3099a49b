// Draws small scenes into an off-screen GL context and reads the pixels back.

#include "engine/render/GlRenderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "engine/camera/Camera.hpp"
#include "engine/input/Input.hpp"
#include "engine/platform/sdl/SdlBackend.hpp"
#include "engine/render/GlMeshes.hpp"
#include "engine/render/GlText.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/TextLabel.hpp"
#include "engine/ui/UiSystem.hpp"
#include "tests/support/OffscreenWindow.hpp"

namespace crumb {
namespace {

// Side of the square window, of the screen the scene is told about and of the picture read back.
// The three must agree, or the pixel positions in the tests no longer match the layout.
constexpr int Size = 64;
constexpr int Tolerance = 3;  // of 255, for rounding in the rasteriser

struct Rgb {
    int R, G, B;
};

// The byte a channel should have in the picture: clamped to 0..1, scaled and rounded to the
// nearest, so 0.5 gives 127.5 + 0.5 = 128. Alpha is dropped, as the tests compare only red, green
// and blue.
Rgb Expected(Color c) {
    auto byte = [](float v) { return static_cast<int>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

// The rotation is left as created, which looks along +z: a camera at z -3 sees the origin. A test
// that looks elsewhere turns the transform of the camera it gets back.
Camera& AddCamera(Scene& scene, Vector3 position) {
    GameObject& object = scene.CreateObject("Main Camera");
    object.SetTag(Camera::MainCameraTag);
    object.GetTransform().SetPosition(position);
    return object.AddComponent<Camera>();
}

// Each call makes a material of its own, so a colour or a float set for one mesh does not reach
// another of the same shape.
MeshRenderer& AddMesh(Scene& scene, const char* mesh, Vector3 position, Color color) {
    GameObject& object = scene.CreateObject(mesh);
    object.GetTransform().SetPosition(position);
    auto& renderer = object.AddComponent<MeshRenderer>();
    renderer.Mesh = mesh;
    auto material = std::make_shared<Material>("Test");
    material->SetColor("_Color", color);
    renderer.SetSharedMaterial(material);
    return renderer;
}

// The window and its GL context are opened once for the suite, while gtest builds a new fixture,
// and so an empty scene, for each test. Whatever is set on the renderer therefore outlives a test
// and has to be put back in SetUp.
class GlRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The static pointer takes over ownership until TearDownTestSuite deletes it. Without a
        // context it stays null, and whyNot keeps the reason for the skip message of each test.
        window = test::OpenOffscreenWindow(Size, Size, whyNot).release();
    }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        // This has to come before the first use of Renderer(), which dereferences the window. A
        // skip in SetUp returns at once and keeps the test body from running.
        if (!window) GTEST_SKIP() << "no GL context in this environment: " << whyNot;
        Renderer().Settings = RenderSettings{};
        scene.Service<Input>().SetScreen({Size, Size});
        scene.Service<UiSystem>();
    }

    GlRenderer& Renderer() { return window->Renderer(); }

    // One full turn: the frame must run first so that the UI has its rects, then the scene is
    // drawn and the picture copied out. It also moves the scene's time on by 1/60 s and overwrites
    // pixels, so a test comparing two pictures has to keep a copy of the first.
    void Draw() {
        scene.RunFrame(1.0f / 60);  // lays out the UI
        Renderer().Draw(scene, Size, Size);
        pixels = Renderer().ReadPixels(Size, Size);
    }
    // x and y from the bottom-left corner, as screen points are.
    Rgb At(int x, int y) const {
        // The picture is stored top row first, so y is turned over: At(0, 63) reads the first
        // pixel, and At(14, 28) reads row 35, byte (35 * 64 + 14) * 4 = 9016. Both x and y must
        // lie in 0..63, as nothing checks them here.
        size_t i = (static_cast<size_t>(Size - 1 - y) * Size + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    void ExpectPixel(int x, int y, Rgb want) const {
        Rgb got = At(x, y);
        EXPECT_NEAR(got.R, want.R, Tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got.G, want.G, Tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got.B, want.B, Tolerance) << "at " << x << "," << y;
    }

    // The member hides the free function of the same name, so the call needs crumb:: to reach the
    // one that takes a scene. The same holds for AddMesh below.
    Camera& AddCamera(Vector3 position) { return crumb::AddCamera(scene, position); }
    MeshRenderer& AddMesh(const char* mesh, Vector3 position, Color color) {
        return crumb::AddMesh(scene, mesh, position, color);
    }
    Canvas& AddCanvas() {
        GameObject& object = scene.CreateObject("HUD");
        auto& canvas = object.AddComponent<Canvas>();
        object.AddComponent<RectTransform>();
        return canvas;
    }
    // Anchored at the canvas's lower-left corner, with its pivot there too.
    RectTransform& AddElement(Canvas& canvas, Rect at) {
        GameObject& object = scene.CreateObject("Element", &canvas.GetTransform());
        auto& rect = object.AddComponent<RectTransform>();
        // With both anchors on one point the size delta is the whole size, and with the pivot in
        // the corner the position is the lower-left corner. The rect {10, 20, 30, 16} thus covers
        // x 10 to 40 and y 20 to 36 in screen points.
        rect.SetAnchorMin({0, 0});
        rect.SetAnchorMax({0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition({at.X, at.Y});
        rect.SetSizeDelta({at.Width, at.Height});
        return rect;
    }

    static inline SdlBackend* window = nullptr;
    static inline std::string whyNot;
    Scene scene;
    std::vector<uint8_t> pixels;
};

TEST_F(GlRendererTest, ACubeInFrontOfTheCameraShowsItsColourLitFromItsFacingSide) {
    const Color red{0.8f, 0.2f, 0.1f, 1};
    struct Case {
        const char* Name;
        Color Light, Ambient;
        float Facing;  // the light's share on the face toward the camera (normal -z)
    };
    const RenderSettings defaults;
    // The setting holds the way the light travels, so it is negated to point at the light. The dot
    // product with the near face's normal (0, 0, -1) is then -toLight.z, cut off at zero for a
    // light from behind.
    Vector3 toLight = (-defaults.LightDirection).Normalized();
    // A face turned sideways takes the sky's and the ground's ambient in equal parts.
    auto half = [](Color a, Color b) {
        return Color{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 1};
    };
    const Case cases[] = {
        {"flat", Color::Black(), Color::White(), 0},
        {"lit", defaults.LightColor, half(defaults.SkyColor, defaults.GroundColor),
         std::max(0.0f, -toLight.z)},
    };
    AddCamera({0, 0, -3});
    AddMesh("Cube", {0, 0, 0}, red);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Renderer().Settings.LightColor = c.Light;
        // A black light marks the flat row. The other row puts all the defaults back, which also
        // undoes the sky and ground colours that the flat row left in the renderer.
        if (c.Light == Color::Black())
            Renderer().Settings.SkyColor = Renderer().Settings.GroundColor = c.Ambient;
        else
            Renderer().Settings = defaults;
        Draw();
        // The shading the renderer is held to: the surface colour times the ambient plus the
        // light's share. In the flat row red gives 0.8 * (1 + 0 * 0) = 0.8, the byte 204.
        auto lit = [&](float channel, float light, float ambient) {
            return channel * (ambient + light * c.Facing);
        };
        ExpectPixel(
            Size / 2, Size / 2,
            Expected({lit(red.r, c.Light.r, c.Ambient.r), lit(red.g, c.Light.g, c.Ambient.g),
                      lit(red.b, c.Light.b, c.Ambient.b), 1}));
        // The top-left corner, which the cube does not reach, must keep the clear colour under
        // either lighting.
        ExpectPixel(0, Size - 1, Expected(defaults.ClearColor));
    }
}

TEST_F(GlRendererTest, FacesTurnedUpTakeTheSkysAmbientAndFacesTurnedDownTheGrounds) {
    const Color white = Color::White(), sky{0.9f, 0.3f, 0.1f, 1}, ground{0.1f, 0.4f, 0.8f, 1};
    // Without a light, and with a white cube, the pixel is the ambient colour itself, so it tells
    // directly which of the two was taken.
    Renderer().Settings.LightColor = Color::Black();
    Renderer().Settings.SkyColor = sky;
    Renderer().Settings.GroundColor = ground;
    for (auto [name, eye, want] : {std::tuple{"from above", Vector3{0, 3, 0}, sky},
                                   {"from below", Vector3{0, -3, 0}, ground}}) {
        SCOPED_TRACE(name);
        // A scene for each row, so that the second view does not find the first one's camera and
        // cube. SetUp gave the screen size only to the fixture's scene, so it is set again here.
        Scene fresh;
        fresh.Service<Input>().SetScreen({Size, Size});
        // A positive pitch turns the camera down: from y 3 it needs 90 degrees to see the top
        // face, from y -3 it needs -90 to see the bottom one.
        crumb::AddCamera(fresh, eye)
            .GetTransform()
            .SetEulerAngles({eye.y > 0 ? 90.0f : -90.0f, 0, 0});
        crumb::AddMesh(fresh, "Cube", {0, 0, 0}, white);
        fresh.RunFrame(1.0f / 60);
        Renderer().Draw(fresh, Size, Size);
        // Stored in the fixture's pixels because ExpectPixel reads from there.
        pixels = Renderer().ReadPixels(Size, Size);
        ExpectPixel(Size / 2, Size / 2, Expected(want));
    }
}

// Looking straight down past a small cube onto the ground: the cube's shadow darkens the ground
// around it, less the higher the cube, and not at all without a shadow radius.
TEST_F(GlRendererTest, AShadowCasterDarkensTheGroundBelowItTheLessTheHigherItIs) {
    const Color grass{0.5f, 0.8f, 0.4f, 1};
    // The camera looks down from 12, so a cube raised to 7 is less than half as far from it as one
    // at 0.5 and looks more than twice as wide. The sampled pixel has to stay clear of the cube at
    // each height, or it would measure the cube and not the ground.
    AddCamera({0, 12, 0}).GetTransform().SetEulerAngles({90, 0, 0});
    AddMesh("Plane", {0, 0, 0}, grass);
    MeshRenderer& caster = AddMesh("Cube", {0, 0.5f, 0}, grass);
    caster.GetTransform().SetLocalScale({0.2f, 0.2f, 0.2f});
    // Just off the cube's edge, inside the shadow's dark core.
    const int x = Size / 2 + 2, y = Size / 2;
    // Green is the grass's strongest channel, so a shadow shows there with the widest range.
    // Height and radius are both set on each call, so no result depends on the call before it.
    auto groundAt = [&](float height, float radius) {
        caster.GetTransform().SetPosition({0, height, 0});
        caster.Shadow = radius;
        Draw();
        return At(x, y).G;
    };
    // A radius of zero gives the unshadowed ground that the other readings are measured against.
    // The margins of 20 and 5 steps keep rounding from passing for a shadow, while the caster at 7
    // must leave exactly the bare value.
    const int bare = groundAt(0.5f, 0), low = groundAt(0.5f, 1), high = groundAt(4, 1);
    EXPECT_LT(low, bare - 20) << "no shadow under a caster";
    EXPECT_GT(high, low + 5) << "a high caster's shadow is as dark as a low one's";
    EXPECT_LT(high, bare) << "a caster 4 m up casts no shadow";
    EXPECT_EQ(groundAt(7, 1), bare) << "a caster out of reach still casts a shadow";
}

// A foliage material sways its mesh over time; the same mesh in a plain material holds still.
TEST_F(GlRendererTest, FoliageSwaysWithTimeAndOtherMeshesHoldStill) {
    AddCamera({0, 1, -4});
    for (float x : {-1.0f, 1.0f}) {
        MeshRenderer& stalk = AddMesh("Cube", {x, 0, 0}, Color{0.3f, 0.6f, 0.2f, 1});
        stalk.GetTransform().SetLocalScale({0.3f, 2, 0.3f});
        // Both stalks get the float, the left one as zero, so the two differ in its value alone
        // and not in whether it is set.
        stalk.GetMaterial().SetFloat("_Sway", x > 0 ? 0.3f : 0.0f);  // the right one sways
    }
    Draw();
    // A copy, since the next Draw writes over pixels.
    const std::vector<uint8_t> first = pixels;
    // Draw runs one more frame itself, so the two pictures are 21 frames or 0.35 s apart.
    for (int frame = 0; frame < 20; ++frame)
        scene.RunFrame(1.0f / 60);
    Draw();
    int changedLeft = 0, changedRight = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            // Rows are taken as stored here, without turning y over, because only the column
            // decides which stalk a pixel belongs to: columns 0 to 31 count for the left one, 32
            // to 63 for the right.
            size_t i = (static_cast<size_t>(y) * Size + static_cast<size_t>(x)) * 4;
            bool changed = first[i] != pixels[i] || first[i + 1] != pixels[i + 1];
            (x < Size / 2 ? changedLeft : changedRight) += changed;
        }
    }
    // No tolerance is needed: a mesh that holds still has to give the very same bytes in both
    // pictures.
    EXPECT_EQ(changedLeft, 0);
    EXPECT_GT(changedRight, 10);
}

TEST_F(GlRendererTest, NearerMeshesHideFartherOnesAndDisabledOrUnknownOnesAreNotDrawn) {
    AddCamera({0, 0, -3});
    // Black light and white ambient make each mesh show its plain colour whichever way its faces
    // turn, so a pixel names the mesh that won it.
    Renderer().Settings.LightColor = Color::Black();
    Renderer().Settings.SkyColor = Renderer().Settings.GroundColor = Color::White();
    const Color blue{0.1f, 0.2f, 0.9f, 1}, green{0.2f, 0.7f, 0.2f, 1};
    AddMesh("Sphere", {0, 0, 0}, blue);
    // Added after the sphere, so drawing in the order of adding would paint it on top. Depth has
    // to decide instead.
    MeshRenderer& hidden = AddMesh("Cube", {0, 0, 3}, green);  // behind the sphere
    // No primitive has this name. It stands nearest to the camera, so a substitute shape drawn for
    // it would turn the middle green and fail the first check.
    AddMesh("Teapot", {0, 0, -1}, green);
    Draw();
    ExpectPixel(Size / 2, Size / 2, Expected(blue));
    // The cube now spans z -1.5 to -0.5 and its near face lies in front of the whole sphere.
    // Disabling it afterwards must bring the sphere back.
    hidden.GetTransform().SetPosition({0, 0, -1});
    Draw();
    ExpectPixel(Size / 2, Size / 2, Expected(green));
    hidden.SetEnabled(false);
    Draw();
    ExpectPixel(Size / 2, Size / 2, Expected(blue));
}

// Meshes wholly outside the view are left out before they reach the GL; one whose origin lies
// outside but whose body reaches in is still drawn.
TEST_F(GlRendererTest, WhatLiesOutsideTheViewCostsNoDrawAndWhatReachesIntoItIsDrawn) {
    AddCamera({0, 0, -3});
    Renderer().Settings.LightColor = Color::Black();
    Renderer().Settings.SkyColor = Renderer().Settings.GroundColor = Color::White();
    const Color blue{0.1f, 0.2f, 0.9f, 1}, green{0.2f, 0.7f, 0.2f, 1};
    AddMesh("Sphere", {0, 0, 0}, blue);
    AddMesh("Cube", {0, 0, -6}, green);     // behind the camera
    AddMesh("Cylinder", {9, 0, 0}, green);  // far off to the right
    AddMesh("Cone", {0, 0, 2000}, green);   // beyond the far plane
    Draw();
    // Four meshes are in the scene and the sphere alone is in view. The count starts again with
    // each Draw, which is why the next picture expects 2 and not 3.
    EXPECT_EQ(Renderer().DrawCalls(), 1);
    ExpectPixel(Size / 2, Size / 2, Expected(blue));

    // Four wide around x -3.2, the wall reaches from -5.2 to -1.2. Its origin is out of view, so a
    // test of the origin alone would drop it, but its right end shows at the left edge. The sphere
    // begins at x -0.5 and keeps the middle.
    MeshRenderer& wall = AddMesh("Cube", {-3.2f, 0, 0}, green);
    wall.GetTransform().SetLocalScale({4, 4, 1});
    Draw();
    EXPECT_EQ(Renderer().DrawCalls(), 2);
    ExpectPixel(1, Size / 2, Expected(green));
    ExpectPixel(Size / 2, Size / 2, Expected(blue));
}

TEST_F(GlRendererTest, AnImageCoversItsRectOverTheSceneAndItsFillAmountFromTheLeft) {
    const Color orange{1, 0.5f, 0, 1};
    Canvas& canvas = AddCanvas();
    auto& image = AddElement(canvas, {10, 20, 30, 16}).GetGameObject().AddComponent<Image>();
    image.Tint = orange;
    // The scene has no camera and no mesh, so wherever the image does not cover, the clear colour
    // shows.
    const Rgb clear = Expected(RenderSettings{}.ClearColor);
    struct Case {
        float Fill;
        Rgb Left, Right, Below;  // at x 14 and 36 inside the rows, and under the rect
    };
    // The rect spans x 10 to 40. At half fill 15 of its 30 points are covered, up to x 25, so 14
    // is inside and 36 is not.
    const Case cases[] = {
        {1.0f, Expected(orange), Expected(orange), clear},
        {0.5f, Expected(orange), clear, clear},
        {0.0f, clear, clear, clear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fill);
        image.SetFillAmount(c.Fill);
        Draw();
        ExpectPixel(14, 28, c.Left);
        ExpectPixel(36, 28, c.Right);
        ExpectPixel(14, 17, c.Below);
        ExpectPixel(41, 28, clear);  // just right of the rect
    }
    // The last case left the image empty. It is filled again so that a clear pixel can come only
    // from the disabled canvas.
    image.SetFillAmount(1);
    canvas.SetEnabled(false);
    Draw();
    ExpectPixel(14, 28, clear);
}

TEST_F(GlRendererTest, AScreenCanvasOfAHigherSortOrderIsDrawnAbove) {
    Canvas& low = AddCanvas();
    Canvas& high = AddCanvas();
    low.SortOrder = 5;
    high.SortOrder = 9;
    const Color under{0, 0, 1, 1}, over{1, 1, 0, 1};
    // The image of the higher canvas is made first, so drawing images in the order they were made
    // would leave the lower one's blue on top.
    AddElement(high, {0, 0, 32, 32}).GetGameObject().AddComponent<Image>().Tint = over;
    AddElement(low, {0, 0, 32, 32}).GetGameObject().AddComponent<Image>().Tint = under;
    Draw();
    ExpectPixel(16, 16, Expected(over));
}

TEST_F(GlRendererTest, ALabelDrawsItsTextInsideItsRect) {
    if (!Renderer().HasFont()) GTEST_SKIP() << "no font installed";
    Canvas& canvas = AddCanvas();
    auto& label = AddElement(canvas, {0, 16, 64, 32}).GetGameObject().AddComponent<TextLabel>();
    label.SetText("MM");
    label.FontSize = 24;
    label.Tint = Color::Black();
    Draw();
    int dark = 0, darkOutside = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            // The text is black and nothing else dark is in the scene, so a low red value marks a
            // glyph. The rect is as wide as the picture and covers rows 16 to 47, so text can
            // stray only above or below it.
            bool isDark = At(x, y).R < 60;
            (y >= 16 && y < 48 ? dark : darkOutside) += isDark;
        }
    }
    EXPECT_GT(dark, 40);
    EXPECT_EQ(darkOutside, 0);
}

// A mesh's corners quantised to a tenth of a millimetre, so that corners one generator
// makes twice (a seam, a pole) count as one.
using Corner = std::tuple<long, long, long>;
// Rounded to whole numbers, corners that differ by float noise compare equal and can serve as map
// keys: 0.5 becomes 5000, and -0.00001 becomes 0.
Corner CornerOf(Vector3 p) {
    auto q = [](float v) { return std::lround(v * 10000.0f); };
    return {q(p.x), q(p.y), q(p.z)};
}

// Closed: every edge of a triangle is run the other way by exactly one other triangle.
bool IsClosed(const MeshData& mesh, std::string& firstOpen) {
    std::map<std::pair<Corner, Corner>, int> edges;
    for (size_t i = 0; i < mesh.Indices.size(); i += 3) {
        for (size_t k = 0; k < 3; ++k) {
            Corner a = CornerOf(mesh.Vertices[mesh.Indices[i + k]].Position);
            Corner b = CornerOf(mesh.Vertices[mesh.Indices[i + (k + 1) % 3]].Position);
            // Each run of an edge counts one up for its own direction and one down for the
            // reverse. A neighbour running it the other way brings both entries back to zero,
            // while a border edge, such as a plane's, stays at 1 and -1. An edge whose ends round
            // to the same corner cancels itself.
            ++edges[{a, b}];
            --edges[{b, a}];
        }
    }
    // The map is ordered, so the edge reported is the same on each run. firstOpen is written only
    // when the mesh is open.
    for (const auto& [edge, balance] : edges) {
        if (balance != 0) {
            auto [x, y, z] = edge.first;
            firstOpen = "an open edge from (" + std::to_string(x) + ", " + std::to_string(y) +
                        ", " + std::to_string(z) + ") in 1/10000 m";
            return false;
        }
    }
    return true;
}

TEST(GlMeshesTest, PrimitivesHaveTheirDocumentedExtentsAreClosedAndFaceOutward) {
    struct Case {
        const char* Name;
        Vector3 Max;
        bool Closed, Convex;  // convex about the origin, so every face turns away from it
    };
    // Min is expected at -Max, so each mesh must be centred on the origin. The disc is flat at y
    // 0: its faces lie in a plane through the origin and their centroids have no outward part, so
    // it is not marked convex and gets no facing check.
    const Case cases[] = {{"Cube", {0.5f, 0.5f, 0.5f}, true, true},
                          {"Plane", {5, 0, 5}, false, false},
                          {"Sphere", {0.5f, 0.5f, 0.5f}, true, true},
                          {"Capsule", {0.5f, 1, 0.5f}, true, true},
                          {"Cylinder", {0.5f, 1, 0.5f}, true, true},
                          {"LowPolyCylinder", {0.5f, 1, 0.5f}, true, true},
                          {"LowPolySphere", {0.5f, 0.5f, 0.5f}, true, true},
                          {"Cone", {0.5f, 0.5f, 0.5f}, true, true},
                          {"Wedge", {0.5f, 0.5f, 0.5f}, true, true},
                          {"Disc", {0.5f, 0, 0.5f}, true, false}};
    // A primitive added without a row here fails at this line instead of going untested.
    ASSERT_EQ(PrimitiveMeshNames().size(), std::size(cases)) << "a mesh without a case here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto smooth = PrimitiveMesh(c.Name);
        ASSERT_TRUE(smooth);
        // Started beyond the opposite ends, so the first vertex replaces both. A mesh without
        // vertices would keep them and fail the extents.
        Vector3 max{-1e9f, -1e9f, -1e9f}, min{1e9f, 1e9f, 1e9f};
        for (const MeshVertex& v : smooth->Vertices) {
            max = {std::max(max.x, v.Position.x), std::max(max.y, v.Position.y),
                   std::max(max.z, v.Position.z)};
            min = {std::min(min.x, v.Position.x), std::min(min.y, v.Position.y),
                   std::min(min.z, v.Position.z)};
        }
        EXPECT_TRUE(Vector3::Approximately(max, c.Max, 1e-3f));
        EXPECT_TRUE(Vector3::Approximately(min, -c.Max, 1e-3f));
        std::string open;
        EXPECT_EQ(IsClosed(*smooth, open), c.Closed) << open;

        // What the renderer uploads: the faceted copy, each corner carrying its face's normal.
        const MeshData mesh = Faceted(*smooth);
        ASSERT_EQ(mesh.Indices.size(), smooth->Indices.size());
        ASSERT_GT(mesh.Indices.size(), 0u);
        ASSERT_EQ(mesh.Indices.size() % 3, 0u);
        for (size_t i = 0; i < mesh.Indices.size(); i += 3) {
            const MeshVertex& a = mesh.Vertices[mesh.Indices[i]];
            const MeshVertex& b = mesh.Vertices[mesh.Indices[i + 1]];
            const MeshVertex& d = mesh.Vertices[mesh.Indices[i + 2]];
            // The winding gives the direction and twice the area gives the length, so a triangle
            // with two equal corners comes out near zero. That is ruled out first, since the
            // normalised face is compared with the corner normals below.
            Vector3 face = Vector3::Cross(b.Position - a.Position, d.Position - a.Position);
            ASSERT_GT(face.Magnitude(), 1e-7f) << "degenerate triangle " << i / 3;
            for (const MeshVertex* v : {&a, &b, &d}) {
                ASSERT_NEAR(v->Normal.Magnitude(), 1, 1e-4f) << "triangle " << i / 3;
                ASSERT_GT(Vector3::Dot(v->Normal, face.Normalized()), 0.9999f)
                    << "triangle " << i / 3;
            }
            // In a solid that is convex about the origin, the way from the origin to a face's
            // middle already points outward: for the cube's +x side the centroid has x 0.5 and the
            // normal must agree with it. The plane is checked against up instead.
            Vector3 centroid = (a.Position + b.Position + d.Position) / 3;
            Vector3 out = c.Convex ? centroid : Vector3::Up();
            if (c.Convex || c.Name == std::string("Plane")) {
                ASSERT_GT(Vector3::Dot(face, out), 0) << "triangle " << i / 3;
            }
        }
    }
    EXPECT_FALSE(PrimitiveMesh("Teapot"));
}

// The start screen's kind of view: a camera high over a wide ground, a field laid a hair above
// it and a trunk standing on it. Depth is finest there, so a vertex stage short of precision
// loses the field under the ground and the trunk's foot.
struct FarmView {
    static constexpr int Width = 160, Height = 90;
    static constexpr Color Ground{0.3f, 0.55f, 0.2f, 1}, Soil{0.45f, 0.3f, 0.15f, 1};
    static constexpr Vector3 FieldAt{-3, 0.01f, 4};

    static void Build(Scene& scene) {
        scene.Service<Input>().SetScreen({Width, Height});
        // Pitched 45 degrees from 9 up, the view's centre line meets the ground 9 further on, at z
        // 1. The field then lies a little beyond the middle and to the left.
        AddCamera(scene, {0, 9, -8}).GetTransform().SetEulerAngles({45, 0, 0});
        // The plane mesh is 10 wide, so this scale gives a ground of 80 by 80 and the next one a
        // field of 4 by 4.
        AddMesh(scene, "Plane", {0, 0, 0}, Ground).GetTransform().SetLocalScale({8, 1, 8});
        AddMesh(scene, "Plane", FieldAt, Soil).GetTransform().SetLocalScale({0.4f, 1, 0.4f});
        AddMesh(scene, "Cylinder", {2, 0.8f, 1}, {0.4f, 0.25f, 0.1f, 1})
            .GetTransform()
            .SetLocalScale({0.35f, 1.6f, 0.35f});
    }

    // RGBA, top row first; empty with the reason when there is no such context here.
    static std::vector<uint8_t> Draw(bool gles, std::string& whyNot) {
        SdlOptions options;
        options.Width = Width;
        options.Height = Height;
        options.Gles = gles;
        options.AllowOffscreen = true;
        options.FixedFrameTime = 1.0f / 60;
        // Each call opens its own window and closes it on return, so the two contexts are not
        // alive together. The scene is built afresh as well and run for one equal frame, leaving
        // the GL variant as the difference between the pictures.
        auto window = SdlBackend::Open(options, whyNot);
        if (!window) return {};
        Scene scene;
        Build(scene);
        scene.RunFrame(1.0f / 60);
        window->Renderer().Draw(scene, Width, Height);
        return window->Renderer().ReadPixels(Width, Height);
    }
};

TEST(GlesRenderingTest, OpenGlEsDrawsTheSamePictureAsOpenGl) {
    // Has to be set before the first window opens, because SDL picks its video driver when video
    // starts. The final 1 replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string whyNot;
    const std::vector<uint8_t> gl = FarmView::Draw(false, whyNot);
    if (gl.empty()) GTEST_SKIP() << "no GL context in this environment: " << whyNot;
    const std::vector<uint8_t> gles = FarmView::Draw(true, whyNot);
    // A missing desktop GL context skips the test, but once that one has worked a missing ES
    // context is a failure.
    ASSERT_EQ(gles.size(), gl.size()) << "no OpenGL ES context: " << whyNot;

    // The field must be in the picture, or the comparison proves nothing.
    Scene probe;
    FarmView::Build(probe);
    // Screen points count from the bottom and the picture from the top, so the row is turned over
    // below. The bounds are asserted first because the result is used as an index.
    Vector3 field = Camera::Main(probe)->WorldToScreenPoint(FarmView::FieldAt);
    ASSERT_TRUE(field.x >= 0 && field.x < FarmView::Width && field.y >= 0 &&
                field.y < FarmView::Height);
    size_t at =
        (static_cast<size_t>(FarmView::Height - 1 - static_cast<int>(field.y)) * FarmView::Width +
         static_cast<size_t>(field.x)) *
        4;
    // Both lie flat and are lit alike, so the field's pixel is nearer soil than grass.
    auto distance = [&](Color c) {
        Rgb want = Expected(c);
        return std::abs(gl[at] - want.R) + std::abs(gl[at + 1] - want.G) +
               std::abs(gl[at + 2] - want.B);
    };
    EXPECT_LT(distance(FarmView::Soil), distance(FarmView::Ground))
        << "the field is not where the camera should see it";

    int worst = 0;
    // Starts past the end so that the first real difference becomes the minimum. A channel may be
    // off by one for rounding, and worst still records it.
    size_t differing = 0, firstDiffering = gl.size();
    for (size_t i = 0; i < gl.size(); ++i) {
        int d = std::abs(gl[i] - gles[i]);
        worst = std::max(worst, d);
        if (d > 1) {
            ++differing;
            firstDiffering = std::min(firstDiffering, i);
        }
    }
    // The index counts channel bytes: byte 1000 is pixel 250, which is column 90 of row 1 at a
    // width of 160.
    EXPECT_EQ(differing, 0u) << "worst channel difference " << worst << ", first at pixel "
                             << firstDiffering / 4 % FarmView::Width << ","
                             << firstDiffering / 4 / FarmView::Width << " from the top left";
}

TEST(RichTextTest, TagsAreTakenOutAndColourTagsTintWhatTheyEnclose) {
    const Color base = Color::Black(), red{1, 0, 0, 1};
    struct Case {
        const char* Text;
        std::vector<TextRun> Runs;
    };
    // Known tags vanish and neighbouring text of one tint joins into a single run, as in "12
    // coins". What is no tag stays as text, like <3>. A colour that cannot be read loses its tag
    // and keeps the base tint; "-1FFFF" has the right length, but its sign must not pass as part
    // of a number.
    const Case cases[] = {
        {"plain", {{"plain", base}}},
        {"<b>12</b> coins", {{"12 coins", base}}},
        {"a<color=#FF0000>b</color>c", {{"a", base}, {"b", red}, {"c", base}}},
        {"<color=red>x<size=40>y</size></color>", {{"xy", red}}},
        {"1 < 2 and <3>", {{"1 < 2 and <3>", base}}},
        {"<color=#nothex>z</color>", {{"z", base}}},
        {"<color=#-1FFFF>z</color>", {{"z", base}}},
        {"<color=\"#ff0000\">q</color>", {{"q", red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        auto runs = ParseRichText(c.Text, base);
        ASSERT_EQ(runs.size(), c.Runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].Text, c.Runs[i].Text);
            EXPECT_EQ(runs[i].Tint, c.Runs[i].Tint);
        }
    }
}

}  // namespace
}  // namespace crumb
