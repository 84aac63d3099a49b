/*
 * Draws a scene with desktop OpenGL or OpenGL ES and reads the finished picture back. Create loads
 * the driver's functions, compiles the programs and uploads the meshes and font atlas, and needs a
 * current GL context, as do the later GL calls. Draw then collects the visible objects into lists
 * and issues them in a fixed order: opaque meshes, ground shadows, blended meshes, particles, UI
 * in the world and last UI on the screen. That order matters, since the later passes blend over
 * the earlier ones and no longer write depth. The GL objects, lists and buffers live in Impl and
 * are reused from frame to frame.
 */
#include "engine/render/GlRenderer.hpp"

// Must come before the GL header, which then declares the function pointer types but no functions.
// Nothing links against a GL library; GlFunctions finds the entry points at run time.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "engine/camera/Camera.hpp"
#include "engine/particles/ParticleSystem.hpp"
#include "engine/render/GlMeshes.hpp"
#include "engine/render/GlText.hpp"
#include "engine/render/GlUi.hpp"
#include "engine/render/Material.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"

#ifndef GL_PROGRAM_POINT_SIZE
// A desktop GL switch that the GLES header does not define. Draw enables it there, as desktop GL
// otherwise ignores the size a vertex shader writes.
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif

namespace crumb {

namespace {

// The entry points used here, the same for desktop GL and GLES.
#define CRUMB_GL_FUNCTIONS(X)                                    \
    X(PFNGLGETSTRINGPROC, GetString)                             \
    X(PFNGLVIEWPORTPROC, Viewport)                               \
    X(PFNGLCLEARCOLORPROC, ClearColor)                           \
    X(PFNGLCLEARPROC, Clear)                                     \
    X(PFNGLENABLEPROC, Enable)                                   \
    X(PFNGLDISABLEPROC, Disable)                                 \
    X(PFNGLCULLFACEPROC, CullFace)                               \
    X(PFNGLFRONTFACEPROC, FrontFace)                             \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                             \
    X(PFNGLDEPTHMASKPROC, DepthMask)                             \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                             \
    X(PFNGLCREATESHADERPROC, CreateShader)                       \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                       \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                     \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)               \
    X(PFNGLDELETESHADERPROC, DeleteShader)                       \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                     \
    X(PFNGLATTACHSHADERPROC, AttachShader)                       \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                         \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)             \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                     \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)           \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)               \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)               \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                           \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                           \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                             \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                             \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                 \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)           \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                           \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                           \
    X(PFNGLBUFFERDATAPROC, BufferData)                           \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)         \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)     \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)         \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                           \
    X(PFNGLGENTEXTURESPROC, GenTextures)                         \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                         \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                     \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                           \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                   \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                         \
    X(PFNGLREADPIXELSPROC, ReadPixels)

// The list above is expanded twice, once into members and once into loads, so a new entry point
// needs only one new line there.
struct GlFunctions {
#define CRUMB_GL_MEMBER(type, name) type name = nullptr;
    CRUMB_GL_FUNCTIONS(CRUMB_GL_MEMBER)
#undef CRUMB_GL_MEMBER

    // False with the missing entry point's name.
    bool Load(GlProcLoader load, std::string& error) {
// The name is both the member and, with "gl" put before it, the driver's symbol: Viewport loads
// "glViewport". The first one missing ends Load and leaves the later members null.
#define CRUMB_GL_LOAD(type, name)                    \
    name = reinterpret_cast<type>(load("gl" #name)); \
    if (!name) {                                     \
        error = "the GL driver lacks gl" #name;      \
        return false;                                \
    }
        CRUMB_GL_FUNCTIONS(CRUMB_GL_LOAD)
#undef CRUMB_GL_LOAD
        return true;
    }
};

// Shader bodies shared by both dialects; the version line and precision come first.
// One instance per mesh renderer: its model and normal matrices, tint and sway come as
// instance attributes, so every renderer of one mesh is one draw call. A swaying instance
// (foliage) bends the more the higher a vertex stands over its origin, in a phase set by where
// it stands, so a field ripples rather than nodding as one.
// Light: the sun plus a hemisphere ambient, faces turned up taking the sky's colour and faces
// turned down the ground's. Every face is flat (its corners share its normal), so lighting its
// corners lights it as evenly as lighting each pixel would, and a pixel only passes its colour
// on: a software renderer spends nearly all of a frame on pixels.
constexpr const char* LitVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in mat3 aNormalMatrix;
layout(location = 9) in vec4 aColor;
layout(location = 10) in float aSway;
uniform mat4 uViewProjection;
uniform float uTime;
uniform vec3 uToLight;
uniform vec3 uLight;
uniform vec3 uSky;
uniform vec3 uGround;
out vec4 vColor;
out vec4 vTint;
out vec2 vLocal;
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    vec3 origin = aModel[3].xyz;
    float lift = max(world.y - origin.y, 0.0);
    float phase = uTime * 1.8 + origin.x * 0.7 + origin.z * 0.45;
    world.xz += aSway * lift * vec2(sin(phase), 0.6 * sin(phase * 0.77 + 1.3));
    vec3 n = normalize(aNormalMatrix * aNormal);
    float diffuse = max(dot(n, uToLight), 0.0);
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vColor = vec4(aColor.rgb * (ambient + uLight * diffuse), aColor.a);
    vTint = aColor;
    vLocal = aPosition.xz;
    gl_Position = uViewProjection * world;
})";

