#include "engine/platform/sdl/SdlBackend.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/audio/Audio.hpp"
#include "engine/audio/AudioSettings.hpp"
#include "engine/input/Input.hpp"
#include "engine/platform/app/App.hpp"
#include "engine/platform/app/Pacer.hpp"
#include "engine/platform/sdl/SdlAudio.hpp"
#include "engine/render/GlRenderer.hpp"
#include "engine/render/GlText.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

namespace {

using Clock = std::chrono::steady_clock;

constexpr float FirstFrameTime = 1.0f / 60.0f;
// A frame longer than this (a breakpoint, a dragged window) counts as this long.
constexpr float LongestFrame = 0.25f;
constexpr int DefaultFrameRate = 60;
// Pixels of mouse travel to "Mouse X"/"Mouse Y" units, and wheel notches to scroll units.
constexpr float MouseAxisPerPixel = 0.1f;
constexpr float ScrollPerNotch = 0.1f;

// What the render hook needs, shared with the hook so that it outlives neither side.
struct DrawTarget {
    std::unique_ptr<GlRenderer> Renderer;
    int Width = 0, Height = 0;
    bool Wanted = true;
    bool Drawn = false;
};

// Mesa's software rasteriser starts a thread per core. With many cores its frames wait on the
// slowest of them, which compete with the game's own thread and the display server: at 1280x720
// on 15 cores the 99th-percentile frame was 2-2.5 times the median with 15 threads and 1.3 times
// with 6, at about the same median. A player's own LP_NUM_THREADS stays; other drivers ignore it.
void LeaveCoresToTheGame() {
    constexpr unsigned MostRasteriserThreads = 6;
    if (std::thread::hardware_concurrency() > MostRasteriserThreads)
        setenv("LP_NUM_THREADS", std::to_string(MostRasteriserThreads).c_str(), 0);
}

bool IsSteeringKey(SDL_Scancode code, SteeringKeys& keys, bool*& held) {
    switch (code) {
        case SDL_SCANCODE_A:
        case SDL_SCANCODE_LEFT:
            held = &keys.Left;
            return true;
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_RIGHT:
            held = &keys.Right;
            return true;
        case SDL_SCANCODE_W:
        case SDL_SCANCODE_UP:
            held = &keys.Up;
            return true;
        case SDL_SCANCODE_S:
        case SDL_SCANCODE_DOWN:
            held = &keys.Down;
            return true;
        default:
            return false;
    }
}

std::optional<MouseButton> ButtonOf(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

}  // namespace

// SDL's D-Bus connection (X11 sessions) keeps a buffer the leak checker sees after exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

Vector2 SteeringValue(SteeringKeys keys) {
    auto axis = [](bool negative, bool positive) {
        return static_cast<float>(positive) - static_cast<float>(negative);
    };
    Vector2 v{axis(keys.Left, keys.Right), axis(keys.Down, keys.Up)};
    return v.Magnitude() > 1.0f ? v.Normalized() : v;
}

struct SdlBackend::Impl {
    SdlOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::shared_ptr<DrawTarget> target = std::make_shared<DrawTarget>();
    Scene* attached = nullptr;
    bool quit = false;
    bool paused = false;
    bool offscreen = false;
    std::unique_ptr<SdlAudio> sound;
    struct OpenedSound {
        std::unique_ptr<SdlAudio> Device;
        std::string WhyNot;
    };
    std::future<OpenedSound> soundOpening;

    SteeringKeys keys;
    Vector2 steering;
    std::vector<std::pair<std::pair<SDL_TouchID, SDL_FingerID>, int>> fingers;
    Vector2 mouseTravel;
    float scroll = 0;

    Clock::time_point lastBegin{};
    Clock::time_point deadline{};
    Pacer fixedPace;
    std::optional<int> frameDrawCalls;
    std::vector<std::filesystem::path> dueShots;
    std::optional<std::string> screenshotFailure;

