#pragma once
// A small forward renderer on OpenGL 3.3 core or OpenGL ES 3.0, run at the frame's render
// phase: every enabled MeshRenderer's primitive mesh, faceted, lit by one directional light
// and a sky-and-ground ambient from the main camera (all renderers of one mesh in one instanced
// draw), then the blob shadows of renderers that cast one, the translucent meshes, particles
// as round points, then the UI.
//
// It draws into the framebuffer of the GL context that is current when it is made and used;
// making that context is the platform's business.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.hpp"

namespace crumb {

class Scene;

struct RenderSettings {
    Color ClearColor{0.56f, 0.76f, 0.93f, 1.0f};
    // The direction the light travels; it shines from the upper left behind the viewer.
    Vector3 LightDirection{-0.32f, -0.77f, 0.55f};
    Color LightColor{0.50f, 0.47f, 0.42f, 1};
    // The ambient light of faces turned straight up and straight down; between them it blends.
    Color SkyColor{0.66f, 0.70f, 0.78f, 1};
    Color GroundColor{0.52f, 0.47f, 0.42f, 1};
    // Blob shadows lie on this height, darkest under an object standing on it.
    float GroundHeight = 0.0f;
    Color ShadowColor{0.10f, 0.14f, 0.08f, 0.42f};
};

// Reads a GL entry point by name (SDL_GL_GetProcAddress).
using GlProcLoader = void* (*)(const char*);

class GlRenderer {
public:
    // Needs the context current. Null with the reason when an entry point or a shader fails.
    // `gles` picks the shading language's ES dialect. Without a font file labels are not drawn.
    static std::unique_ptr<GlRenderer> Create(GlProcLoader load, bool gles,
                                              const std::filesystem::path& fontFile,
                                              std::string& error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    RenderSettings Settings;

    // "4.5 (Core Profile) Mesa ..." and the like.
    const std::string& Version() const;
    // What draws: "llvmpipe (LLVM 15.0.6, 256 bits)" for Mesa's software renderer.
    const std::string& Device() const;
    bool HasFont() const;

    // Draws one frame of the scene into a framebuffer of this size in pixels.
    void Draw(Scene& scene, int width, int height);
    // The framebuffer's pixels as RGBA bytes, top row first.
    std::vector<uint8_t> ReadPixels(int width, int height) const;

    // The draw calls the last Draw issued, meshes, particles and UI together.
    int DrawCalls() const;

    // The colour a material is drawn with ; without a "_Color", white.
    Color ColorOf(const class Material* material) const;

private:
    struct Impl;
    explicit GlRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

// Writes RGBA bytes (top row first) as a PNG; false with the reason.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace crumb