// Blending and depth are set by Draw, so the opaque and blended meshes share this program.
constexpr const char* LitFragmentShader = R"(
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
})";

// A soft disc (a blob shadow) fades from its centre to its rim. A program of its own rather
// than a branch in the lit one: a software renderer runs both sides of a branch on every
// pixel, and the opaque meshes cover most of the screen.
constexpr const char* SoftDiscFragmentShader = R"(
in vec4 vTint;
in vec2 vLocal;
out vec4 fragColor;
void main() {
    float edge = 1.0 - smoothstep(0.25, 0.5, length(vLocal));
    fragColor = vec4(vTint.rgb, vTint.a * edge);
})";

// Turns a particle's size in world units into pixels, smaller with distance. With uPixelsPerUnit
// at 623.5, a size of 0.1 at depth 10 gives about 6.2 pixels. The floor of 0.01 keeps the division
// sound for points at or behind the eye.
constexpr const char* PointVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in float aSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform float uPixelsPerUnit;
out vec4 vColor;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    gl_PointSize = clamp(aSize * uPixelsPerUnit / max(gl_Position.w, 0.01), 1.0, 128.0);
    vColor = aColor;
})";

// Cuts the square point down to a disc: gl_PointCoord runs from 0 to 1 across it and is moved to
// -1 to 1, so that the rim lies at distance 1.
constexpr const char* PointFragmentShader = R"(
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec2 d = gl_PointCoord * 2.0 - 1.0;
    if (dot(d, d) > 1.0) discard;
    fragColor = vColor;
})";

// Serves both UI passes. Only the projection differs: the camera's for world layers, pixels for
// screen layers. The shape is the same at a quad's corners, so interpolating it leaves it
// unchanged.
constexpr const char* UiVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aShape;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
out float vShape;
void main() {
    vUv = aUv;
    vColor = aColor;
    vShape = aShape;
    gl_Position = uProjection * vec4(aPosition, 1.0);
})";

// Shape 0 is a solid quad, 1 a disc filling it, 2 a glyph from the font atlas.
constexpr const char* UiFragmentShader = R"(
in vec2 vUv;
in vec4 vColor;
in float vShape;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
    float alpha = 1.0;
    if (vShape > 1.5) {
        alpha = texture(uAtlas, vUv).r;
    } else if (vShape > 0.5) {
        vec2 d = vUv * 2.0 - 1.0;
        alpha = clamp((1.0 - length(d)) * 40.0, 0.0, 1.0);
    }
    if (alpha <= 0.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * alpha);
})";

glm::vec3 ToGlm(Vector3 v) {
    return {v.x, v.y, v.z};
}

// Position and rotation without scale. Gather adds the scale for meshes, while Draw inverts the
// bare pose for the camera, so a scaled camera object does not distort the view. The glm
// quaternion constructor used here takes w first.
glm::mat4 PoseMatrix(const Transform& t) {
    Quaternion q = t.Rotation();
    return glm::translate(glm::mat4(1), ToGlm(t.Position())) *
           glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z));
}

// Alpha comes along in w; ColorOf depends on it, since Gather sorts meshes into opaque and blended
// by it.
Color RgbOf(Vector4 v) {
    return {v.x, v.y, v.z, v.w};
}

// False, with the driver's log after `what`, when a shader or program lacks `status`.
template <class GetIv, class GetLog>
bool Succeeded(GLuint object, GLenum status, GetIv getIv, GetLog getLog, const char* what,
               std::string& error) {
    GLint ok = 0;
    getIv(object, status, &ok);
    if (ok) return true;
    // Zeroed, so that the message still ends properly if the driver writes no log; a longer log is
    // cut to fit.
    char log[1024] = {};
    getLog(object, sizeof log, nullptr, log);
    error = std::string(what) + log;
    return false;
}

// Plain handles, which copying does not duplicate in GL. The entries in Impl::meshes are the ones
// that get deleted, in the destructor of Impl.
struct GpuMesh {
    GLuint Vao = 0, Vbo = 0, Ibo = 0;
    GLsizei IndexCount = 0;
    float Radius = 0;  // of the sphere round its origin that holds every vertex
};

// The six planes of the view volume, each facing in, from the view-projection matrix's rows.
struct Frustum {
    // In each plane xyz is the normal and w the offset: a point p lies inside when dot(xyz, p) + w
    // is not negative.
    glm::vec4 Planes[6];

    // Works for clip space with depth from -1 to 1, as the projection in Draw gives. A projection
    // with depth from 0 to 1 would need a different near plane.
    explicit Frustum(const glm::mat4& m) {
        const glm::vec4 row[4] = {glm::row(m, 0), glm::row(m, 1), glm::row(m, 2), glm::row(m, 3)};
        for (int axis = 0; axis < 3; ++axis) {
            // A point is in view when -w <= x <= w in clip space, and likewise for y and z. Each
            // half is the sum or the difference of the matrix's last row and the axis's row.
            Planes[2 * axis] = row[3] + row[axis];
            Planes[2 * axis + 1] = row[3] - row[axis];
        }
        // With normals of length 1 the plane equation gives distances in world units, which Sees
        // can compare with a radius.
        for (glm::vec4& p : Planes)
            p /= glm::length(glm::vec3(p));
    }

