/*
 * Turns a label's tagged UTF-8 text into textured rectangles placed in a box. Loading bakes a font
 * into one bitmap at a fixed size, and the metrics kept from that are scaled to the size asked
 * for. Layout splits the text into runs of one colour, then into lines of code points, and centres
 * each line. Nothing is laid out until a load has succeeded.
 */
#include "engine/render/GlText.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/math/Utf8.hpp"

namespace crumb {

namespace {

namespace fs = std::filesystem;

std::optional<Color> NamedColor(std::string_view name) {
    struct Named {
        std::string_view Name;
        Color Value;
    };
    static constexpr Named names[] = {
        {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},
        {"red", {1, 0, 0, 1}},           {"green", {0, 0.5f, 0, 1}},
        {"blue", {0, 0, 1, 1}},          {"yellow", {1, 0.92f, 0.016f, 1}},
        {"orange", {1, 0.65f, 0, 1}},    {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}},
    };
    for (const auto& n : names)
        if (n.Name == name) return n.Value;
    return std::nullopt;
}

// A colour tag's value: "#RRGGBB", "#RRGGBBAA" or a colour name, optionally in quotes.
std::optional<Color> TagColor(std::string_view value) {
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value.starts_with('#') ? ParseColor(value) : NamedColor(value);
}

// Drops a leading slash and cuts at the first '=' or space, so "color=red" and "/color" both come
// down to "color". Unlisted names, as in "<3 you>", stay visible text.
bool LooksLikeTag(std::string_view tag) {
    std::string_view name = tag.substr(tag.starts_with('/') ? 1 : 0);
    name = name.substr(0, name.find_first_of("= "));
    static constexpr std::string_view known[] = {"b",     "i",    "u",   "s",   "color",    "size",
                                                 "alpha", "mark", "sup", "sub", "material", "font"};
    return std::find(std::begin(known), std::end(known), name) != std::end(known);
}

}  // namespace

// Open colours form a stack whose bottom entry, the base, is never popped.
// "a<color=red>b</color>c" gives a in base, b in red and c in base.
std::vector<TextRun> ParseRichText(std::string_view text, Color base) {
    std::vector<TextRun> runs{{"", base}};
    std::vector<Color> colours{base};
    auto setColour = [&](Color c) {
        // A run still without text is recoloured, so adjacent tags leave no empty run between
        // them.
        if (runs.back().Text.empty())
            runs.back().Tint = c;
        else
            runs.push_back({"", c});
    };
    size_t i = 0;
    while (i < text.size()) {
        size_t close = text[i] == '<' ? text.find('>', i) : std::string_view::npos;
        std::string_view tag =
            close == std::string_view::npos ? "" : text.substr(i + 1, close - i - 1);
        if (tag.empty() || !LooksLikeTag(tag)) {
            runs.back().Text += text[i++];
            continue;
        }
        // Known tags other than colour vanish here without effect, and so does a surplus "/color".
        i = close + 1;
        if (tag.starts_with("color=")) {
            // An unknown colour repeats the current one, so its closing tag pops this entry and
            // not an outer colour.
            colours.push_back(TagColor(tag.substr(6)).value_or(colours.back()));
            setColour(colours.back());
        } else if (tag == "/color" && colours.size() > 1) {
            colours.pop_back();
            setColour(colours.back());
        }
    }
    std::erase_if(runs, [](const TextRun& r) { return r.Text.empty(); });
    return runs;
}