    ~Impl();
    bool Open(std::string& whyNot);
    void Attach(Scene& scene);
    void StartSound();
    void TakeSound(Scene& scene, bool wait);
    void UpdateScreen(Scene& scene);
    void Handle(const SDL_Event& e, Scene& scene);
    void HandleWindow(const SDL_WindowEvent& e, Scene& scene);
    void HandleFinger(const SDL_TouchFingerEvent& e, Scene& scene);
    void HandleMouse(const SDL_Event& e, Input& input);
    void SetPaused(Scene& scene, bool value);
    void Restore(Scene& scene);
    void WaitWhilePaused(Scene& scene);
    void FlushFrameInput(Input& input);
    int FingerId(SDL_TouchID touch, SDL_FingerID finger, bool create, bool release);
    Vector2 MousePoint(int x, int y) const;
    float FrameTime();
    void Pace(Scene& scene);
    void WriteShots(const std::vector<std::filesystem::path>& files);
};

SdlBackend::Impl::~Impl() {
    if (soundOpening.valid()) soundOpening.get();  // its device closes as it goes
    sound.reset();
    target->Renderer.reset();  // its GL objects go while the context is still there
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    // SDL's video stays up and the GL driver stays loaded for the rest of the process: Mesa's
    // teardown leaves allocations behind in modules it then unloads, which the leak checker
    // cannot tell from ours.
}

bool SdlBackend::Impl::Open(std::string& whyNot) {
    // The app's own SIGINT/SIGTERM handlers stay, so a signal quits through every OnQuit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // One touch path for the mouse and real fingers.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        whyNot = std::string("SDL has no video: ") + SDL_GetError();
        return false;
    }
    std::string_view driver = SDL_GetCurrentVideoDriver();
    offscreen = driver == "offscreen" || driver == "dummy";
    if (!options.AllowOffscreen && offscreen) {
        whyNot = "SDL found no display to open a window on";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    StartSound();
    LeaveCoresToTheGame();
    static bool driverLoaded = false;
    if (!driverLoaded && SDL_GL_LoadLibrary(nullptr) != 0) {
        whyNot = std::string("SDL cannot load OpenGL: ") + SDL_GetError();
        return false;
    }
    driverLoaded = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        options.Gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options.Gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow(options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              options.Width, options.Height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        whyNot = std::string("SDL cannot make a window: ") + SDL_GetError();
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        whyNot = std::string("SDL cannot make a GL context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    bool vsync = options.Vsync && !options.FixedFrameTime;
    // Adaptive vsync first; a driver without it gets the plain kind.
    if (vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!vsync) SDL_GL_SetSwapInterval(0);
    std::string error;
    target->Renderer = GlRenderer::Create(&SDL_GL_GetProcAddress, options.Gles,
                                          FontAtlas::FindDefaultFont(), error);
    if (!target->Renderer) {
        whyNot = "the renderer cannot start: " + error;
        return false;
    }
    return true;
}

void SdlBackend::Impl::Attach(Scene& scene) {
    attached = &scene;
    std::weak_ptr<DrawTarget> weak = target;
    scene.AddFrameHook(FramePhase::Render, [weak, &scene] {
        auto t = weak.lock();
        if (!t || !t->Renderer || !t->Wanted) return;
        t->Renderer->Draw(scene, t->Width, t->Height);
        t->Drawn = true;
    });
    UpdateScreen(scene);
    if (offscreen) return;
    RestoreKeptMute(scene.Service<Audio>());
    if (sound) sound->Connect(scene.Service<Audio>());
}

// Opening the device waits on a sound server's time-outs and makes every effect (a fifth of a
// second here, as long as the rest of a start together); it goes on its own thread while the
// GL driver loads and the scene is read, and the first frames play silent until it is there.
// Only a window a person sees gets sound: an off-screen run (pictures, tests) stays as quiet
// as a headless one, and never asks the system for a device.
void SdlBackend::Impl::StartSound() {
    if (offscreen) return;
    soundOpening = std::async(std::launch::async, [] {
        OpenedSound opened;
        opened.Device = SdlAudio::OpenDevice(opened.WhyNot);
        SDL_TLSCleanup();  // SDL keeps its error text per thread, and this is none of SDL's
        return opened;
    });
}

// Connects the device to the scene once it is open; `wait` waits for it.
void SdlBackend::Impl::TakeSound(Scene& scene, bool wait) {
    if (!soundOpening.valid()) return;
    if (!wait && soundOpening.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    OpenedSound opened = soundOpening.get();
    sound = std::move(opened.Device);
    if (sound)
        sound->Connect(scene.Service<Audio>());
    else
        Narrate("no sound: " + opened.WhyNot);
}

void SdlBackend::Impl::UpdateScreen(Scene& scene) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    // Some systems size a minimised window to nothing; the screen it comes back to is the
    // one it left, and a layout of no pixels would only have to be undone.
    if (width <= 0 || height <= 0) return;
    target->Width = width;
    target->Height = height;
    scene.Service<Input>().SetScreen({static_cast<float>(width), static_cast<float>(height)});
}

// The context is the window's and outlives a minimise, but another window's context may have
// been made current meanwhile; the size may have changed while the window was away.
void SdlBackend::Impl::Restore(Scene& scene) {
    SDL_GL_MakeCurrent(window, context);
    UpdateScreen(scene);
    SetPaused(scene, false);
}

// Window coordinates (y down, points) to screen pixels (y up).
Vector2 SdlBackend::Impl::MousePoint(int x, int y) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(window, &w, &h);
    float sx = static_cast<float>(target->Width) / static_cast<float>(std::max(w, 1));
    float sy = static_cast<float>(target->Height) / static_cast<float>(std::max(h, 1));
    return {static_cast<float>(x) * sx,
            static_cast<float>(target->Height) - static_cast<float>(y) * sy};
}

// Our touch ids are small numbers, the lowest free one for each new finger, as on a phone.
int SdlBackend::Impl::FingerId(SDL_TouchID touch, SDL_FingerID finger, bool create, bool release) {
    auto key = std::pair{touch, finger};
    for (size_t i = 0; i < fingers.size(); ++i) {
        if (fingers[i].first != key) continue;
        int id = fingers[i].second;
        if (release) fingers.erase(fingers.begin() + static_cast<std::ptrdiff_t>(i));
        return id;
    }
    if (!create) return -1;
    int id = 0;
    while (std::any_of(fingers.begin(), fingers.end(), [&](auto& f) { return f.second == id; }))
        ++id;
    fingers.push_back({key, id});
    return id;
}

void SdlBackend::Impl::HandleFinger(const SDL_TouchFingerEvent& e, Scene& scene) {
    Input& input = scene.Service<Input>();
    Vector2 point{e.x * static_cast<float>(target->Width),
                  (1.0f - e.y) * static_cast<float>(target->Height)};
    if (e.type == SDL_FINGERDOWN) {
        input.Queue(input_event::TouchDown{FingerId(e.touchId, e.fingerId, true, false), point});
    } else if (e.type == SDL_FINGERMOTION) {
        int id = FingerId(e.touchId, e.fingerId, false, false);
        if (id >= 0) input.Queue(input_event::TouchMove{id, point});
    } else {
        int id = FingerId(e.touchId, e.fingerId, false, true);
        if (id >= 0) input.Queue(input_event::TouchUp{id});
    }
}

void SdlBackend::Impl::HandleMouse(const SDL_Event& e, Input& input) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            input.Queue(input_event::MouseMove{MousePoint(e.motion.x, e.motion.y)});
            mouseTravel = mouseTravel + Vector2{static_cast<float>(e.motion.xrel),
                                                -static_cast<float>(e.motion.yrel)};
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            if (auto button = ButtonOf(e.button.button))
                input.Queue(input_event::Button{*button, e.type == SDL_MOUSEBUTTONDOWN});
            return;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
            float notches = e.wheel.preciseY;
            scroll += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
            return;
        }
        default:
            return;
    }
}