    // Rejects a sphere only when it lies wholly behind one plane. One near a corner of the view
    // may pass without being visible, which costs a draw but loses nothing from the picture.
    bool Sees(const glm::vec3& centre, float radius) const {
        for (const glm::vec4& p : Planes)
            if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
        return true;
    }
};

// Absolute values, because a mirrored object has negative scale but the same extent. The largest
// axis keeps the bounding sphere big enough under uneven scale.
float LargestScale(Vector3 scale) {
    return std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
}

// Mesh points into Impl::meshes, whose map nodes stay put. Depth is used only for sorting in
// Gather.
struct DrawItem {
    const GpuMesh* Mesh;
    glm::mat4 Model;
    Color Tint;
    float Sway;
    float Depth;
};

// What the lit shader reads per instance, in its attributes' order.
struct InstanceData {
    // Uploaded as raw bytes. SetUpInstanceAttributes steps through the matrices by 16 and 12 bytes
    // a column, so they must stay packed floats.
    glm::mat4 Model;
    glm::mat3 NormalMatrix;
    float R, G, B, A, Sway;
};
// Locations 0 and 1 hold position and normal. From here the model matrix takes 2 to 5, the normal
// matrix 6 to 8, tint 9 and sway 10, as the lit vertex shader declares them.
constexpr GLuint FirstInstanceAttribute = 2;

// Init describes this layout to GL as offsets counted in floats (0, 3, 5 and 9), so a field moved
// here must be moved there and in the shader too.
struct UiVertex {
    float X, Y, Z, U, V, R, G, B, A, Shape;
};

// Its offsets in Init are 0, 3 and 4, counted in floats.
struct PointVertex {
    float X, Y, Z, Size, R, G, B, A;
};

}  // namespace

struct GlRenderer::Impl {
    GlFunctions gl;
    bool gles = false;
    std::string version, device;
    GLuint litProgram = 0, discProgram = 0, pointProgram = 0, uiProgram = 0;
    // Filled once by UploadMeshes. Draw items and `disc` keep pointers to the values, so entries
    // must not be erased while the renderer is in use.
    std::map<std::string, GpuMesh, std::less<>> meshes;
    // Names already warned about, so that a missing mesh is reported once and not on every frame.
    std::set<std::string, std::less<>> unknownMeshes;
    GLuint dynamicVao[2] = {}, dynamicVbo[2] = {};  // points, UI
    GLuint atlas = 0;
    FontAtlas font;
    // Refilled by Gather for each frame with a camera; clearing them keeps their memory for the
    // next one.
    std::vector<DrawItem> opaque, blended, shadows;
    std::vector<InstanceData> instances;
    // One buffer shared by the vertex arrays of the meshes. Its contents last for one draw, as
    // DrawInstances refills it each time.
    GLuint instanceVbo = 0;
    // The mesh that AddShadow draws with, an entry of `meshes` set by UploadMeshes.
    const GpuMesh* disc = nullptr;
    int drawCalls = 0;
    std::vector<PointVertex> points;
    std::vector<UiVertex> uiVertices;

    ~Impl();
    bool Init(GlProcLoader load, bool useGles, const std::filesystem::path& fontFile,
              std::string& error);
    GLuint Compile(const char* vertex, const char* fragment, std::string& error);
    void UploadMeshes();
    void SetUpInstanceAttributes();
    void SetUpDynamic(int slot, const std::vector<std::pair<GLint, size_t>>& attributes,
                      size_t stride);
    void UploadAtlas();
    GLint Uniform(GLuint program, const char* name) { return gl.GetUniformLocation(program, name); }

    void Gather(Scene& scene, const GlRenderer& owner, const Frustum& view, Vector3 eye,
                Vector3 forward);
    void AddShadow(const Transform& t, float radius, const RenderSettings& s, const Frustum& view);
    void UseLit(const glm::mat4& viewProjection, const RenderSettings& s, float time,
                GLuint program);
    void DrawMeshes(const std::vector<DrawItem>& items);
    void DrawInstances(const std::vector<DrawItem>& items, size_t first, size_t end);
    void DrawParticles(Scene& scene, const glm::mat4& viewProjection, float pixelsPerUnit);
    void DrawUi(const std::vector<UiLayer>& layers, bool worldSpace, const glm::mat4& projection);
};

// Deletes GL objects, so the context they were made in must still exist and be current.
GlRenderer::Impl::~Impl() {
    if (!gl.DeleteProgram) return;
    for (auto& [name, m] : meshes) {
        gl.DeleteVertexArrays(1, &m.Vao);
        gl.DeleteBuffers(1, &m.Vbo);
        gl.DeleteBuffers(1, &m.Ibo);
    }
    // Some of these names are still 0 when Init stopped at a shader; GL ignores zeros in these
    // calls.
    gl.DeleteVertexArrays(2, dynamicVao);
    gl.DeleteBuffers(2, dynamicVbo);
    gl.DeleteBuffers(1, &instanceVbo);
    if (atlas) gl.DeleteTextures(1, &atlas);
    for (GLuint p : {litProgram, discProgram, pointProgram, uiProgram})
        if (p) gl.DeleteProgram(p);
}

