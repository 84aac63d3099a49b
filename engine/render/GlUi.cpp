/*
 * Flattens the scene's active canvases into layers of coloured quads. CollectUi sorts the canvases
 * and notes which objects belong to joysticks, then AddElements walks each canvas's tree depth
 * first, adding an object's image, then its label, then its children. Both kinds pass through
 * QuadOf, which moves a local rectangle to world space. Quads are appended to one vector per
 * canvas, so their order there is the drawing order.
 */
#include "engine/render/GlUi.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "engine/render/GlText.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Joystick.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/TextLabel.hpp"

namespace crumb {

namespace {

// Images carry no textures yet: round sprites and a joystick's pad and knob are drawn as discs.
using RoundSet = std::unordered_set<const GameObject*>;

// Takes a copy because it lowercases in place: "JoyKnob_2" becomes "joyknob_2" and matches "knob".
bool IsRoundSprite(std::string sprite) {
    // The unsigned char parameter matters: std::tolower is undefined for a negative char, which
    // UTF-8 bytes can be.
    std::transform(sprite.begin(), sprite.end(), sprite.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return sprite.find("circle") != std::string::npos || sprite.find("knob") != std::string::npos;
}

// Leaves the texture coordinates for the caller to set.
UiQuad QuadOf(const Transform& t, const Rect& local, Color tint, UiShape shape) {
    UiQuad q;
    const Vector2 corners[4] = {local.Min(),
                                {local.X + local.Width, local.Y},
                                local.Max(),
                                {local.X, local.Y + local.Height}};
    for (int i = 0; i < 4; ++i)
        q.Corners[i] = t.TransformPoint({corners[i].x, corners[i].y, 0});
    q.Tint = tint;
    q.Shape = shape;
    return q;
}

RoundSet JoystickImages(Scene& scene) {
    RoundSet round;
    // Keyed by game object, since AddElements looks up the object it is visiting. An unset part is
    // skipped.
    for (Joystick* joystick : scene.FindObjectsOfType<Joystick>()) {
        for (const auto& part : {joystick->Background, joystick->Handle})
            if (RectTransform* rect = part.Get()) round.insert(&rect->GetGameObject());
    }
    return round;
}

void AddImage(const Image& image, const RectTransform& rect, bool round, std::vector<UiQuad>& out) {
    Rect local = rect.LocalRect();
    // Fills from the left edge: a 200 wide image at 0.25 becomes a 50 wide quad with the same X.
    // At 0 the width test below drops it.
    local.Width *= image.FillAmount();
    if (local.Width <= 0 || local.Height <= 0 || image.Tint.a <= 0) return;
    UiShape shape = round || IsRoundSprite(image.Sprite) ? UiShape::Disc : UiShape::Solid;
    UiQuad q = QuadOf(rect.GetTransform(), local, image.Tint, shape);
    q.UvMax = {1, 1};
    out.push_back(q);
}

void AddLabel(const TextLabel& label, const RectTransform& rect, const FontAtlas& font,
              std::vector<UiQuad>& out) {
    // Kept between calls to reuse its capacity, hence the clear before each label.
    static thread_local std::vector<GlyphQuad> glyphs;
    glyphs.clear();
    font.Layout(label.Text(), label.FontSize, label.Tint, rect.LocalRect(), glyphs);
    for (const GlyphQuad& g : glyphs) {
        UiQuad q = QuadOf(rect.GetTransform(), g.Screen, g.Tint, UiShape::Glyph);
        // Atlas v runs down while the quad's corners run up.
        q.UvMin = {g.UvMin.x, g.UvMax.y};
        q.UvMax = {g.UvMax.x, g.UvMin.y};
        out.push_back(q);
    }
}

void AddElements(const GameObject& object, const FontAtlas* font, const RoundSet& round,
                 bool isRoot, std::vector<UiQuad>& out) {
    if (!object.ActiveInHierarchy()) return;
    // The return also skips the subtree, so a disabled nested canvas hides its children: CollectUi
    // leaves it out too.
    if (!isRoot && object.GetComponent<Canvas>()) return;  // drawn as a canvas of its own
    if (auto* rect = object.GetComponent<RectTransform>()) {
        auto* image = object.GetComponent<Image>();
        if (image && image->Enabled()) AddImage(*image, *rect, round.contains(&object), out);
        auto* label = object.GetComponent<TextLabel>();
        if (font && label && label->Enabled() && !label->Text().empty())
            AddLabel(*label, *rect, *font, out);
    }
    // Reached without a RectTransform as well, so a plain grouping object still shows its
    // children.
    for (Transform* child : object.GetTransform().Children())
        AddElements(child->GetGameObject(), font, round, false, out);
}

}  // namespace

std::vector<UiLayer> CollectUi(Scene& scene, const FontAtlas* font) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : scene.FindObjectsOfType<Canvas>())
        if (c->IsActiveAndEnabled()) canvases.push_back(c);
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        // World canvases tie with one another and keep the order they were found in, thanks to the
        // stable sort. Screen 5, world, screen 1 comes out as world, screen 1, screen 5.
        if (a->IsScreenSpace() != b->IsScreenSpace()) return !a->IsScreenSpace();
        return a->IsScreenSpace() && a->SortOrder < b->SortOrder;
    });
    RoundSet round = JoystickImages(scene);
    std::vector<UiLayer> layers;
    for (Canvas* canvas : canvases) {
        UiLayer layer{!canvas->IsScreenSpace(), {}};
        AddElements(canvas->GetGameObject(), font, round, true, layer.Quads);
        if (!layer.Quads.empty()) layers.push_back(std::move(layer));
    }
    return layers;
}

}  // namespace crumb