void SdlBackend::Impl::SetPaused(Scene& scene, bool value) {
    if (paused == value) return;
    paused = value;
    scene.Pause(value);
}

void SdlBackend::Impl::HandleWindow(const SDL_WindowEvent& e, Scene& scene) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            UpdateScreen(scene);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            SetPaused(scene, true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            Restore(scene);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            quit = true;
            break;
        default:
            break;
    }
}

void SdlBackend::Impl::Handle(const SDL_Event& e, Scene& scene) {
    switch (e.type) {
        case SDL_QUIT:
            quit = true;
            return;
        case SDL_APP_WILLENTERBACKGROUND:
            SetPaused(scene, true);
            return;
        case SDL_APP_DIDENTERFOREGROUND:
            Restore(scene);
            return;
        case SDL_WINDOWEVENT:
            HandleWindow(e.window, scene);
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            HandleFinger(e.tfinger, scene);
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return;
            bool* held = nullptr;
            if (IsSteeringKey(e.key.keysym.scancode, keys, held))
                *held = e.type == SDL_KEYDOWN;
            else if (e.key.keysym.scancode == SDL_SCANCODE_M && e.type == SDL_KEYDOWN)
                ToggleMute(scene.Service<Audio>());
            return;
        }
        default:
            HandleMouse(e, scene.Service<Input>());
            return;
    }
}