// Returns 0 with the reason in `error` when a stage does not compile or the program does not link,
// and leaves no GL object behind. It reads `gles`, so Init sets that first.
GLuint GlRenderer::Impl::Compile(const char* vertex, const char* fragment, std::string& error) {
    // Positions need highp: at mediump a field laid just above the ground and the foot of a
    // trunk get depths no finer than the ground's, and it covers them. Colours are fine at
    // mediump, which phones shade faster.
    const char* vertexHeader =
        gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    const char* fragmentHeader =
        gles ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n";
    GLuint program = gl.CreateProgram();
    for (auto [kind, header, body] : {std::tuple{GL_VERTEX_SHADER, vertexHeader, vertex},
                                      {GL_FRAGMENT_SHADER, fragmentHeader, fragment}}) {
        GLuint shader = gl.CreateShader(kind);
        const char* parts[2] = {header, body};
        // GL joins the two strings into one source. The header has to come first, because #version
        // must precede the shader's other code; the null lengths mean that both strings end in a
        // zero byte.
        gl.ShaderSource(shader, 2, parts, nullptr);
        gl.CompileShader(shader);
        if (!Succeeded(shader, GL_COMPILE_STATUS, gl.GetShaderiv, gl.GetShaderInfoLog,
                       "a shader does not compile: ", error)) {
            gl.DeleteShader(shader);
            // Also frees a vertex shader attached in the first round, which was already marked for
            // deletion.
            gl.DeleteProgram(program);
            return 0;
        }
        gl.AttachShader(program, shader);
        gl.DeleteShader(shader);  // kept alive by the program
    }
    gl.LinkProgram(program);
    if (!Succeeded(program, GL_LINK_STATUS, gl.GetProgramiv, gl.GetProgramInfoLog,
                   "a shader program does not link: ", error)) {
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

void GlRenderer::Impl::UploadMeshes() {
    // Made before the loop, since each mesh's vertex array records this buffer in
    // SetUpInstanceAttributes.
    gl.GenBuffers(1, &instanceVbo);
    for (std::string_view name : PrimitiveMeshNames()) {
        // Even the smooth shapes are uploaded with flat faces, which the lit shader counts on when
        // it computes light at the corners only.
        MeshData data = Faceted(*PrimitiveMesh(name));
        GpuMesh m;
        gl.GenVertexArrays(1, &m.Vao);
        gl.BindVertexArray(m.Vao);
        gl.GenBuffers(1, &m.Vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, m.Vbo);
        gl.BufferData(GL_ARRAY_BUFFER,
                      static_cast<GLsizeiptr>(data.Vertices.size() * sizeof(MeshVertex)),
                      data.Vertices.data(), GL_STATIC_DRAW);
        gl.GenBuffers(1, &m.Ibo);
        // The bound vertex array remembers the index buffer, so drawing later needs only the
        // vertex array.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.Ibo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER,
                      static_cast<GLsizeiptr>(data.Indices.size() * sizeof(uint16_t)),
                      data.Indices.data(), GL_STATIC_DRAW);
        // Attribute 0 is the position at offset 0, attribute 1 the normal one Vector3 further on.
        for (GLuint a : {0u, 1u}) {
            gl.EnableVertexAttribArray(a);
            gl.VertexAttribPointer(a, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                   reinterpret_cast<void*>(a * sizeof(Vector3)));
        }
        // Binds another array buffer, but the two attributes above keep reading m.Vbo: each
        // records its buffer when its pointer is set.
        SetUpInstanceAttributes();
        m.IndexCount = static_cast<GLsizei>(data.Indices.size());
        // The farthest vertex from the origin, not from the shape's middle, because Gather tests a
        // sphere about the object's position. For the unit cube that is about 0.866.
        for (const MeshVertex& v : data.Vertices)
            m.Radius = std::max(m.Radius, v.Position.Magnitude());
        meshes.emplace(std::string(name), m);
    }
    // Taken after the loop; at() throws if the list of primitive names has no "Disc".
    disc = &meshes.at("Disc");
    // Unbound so that a later index buffer binding cannot change the last mesh's vertex array.
    gl.BindVertexArray(0);
}

// The bound mesh's vertex array reads the instance buffer one element per instance: four
// columns of the model matrix, three of the normal matrix, the tint and the sway.
void GlRenderer::Impl::SetUpInstanceAttributes() {
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // An attribute holds at most four floats, so a matrix is passed as one attribute per column.
    // The order must follow the shader's locations, as they are numbered by counting up.
    const std::pair<GLint, size_t> parts[] = {{4, offsetof(InstanceData, Model)},
                                              {4, offsetof(InstanceData, Model) + 16},
                                              {4, offsetof(InstanceData, Model) + 32},
                                              {4, offsetof(InstanceData, Model) + 48},
                                              {3, offsetof(InstanceData, NormalMatrix)},
                                              {3, offsetof(InstanceData, NormalMatrix) + 12},
                                              {3, offsetof(InstanceData, NormalMatrix) + 24},
                                              {4, offsetof(InstanceData, R)},
                                              {1, offsetof(InstanceData, Sway)}};
    GLuint attribute = FirstInstanceAttribute;
    for (auto [size, offset] : parts) {
        gl.EnableVertexAttribArray(attribute);
        gl.VertexAttribPointer(attribute, size, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                               reinterpret_cast<void*>(offset));
        // Moves on once per instance instead of once per vertex; without it the corners of one
        // mesh would read different objects' matrices.
        gl.VertexAttribDivisor(attribute, 1);
        ++attribute;
    }
}

// A vertex array over a buffer refilled every frame; `attributes` are (size, float offset).
void GlRenderer::Impl::SetUpDynamic(int slot,
                                    const std::vector<std::pair<GLint, size_t>>& attributes,
                                    size_t stride) {
    // The slot is 0 for points and 1 for UI. The buffer has no storage yet; DrawParticles and
    // DrawUi fill it before drawing.
    gl.GenVertexArrays(1, &dynamicVao[slot]);
    gl.BindVertexArray(dynamicVao[slot]);
    gl.GenBuffers(1, &dynamicVbo[slot]);
    gl.BindBuffer(GL_ARRAY_BUFFER, dynamicVbo[slot]);
    for (GLuint a = 0; a < attributes.size(); ++a) {
        gl.EnableVertexAttribArray(a);
        // The stride is in bytes while the offsets are in floats, hence the multiplication: offset
        // 3 becomes 12 bytes.
        gl.VertexAttribPointer(a, attributes[a].first, GL_FLOAT, GL_FALSE,
                               static_cast<GLsizei>(stride),
                               reinterpret_cast<void*>(attributes[a].second * sizeof(float)));
    }
    gl.BindVertexArray(0);
}

void GlRenderer::Impl::UploadAtlas() {
    gl.GenTextures(1, &atlas);
    gl.BindTexture(GL_TEXTURE_2D, atlas);
    // Rows are one byte per texel with no padding. GL's default of rows aligned to 4 bytes would
    // not fit the 1 by 1 texture.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Without a font the atlas is one empty texel, so the UI shader always has a texture.
    const uint8_t blank = 0;
    int size = font.Loaded() ? FontAtlas::AtlasSize : 1;
    // One channel, which the UI shader reads as the glyph's coverage from red.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE,
                  font.Loaded() ? font.Pixels().data() : &blank);
    // Needed for more than smoothness: the default filter expects mipmaps, and none are uploaded,
    // so the texture would count as incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Keeps filtering at one edge from mixing in texels of the opposite edge.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// False with the reason when an entry point is missing or a shader fails. A missing or unreadable
// font only warns, and the renderer works without labels.
bool GlRenderer::Impl::Init(GlProcLoader load, bool useGles, const std::filesystem::path& fontFile,
                            std::string& error) {
    gles = useGles;
    if (!gl.Load(load, error)) return false;
    // GL may return null here, in which case the name "unknown" stands in.
    auto* text = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    version = text ? text : "unknown";
    text = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    device = text ? text : "unknown";
    // Each program is built only if the one before it succeeded, so `error` keeps the first
    // failure and testing the last program covers all four.
    litProgram = Compile(LitVertexShader, LitFragmentShader, error);
    if (litProgram) discProgram = Compile(LitVertexShader, SoftDiscFragmentShader, error);
    if (discProgram) pointProgram = Compile(PointVertexShader, PointFragmentShader, error);
    if (pointProgram) uiProgram = Compile(UiVertexShader, UiFragmentShader, error);
    if (!uiProgram) return false;
    UploadMeshes();
    // Pairs of float count and float offset, in the order of the point shader's locations; the
    // next line does the same for UI.
    SetUpDynamic(0, {{3, 0}, {1, 3}, {4, 4}}, sizeof(PointVertex));
    SetUpDynamic(1, {{3, 0}, {2, 3}, {4, 5}, {1, 9}}, sizeof(UiVertex));
    std::string fontError;
    if (fontFile.empty())
        Warn("no font found (fonts-dejavu-core); labels are not drawn");
    else if (!font.Load(fontFile, fontError))
        Warn(fontError + "; labels are not drawn");
    // After the font is loaded, because the atlas texture is made from its pixels.
    UploadAtlas();
    return true;
}

// Only what the camera can see: most of a grown farm lies outside the view, and every vertex
// drawn costs a software renderer its time whether or not it lands on screen.
void GlRenderer::Impl::Gather(Scene& scene, const GlRenderer& owner, const Frustum& view,
                              Vector3 eye, Vector3 forward) {
    opaque.clear();
    blended.clear();
    shadows.clear();
    const RenderSettings& s = owner.Settings;
    for (MeshRenderer* r : scene.FindObjectsOfType<MeshRenderer>()) {
        if (!r->Enabled()) continue;
        auto found = meshes.find(r->Mesh);
        // An unknown mesh skips the whole object, its shadow included.
        if (found == meshes.end()) {
            if (unknownMeshes.insert(r->Mesh).second)
                Warn("no mesh named '" + r->Mesh + "' (on " + r->GetGameObject().Name() +
                     "); it is not drawn");
            continue;
        }
        const Transform& t = r->GetTransform();
        // Done before the object's own visibility test, because its shadow can be in view when the
        // object above it is not.
        if (r->Shadow > 0) AddShadow(t, r->Shadow, s, view);
        // May be null: the object then has no sway, and ColorOf gives white.
        const Material* material = r->DrawnMaterial();
        float sway = material ? material->GetFloat("_Sway") : 0.0f;
        Vector3 scale = t.LossyScale();
        // A swaying vertex leans out by at most its sway times its height over the origin.
        float reach = found->second.Radius * LargestScale(scale) * (1 + 2 * std::abs(sway));
        // The shader bends by at most 1.17 times sway times height, the length of (1, 0.6), so the
        // factor 2 leaves room. Radius 0.866 at scale 2 with sway 0.1 gives a reach of about 2.08.
        if (!view.Sees(ToGlm(t.Position()), reach)) continue;
        // The scale stands last in the product, so it acts first, along the object's own axes,
        // before rotation and translation.
        glm::mat4 model = glm::scale(PoseMatrix(t), ToGlm(scale));
        Color tint = owner.ColorOf(material);
        // Distance along the view direction, taken at the object's origin. Below, an alpha under
        // 0.999 sends the object to the blended list, others to the opaque one.
        float depth = Vector3::Dot(t.Position() - eye, forward);
        (tint.a < 0.999f ? blended : opaque).push_back({&found->second, model, tint, sway, depth});
    }
    // Near first for opaque meshes, so hidden pixels fail the depth test early, then grouped by
    // mesh (keeping that order within a group) so each mesh is one draw; far first for blended
    // ones, so they blend over what lies behind them.
    std::sort(opaque.begin(), opaque.end(), [](auto& a, auto& b) { return a.Depth < b.Depth; });
    // Must be stable: a plain sort by mesh would lose the near-to-far order just made.
    std::stable_sort(opaque.begin(), opaque.end(),
                     [](auto& a, auto& b) { return a.Mesh < b.Mesh; });
    // Not grouped by mesh, as that would break the depth order; DrawMeshes joins only neighbours
    // that happen to share one.
    std::sort(blended.begin(), blended.end(), [](auto& a, auto& b) { return a.Depth > b.Depth; });
}

// A disc on the ground under the object, smaller and fainter the higher the object is.
void GlRenderer::Impl::AddShadow(const Transform& t, float radius, const RenderSettings& s,
                                 const Frustum& view) {
    const float groundHeight = s.GroundHeight;
    Vector3 at = t.Position();
    // Measured from the object's origin to the one flat ground height in the settings.
    float height = at.y - groundHeight;
    constexpr float FadeHeight = 6.0f;
    // Objects more than 5 cm below the ground or more than 6 m above it cast no shadow.
    if (height < -0.05f || height > FadeHeight) return;
    // 1 on the ground, falling to 0 at FadeHeight. At height 3 it is 0.5, so a radius of 1 gives a
    // diameter of 2 * (0.6 + 0.2) = 1.6 and half the alpha.
    float nearness = 1.0f - std::max(height, 0.0f) / FadeHeight;
    float diameter = 2.0f * radius * (0.6f + 0.4f * nearness);
    // Just above the ground and the fields and grass laid a few centimetres over it.
    glm::vec3 ground{at.x, groundHeight + 0.1f, at.z};
    // The mesh is 1 across with radius 0.5, so this product is the scaled disc's radius.
    if (!view.Sees(ground, diameter * disc->Radius)) return;
    Color tint = s.ShadowColor;
    glm::mat4 model = glm::scale(glm::translate(glm::mat4(1), ground), {diameter, 1, diameter});
    tint.a *= nearness;
    // Sway and depth are 0: a shadow does not bend, and the shadow list is never sorted.
    shadows.push_back({disc, model, tint, 0, 0});
}

// Uniform values belong to a program, so they are set again for both the lit and the disc program.
// A uniform that the linker dropped has location -1, which GL ignores.
void GlRenderer::Impl::UseLit(const glm::mat4& viewProjection, const RenderSettings& s, float time,
                              GLuint program) {
    gl.UseProgram(program);
    // The setting points the way the light travels, the shader wants the way back to it. It must
    // not be a zero vector, which has no direction.
    glm::vec3 toLight = -glm::normalize(ToGlm(s.LightDirection));
    gl.Uniform3fv(Uniform(program, "uToLight"), 1, glm::value_ptr(toLight));
    for (auto [name, c] :
         {std::pair{"uLight", s.LightColor}, {"uSky", s.SkyColor}, {"uGround", s.GroundColor}}) {
        // The shader takes three floats, so the alpha of the light colours has no effect.
        const float rgb[3] = {c.r, c.g, c.b};
        gl.Uniform3fv(Uniform(program, name), 1, rgb);
    }
    gl.UniformMatrix4fv(Uniform(program, "uViewProjection"), 1, GL_FALSE,
                        glm::value_ptr(viewProjection));
    gl.Uniform1f(Uniform(program, "uTime"), time);
}

// One instanced draw per run of items that share a mesh.
void GlRenderer::Impl::DrawMeshes(const std::vector<DrawItem>& items) {
    // Only neighbours are joined: meshes A, A, B, A make three draws. The items' order is kept,
    // which blending depends on, and an empty list draws nothing.
    for (size_t first = 0; first < items.size();) {
        size_t end = first + 1;
        while (end < items.size() && items[end].Mesh == items[first].Mesh)
            ++end;
        DrawInstances(items, first, end);
        first = end;
    }
}

// Draws items first to end - 1, which must share a mesh and number at least one, since the mesh is
// taken from the first.
void GlRenderer::Impl::DrawInstances(const std::vector<DrawItem>& items, size_t first, size_t end) {
    instances.clear();
    for (size_t i = first; i < end; ++i) {
        const DrawItem& item = items[i];
        // The inverse transpose keeps normals at right angles to their faces under uneven scale,
        // where the model matrix itself would tilt them. A scale of 0 on an axis has no inverse.
        glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(item.Model)));
        instances.push_back(
            {item.Model, normal, item.Tint.r, item.Tint.g, item.Tint.b, item.Tint.a, item.Sway});
    }
    const GpuMesh& mesh = *items[first].Mesh;
    gl.BindVertexArray(mesh.Vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // Replaces the whole store on each call. Draws already issued from the old contents are not
    // affected, so one buffer can serve many draws in a frame.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(InstanceData)),
                  instances.data(), GL_STREAM_DRAW);
    // The index type must match the uint16_t indices of MeshData.
    gl.DrawElementsInstanced(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_SHORT, nullptr,
                             static_cast<GLsizei>(instances.size()));
    ++drawCalls;
}

