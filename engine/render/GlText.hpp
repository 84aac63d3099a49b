#pragma once
// Text for the renderer: a font baked once into a single-channel atlas, and the layout of a
// label's rich text into glyph quads. Markup tags (<b>, <size=..>, ...) are taken out of the
// text; <color=...> tints what it encloses.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/ui/RectTransform.hpp"

namespace crumb {

// A textured quad in screen pixels (y up); `Uv` runs over the atlas, v down.
struct GlyphQuad {
    Rect Screen;
    Vector2 UvMin, UvMax;
    Color Tint;
};

// The text with its markup taken out, as runs of one colour each.
struct TextRun {
    std::string Text;
    Color Tint;
};
std::vector<TextRun> ParseRichText(std::string_view text, Color base);

class FontAtlas {
public:
    static constexpr float BakedSize = 48.0f;  // pixels per em in the atlas
    static constexpr int AtlasSize = 1024;

    // The usual place of the game's font, or empty when it is not installed.
    static std::filesystem::path FindDefaultFont();

    // False with the reason when the file cannot be read or baked.
    bool Load(const std::filesystem::path& file, std::string& error);
    bool Loaded() const { return !pixels.empty(); }
    const std::vector<uint8_t>& Pixels() const {
        return pixels;
    }  // AtlasSize squared, row 0 on top

    // Glyph quads for `text` at `fontSize` pixels, centred in `box` line by line.
    void Layout(std::string_view text, float fontSize, Color tint, const Rect& box,
                std::vector<GlyphQuad>& out) const;

private:
    struct Glyph {
        uint16_t X0, Y0, X1, Y1;
        float OffsetX, OffsetY, Advance;
    };
    static constexpr uint32_t FirstChar = 32;
    static constexpr uint32_t CharCount = 224;  // Latin-1 up to ÿ

    const Glyph& GlyphFor(uint32_t codepoint) const;
    float LineWidth(std::u32string_view line, float scale) const;

    std::vector<uint8_t> pixels;
    std::vector<Glyph> glyphs;
    float ascent = 0, lineHeight = 0;  // in baked pixels
};

}  // namespace crumb