// A paused app runs no frames, as on a phone; it waits for its window to come back.
void SdlBackend::Impl::WaitWhilePaused(Scene& scene) {
    if (!paused) return;
    SDL_Event e;
    while (paused && !quit && !QuitSignalled()) {
        if (SDL_WaitEventTimeout(&e, 100)) Handle(e, scene);
    }
    lastBegin = {};  // the time away is no frame's time
}

void SdlBackend::Impl::FlushFrameInput(Input& input) {
    if (mouseTravel != Vector2{}) {
        input.Queue(input_event::Axis{"Mouse X", mouseTravel.x * MouseAxisPerPixel});
        input.Queue(input_event::Axis{"Mouse Y", mouseTravel.y * MouseAxisPerPixel});
        mouseTravel = {};
    }
    if (scroll != 0) {
        input.Queue(input_event::Axis{"Mouse ScrollWheel", scroll * ScrollPerNotch});
        scroll = 0;
    }
    Vector2 value = SteeringValue(keys);
    if (value == steering) return;
    // Letting go hands the joystick back to whatever else drives it.
    if (value == Vector2{})
        input.ClearJoystickOverride();
    else
        input.SetJoystickOverride(value);
    input.Queue(input_event::Axis{"Horizontal", value.x});
    input.Queue(input_event::Axis{"Vertical", value.y});
    steering = value;
}

float SdlBackend::Impl::FrameTime() {
    if (options.FixedFrameTime) return *options.FixedFrameTime;
    auto now = Clock::now();
    float dt = lastBegin == Clock::time_point{}
                   ? FirstFrameTime
                   : std::chrono::duration<float>(now - lastBegin).count();
    lastBegin = now;
    return std::clamp(dt, 1e-4f, LongestFrame);
}

void SdlBackend::Impl::Pace(Scene& scene) {
    if (options.FixedFrameTime) {
        fixedPace.WaitFor(scene.GetTime().NowPrecise());
        return;
    }
    int rate = scene.GetTime().TargetFrameRate();
    auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / (rate > 0 ? rate : DefaultFrameRate)));
    auto now = Clock::now();
    deadline += period;
    // Behind by more than a frame (or the first frame): start counting afresh.
    if (deadline < now - period || deadline > now + period) deadline = now;
    if (deadline > now + std::chrono::microseconds(500)) std::this_thread::sleep_until(deadline);
}