// Gathers the particles of the enabled systems into one buffer and draws them together. They are
// neither tested against the view nor sorted by depth.
void GlRenderer::Impl::DrawParticles(Scene& scene, const glm::mat4& viewProjection,
                                     float pixelsPerUnit) {
    points.clear();
    for (ParticleSystem* system : scene.FindObjectsOfType<ParticleSystem>()) {
        if (!system->Enabled()) continue;
        for (const Particle& p : system->Particles()) {
            // Alpha fades evenly over a particle's life: age 0.5 of 2 leaves 0.75. A lifetime of 0
            // or less means no fading, which also avoids dividing by zero.
            float fade = p.Lifetime > 0 ? 1.0f - Mathf::Clamp01(p.Age / p.Lifetime) : 1.0f;
            points.push_back({p.Position.x, p.Position.y, p.Position.z, p.Size, p.Tint.r, p.Tint.g,
                              p.Tint.b, p.Tint.a * fade});
        }
    }
    // With no particles the program and buffers stay untouched and no draw is counted.
    if (points.empty()) return;
    gl.UseProgram(pointProgram);
    gl.UniformMatrix4fv(Uniform(pointProgram, "uViewProjection"), 1, GL_FALSE,
                        glm::value_ptr(viewProjection));
    gl.Uniform1f(Uniform(pointProgram, "uPixelsPerUnit"), pixelsPerUnit);
    gl.BindVertexArray(dynamicVao[0]);
    gl.BindBuffer(GL_ARRAY_BUFFER, dynamicVbo[0]);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(PointVertex)),
                  points.data(), GL_STREAM_DRAW);
    gl.DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points.size()));
    ++drawCalls;
}