fs::path FontAtlas::FindDefaultFont() {
    for (const char* candidate :
         {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
          "/usr/share/fonts/dejavu/DejaVuSans.ttf"}) {
        // With an error code, a path that cannot be examined is passed over instead of throwing.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

bool FontAtlas::Load(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
    if (data.empty()) {
        error = file.string() + ": cannot read the font";
        return false;
    }
    std::vector<stbtt_bakedchar> baked(CharCount);
    std::vector<uint8_t> bitmap(static_cast<size_t>(AtlasSize) * AtlasSize);
    int rows = stbtt_BakeFontBitmap(data.data(), 0, BakedSize, bitmap.data(), AtlasSize, AtlasSize,
                                    FirstChar, CharCount, baked.data());
    // Also reached when the bitmap is too small for all the characters. No member has changed yet,
    // so a failed load keeps the earlier font.
    if (rows <= 0) {
        error = file.string() + ": not a font that can be baked";
        return false;
    }
    float descent = 0, gap = 0;
    stbtt_GetScaledFontVMetrics(data.data(), 0, BakedSize, &ascent, &descent, &gap);
    // Descent is negative below the baseline, so subtracting adds it: 30 - (-8) + 0 = 38.
    lineHeight = ascent - descent + gap;
    glyphs.clear();
    for (const auto& b : baked)
        glyphs.push_back({b.x0, b.y0, b.x1, b.y1, b.xoff, b.yoff, b.xadvance});
    pixels = std::move(bitmap);
    return true;
}

// Needs a loaded font, since even the '?' fallback indexes the glyphs.
const FontAtlas::Glyph& FontAtlas::GlyphFor(uint32_t codepoint) const {
    if (codepoint < FirstChar || codepoint >= FirstChar + CharCount) codepoint = '?';
    return glyphs[codepoint - FirstChar];
}

float FontAtlas::LineWidth(std::u32string_view line, float scale) const {
    float width = 0;
    for (char32_t c : line)
        width += GlyphFor(c).Advance * scale;
    return width;
}

void FontAtlas::Layout(std::string_view text, float fontSize, Color tint, const Rect& box,
                       std::vector<GlyphQuad>& out) const {
    if (!Loaded() || fontSize <= 0) return;
    // Lines of code points, each with its colour.
    std::vector<std::u32string> lines(1);
    // Kept in step with the lines, one colour per code point, so both share the same indices.
    std::vector<std::vector<Color>> tints(1);
    for (const TextRun& run : ParseRichText(text, tint)) {
        for (size_t i = 0; i < run.Text.size();) {
            uint32_t cp = utf8::Next(run.Text, i, '?');
            if (cp == '\n') {
                lines.emplace_back();
                tints.emplace_back();
            } else if (cp != '\r') {
                lines.back() += static_cast<char32_t>(cp);
                tints.back().push_back(run.Tint);
            }
        }
    }
    float scale = fontSize / BakedSize;
    float total = static_cast<float>(lines.size()) * lineHeight * scale;
    // Y grows upwards. With a box from 0 to 100, two lines of 20 and an ascent of 15, the
    // baselines are 100 - 30 - 15 = 55, then 35. Text taller than the box spills out equally above
    // and below.
    float baseline = box.Y + box.Height - (box.Height - total) * 0.5f - ascent * scale;
    const float texel = 1.0f / AtlasSize;
    for (size_t l = 0; l < lines.size(); ++l, baseline -= lineHeight * scale) {
        float pen = box.X + (box.Width - LineWidth(lines[l], scale)) * 0.5f;
        for (size_t k = 0; k < lines[l].size(); ++k) {
            const Glyph& g = GlyphFor(lines[l][k]);
            float w = static_cast<float>(g.X1 - g.X0) * scale;
            float h = static_cast<float>(g.Y1 - g.Y0) * scale;
            // The baked offset counts downwards from the baseline, so a negative one raises the
            // glyph's top.
            float top = baseline - g.OffsetY * scale;
            // A space has no pixels and gets no quad, but still moves the pen.
            if (w > 0 && h > 0) {
                out.push_back({{pen + g.OffsetX * scale, top - h, w, h},
                               {g.X0 * texel, g.Y0 * texel},
                               {g.X1 * texel, g.Y1 * texel},
                               tints[l][k]});
            }
            pen += g.Advance * scale;
        }
    }
}

}  // namespace crumb