// One read of the frame for every file that wants it.
void SdlBackend::Impl::WriteShots(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    std::vector<uint8_t> pixels = target->Renderer->ReadPixels(target->Width, target->Height);
    for (const auto& file : files) {
        std::string error;
        if (WritePng(file, target->Width, target->Height, pixels, error))
            Narrate("wrote " + file.string());
        else if (!screenshotFailure)
            screenshotFailure = error;
    }
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

SdlBackend::~SdlBackend() = default;

std::unique_ptr<SdlBackend> SdlBackend::Open(const SdlOptions& options, std::string& whyNot) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->fixedPace = Pacer(options.Pace);
    if (!impl->Open(whyNot)) return nullptr;
    return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

void SdlBackend::AttachTo(Scene& scene) {
    if (impl->attached != &scene) impl->Attach(scene);
}

void SdlBackend::PollEvents(Scene& scene) {
    AttachTo(scene);
    impl->TakeSound(scene, false);
    SDL_Event e;
    while (SDL_PollEvent(&e))
        impl->Handle(e, scene);
    impl->WaitWhilePaused(scene);
    impl->FlushFrameInput(scene.Service<Input>());
}

float SdlBackend::BeginFrame() {
    float dt = impl->FrameTime();
    if (impl->attached) {
        impl->dueShots =
            impl->options.Screenshots.TakeDue(impl->attached->GetTime().NowPrecise() + dt);
    }
    impl->target->Wanted = impl->options.DrawEveryFrame || !impl->dueShots.empty();
    return dt;
}

void SdlBackend::EndFrame(Scene&) {
    DrawTarget& t = *impl->target;
    auto due = std::exchange(impl->dueShots, {});
    impl->frameDrawCalls = std::nullopt;
    if (t.Drawn) {
        impl->frameDrawCalls = t.Renderer->DrawCalls();
        impl->WriteShots(due);
        SDL_GL_SwapWindow(impl->window);
    } else if (!due.empty() && !impl->screenshotFailure) {
        impl->screenshotFailure =
            due.front().string() + ": no frame was drawn to take a picture of";
    }
    t.Drawn = false;
}

void SdlBackend::WaitForNextFrame(Scene& scene) {
    impl->Pace(scene);
}

std::optional<int> SdlBackend::FrameDrawCalls() const {
    return impl->frameDrawCalls;
}

bool SdlBackend::Shown() const {
    return !impl->offscreen;
}

// Rather than reading back every frame in case it is the last (which made a headless run with
// a picture forty times slower), the last frame is drawn once more: nothing has moved since,
// so it is the same picture.
void SdlBackend::EndRun(Scene& scene) {
    // A run shorter than the device's opening still says whether it had sound.
    impl->TakeSound(scene, true);
    DrawTarget& t = *impl->target;
    auto files = impl->options.Screenshots.TakeLastFrame();
    if (!files.empty() && t.Renderer) {
        t.Renderer->Draw(scene, t.Width, t.Height);
        impl->WriteShots(files);
    }
    char now[32];
    std::snprintf(now, sizeof now, "%.2f s", scene.GetTime().NowPrecise());
    for (const ScreenshotRequest& shot : impl->options.Screenshots.Pending()) {
        char at[32];
        std::snprintf(at, sizeof at, "%g s", *shot.At);
        Warn(shot.File.string() + ": no screenshot written: the run ended at " + now +
             " of game time, before the shot's " + at);
    }
}

bool SdlBackend::QuitRequested() const {
    return impl->quit;
}

void SdlBackend::Post(WindowChange change) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(impl->window);
    switch (change) {
        case WindowChange::Minimised:
            e.window.event = SDL_WINDOWEVENT_MINIMIZED;
            break;
        case WindowChange::Restored:
            e.window.event = SDL_WINDOWEVENT_RESTORED;
            break;
        case WindowChange::Closed:
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            break;
    }
    SDL_PushEvent(&e);
}

void SdlBackend::Resize(int width, int height) {
    SDL_SetWindowSize(impl->window, width, height);
}

GlRenderer& SdlBackend::Renderer() {
    return *impl->target->Renderer;
}

const std::optional<std::string>& SdlBackend::ScreenshotFailure() const {
    return impl->screenshotFailure;
}

}  // namespace crumb