// Called twice a frame with the same layers, once for those in the world and once for those on the
// screen. Layers and quads are drawn in the order given, so later ones cover earlier ones.
void GlRenderer::Impl::DrawUi(const std::vector<UiLayer>& layers, bool worldSpace,
                              const glm::mat4& projection) {
    uiVertices.clear();
    for (const UiLayer& layer : layers) {
        if (layer.WorldSpace != worldSpace) continue;
        for (const UiQuad& q : layer.Quads) {
            // Texture corners go round in the same order as the quad's corners: min, right of min,
            // max, left of max.
            const Vector2 uv[4] = {
                q.UvMin, {q.UvMax.x, q.UvMin.y}, q.UvMax, {q.UvMin.x, q.UvMax.y}};
            auto shape = static_cast<float>(q.Shape);
            // Two triangles sharing the diagonal from corner 0 to corner 2. The winding is of no
            // concern, as Draw turns culling off before both passes.
            for (int corner : {0, 1, 2, 0, 2, 3}) {
                const Vector3& p = q.Corners[corner];
                uiVertices.push_back({p.x, p.y, p.z, uv[corner].x, uv[corner].y, q.Tint.r, q.Tint.g,
                                      q.Tint.b, q.Tint.a, shape});
            }
        }
    }
    if (uiVertices.empty()) return;
    gl.UseProgram(uiProgram);
    gl.UniformMatrix4fv(Uniform(uiProgram, "uProjection"), 1, GL_FALSE, glm::value_ptr(projection));
    // The sampler holds a texture unit's number, not a texture: unit 0, where the atlas is bound
    // next.
    gl.Uniform1i(Uniform(uiProgram, "uAtlas"), 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, atlas);
    gl.BindVertexArray(dynamicVao[1]);
    gl.BindBuffer(GL_ARRAY_BUFFER, dynamicVbo[1]);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(UiVertex)),
                  uiVertices.data(), GL_STREAM_DRAW);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices.size()));
    ++drawCalls;
}

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

GlRenderer::~GlRenderer() = default;

// Null with the reason in `error` on failure. The context must already be current, since Init
// calls GL at once.
std::unique_ptr<GlRenderer> GlRenderer::Create(GlProcLoader load, bool gles,
                                               const std::filesystem::path& fontFile,
                                               std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->Init(load, gles, fontFile, error)) return nullptr;
    return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

const std::string& GlRenderer::Version() const {
    return impl->version;
}

const std::string& GlRenderer::Device() const {
    return impl->device;
}

// False when no font file was given or it could not be loaded; Draw then collects the UI with a
// null font.
bool GlRenderer::HasFont() const {
    return impl->font.Loaded();
}

// White for a null material or one without "_Color", so such meshes show the plain light.
Color GlRenderer::ColorOf(const Material* material) const {
    if (material && material->HasProperty("_Color")) return RgbOf(material->GetVector("_Color"));
    return Color::White();
}

// Counts the draws since the last Draw began, as Draw resets it to 0.
int GlRenderer::DrawCalls() const {
    return impl->drawCalls;
}

// Sets the GL state each pass depends on, as a frame ends with depth writes and testing off.
// Without a main camera, or with an empty window, the scene passes are skipped and only the clear
// and the screen UI remain.
void GlRenderer::Draw(Scene& scene, int width, int height) {
    GlFunctions& gl = impl->gl;
    impl->drawCalls = 0;
    gl.Viewport(0, 0, width, height);
    const Color& clear = Settings.ClearColor;
    gl.ClearColor(clear.r, clear.g, clear.b, clear.a);
    // Clearing depth obeys this mask, and the passes after the opaque one leave it off. Without
    // this line the next frame would keep the old depth values.
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // GLES takes the point size from the shader without any switch.
    if (!impl->gles) gl.Enable(GL_PROGRAM_POINT_SIZE);

    // Collected once for both UI passes.
    std::vector<UiLayer> ui = CollectUi(scene, impl->font.Loaded() ? &impl->font : nullptr);
    // The size test also keeps the aspect ratio below from dividing by a height of 0.
    if (Camera* camera = Camera::Main(scene); camera && width > 0 && height > 0) {
        const Transform& t = camera->GetTransform();
        float aspect = static_cast<float>(width) / static_cast<float>(height);
        // Our world is left-handed with +z forward, as is this projection.
        glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(camera->FieldOfView), aspect,
                                                     camera->NearClipPlane, camera->FarClipPlane);
        // The camera's pose takes camera space to the world, so its inverse takes the world to the
        // camera.
        glm::mat4 viewProjection = projection * glm::inverse(PoseMatrix(t));
        // Fills the lists for the mesh passes below, and has to see the same matrix they draw
        // with.
        impl->Gather(scene, *this, Frustum(viewProjection), t.Position(), t.Forward());

        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LEQUAL);
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_BACK);
        gl.FrontFace(GL_CW);  // see MeshData's winding
        // Still on from the previous frame's UI pass.
        gl.Disable(GL_BLEND);
        float now = scene.GetTime().Now();
        impl->UseLit(viewProjection, Settings, now, impl->litProgram);
        impl->DrawMeshes(impl->opaque);

        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // From here on depth is tested but not written: opaque meshes still hide what lies behind
        // them, while see-through surfaces do not cut holes in each other.
        gl.DepthMask(GL_FALSE);
        // Shadows lie on the ground, so they come before the other blended meshes. The lit program
        // is put back afterwards because the next draw expects it; with no shadows it is still
        // current.
        if (!impl->shadows.empty()) {
            impl->UseLit(viewProjection, Settings, now, impl->discProgram);
            impl->DrawMeshes(impl->shadows);
            impl->UseLit(viewProjection, Settings, now, impl->litProgram);
        }
        impl->DrawMeshes(impl->blended);
        // Pixels covered by one world unit at distance 1. A height of 720 with a 60 degree field
        // of view gives 360 / 0.577, about 623.5.
        float pixelsPerUnit =
            static_cast<float>(height) * 0.5f / std::tan(glm::radians(camera->FieldOfView) * 0.5f);
        impl->DrawParticles(scene, viewProjection, pixelsPerUnit);
        // UI quads in the world may be seen from behind and have no settled winding, so both sides
        // are drawn.
        gl.Disable(GL_CULL_FACE);
        impl->DrawUi(ui, true, viewProjection);
    }
    // Screen UI ignores depth and so lies over the whole scene. The blend state is set again
    // because the camera branch may not have run.
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // One unit is one pixel, with the origin at the bottom left and y upwards.
    impl->DrawUi(ui, false,
                 glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height)));
    gl.BindVertexArray(0);
}

// Reads the framebuffer bound at the time, four bytes a pixel, with the top row first as WritePng
// expects. Call it before the window's buffers are swapped, after which the back buffer's contents
// are undefined.
std::vector<uint8_t> GlRenderer::ReadPixels(int width, int height) const {
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    impl->gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    impl->gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's first row is the bottom one.
    std::vector<uint8_t> flipped(rows.size());
    size_t stride = static_cast<size_t>(width) * 4;
    // Row y lands in row height - 1 - y: of three rows, row 0 is copied to the last and row 2 to
    // the first.
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                    flipped.end() - static_cast<std::ptrdiff_t>((y + 1) * stride));
    return flipped;
}

// Expects RGBA rows from top to bottom without padding, and reports failure through `error` with
// the file's name.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<uint8_t>& rgba, std::string& error) {
    // The writer takes the size on trust and would read past the end of a shorter buffer. The
    // factors are widened before multiplying so that the product does not overflow an int.
    if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = file.string() + ": the picture's size does not match its pixels";
        return false;
    }
    // Returns 0 on failure. The last argument is the length of a row in bytes.
    if (!stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = file.string() + ": cannot write the picture";
        return false;
    }
    return true;
}

}  // namespace crumb
