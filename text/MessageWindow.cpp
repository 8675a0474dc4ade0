#include "text/MessageWindow.h"

#include <algorithm>
#include <cstring>

#include "data/Saturating.h"
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "graphics/Scene.h"
#include "script/SystemIntegers.h"
#include "text/Backlog.h"
#include "text/CursorsAndMeter.h"
#include "text/QuickButtons.h"
#include "text/FreeTypeGlyphSource.h"
#include "text/GlyphRenderer.h"

namespace varnel {

namespace {

constexpr int kRubyHeight = 9;

bool fullScreenLayout(const EngineState& s) { return s.vars.S[150] != 0; }
bool latinLayout(const EngineState& s) { return latinLayoutOn(s); }

// Sets the colour palette index 0 stands for, in the glyph renderer and in S037
// (which saved games carry), and selects it.
void useDefaultColour(EngineState& s, uint32_t colour)
{
    s.vars.S[37] = static_cast<int32_t>(colour & 0xFFFFFF);
    setDefaultTextColour(s.glyphs, colour);
    setTextColour(s.glyphs, 0);
}

void copyWhole(Surface& destination, const Surface& source)
{
    if (destination.width != source.width || destination.height != source.height)
        destination.resize(source.width, source.height);
    destination.pixels = source.pixels;
}

// A cross-fade of the screen from `from` to `to`, growing `step` per `interval`
// ms, shown on the window at each step. It ends when the level passes its end, or
// at once when a click asks for it (the input handlers set interruptRequest while
// effectBusy is set).
void crossFade(Engine& e, const Surface& from, const Surface& to, int step, int interval, bool inclusiveEnd)
{
    EngineState& s = e.state;
    Surface& work = s.surfaces.WorkSurface;
    const bool wasModal = s.modalBusy;
    const bool wasEffect = s.effectBusy;
    s.modalBusy = true;
    s.effectBusy = true;
    s.interruptRequest = 0;
    FramePacer pacer;
    pacer.start(e.platform);
    int level = 0;
    while (inclusiveEnd ? level <= 256 : level < 256) {
        CrossFadeScreen(to, from, std::min(level, 256), work);
        presentRect(e, work, 0, 0, work.width, work.height);
        level += step * pacer.wait(e.platform, interval);
        if (s.interruptRequest != 0) break;
    }
    // A close asked for during the fade was refused; only a click is consumed here.
    if (s.interruptRequest == 1) s.interruptRequest = 0;
    s.effectBusy = wasEffect;
    s.modalBusy = wasModal;
}

struct TextOrigin {
    int x = 0, y = 0, pitchX = 0, pitchY = 0, maxColumns = 0, rows = 0;
};

TextOrigin textOrigin(const EngineState& s)
{
    const GameDefinition& d = s.definition;
    if (fullScreenLayout(s)) return {d.tx2OfsX, d.tx2OfsY, d.tx2PitchX, d.tx2PitchY, d.mojiMax2X, d.mojiMax2Y};
    return {saturatingAdd(d.txwOfsX, d.txOfsX), saturatingAdd(d.txwOfsY, d.txOfsY), d.txPitchX, d.txPitchY,
            d.mojiMaxX, d.mojiMaxY};
}

// Where the character cell at (column, row) of the text grid lands on the screen.
int cellX(const TextOrigin& o, int column) { return saturatingAdd(o.x, saturatingMul(column, o.pitchX)); }
int cellY(const TextOrigin& o, int row) { return saturatingAdd(o.y, saturatingMul(row, o.pitchY)); }

// The Latin layout keeps the grid's bytes as the Japanese one does, one column per
// byte, and places them by their widths: a row's pixels are the sum of the advances
// of the characters before. A character is one byte when it is printable ASCII (as
// the text flow types it) or the row's last byte; an empty column, left by wide
// spacing, is one pitch wide.
size_t latinUnit(const std::array<char, kTextGridColumns>& line, int column)
{
    const auto b = static_cast<uint8_t>(line[static_cast<size_t>(column)]);
    if ((b >= 0x20 && b <= 0x7E) || column + 1 >= kTextGridColumns || line[static_cast<size_t>(column) + 1] == '\0')
        return 1;
    return 2;
}

// The pixel offset of `column` in grid row `row`, from the row's start.
int latinColumnX(EngineState& s, int row, int column, int pitch)
{
    if (row < 0 || row >= kTextGridRows) return 0;
    const auto& line = s.messageWindow.grid.text[static_cast<size_t>(row)];
    column = std::min(column, kTextGridColumns);
    int x = 0;
    int col = 0;
    while (col < column) {
        if (line[static_cast<size_t>(col)] == '\0') {
            x = saturatingAdd(x, pitch);
            ++col;
            continue;
        }
        const size_t n = latinUnit(line, col);
        x = saturatingAdd(x, characterAdvance(s.glyphs, std::string_view(line.data() + col, n), pitch));
        col += static_cast<int>(n);
    }
    return x;
}

// Where the next character goes on the screen, in either layout.
int nextCharX(EngineState& s, const TextOrigin& o)
{
    if (latinLayout(s)) return saturatingAdd(o.x, latinColumnX(s, s.messageWindow.row, s.messageWindow.column, o.pitchX));
    return cellX(o, s.messageWindow.column);
}

// The width a row may fill in the Latin layout.
int latinRowWidth(const TextOrigin& o) { return saturatingMul(o.maxColumns, o.pitchX); }

bool isOneOf(std::string_view c, std::initializer_list<const char*> set)
{
    for (const char* item : set)
        if (c == item) return true;
    return false;
}

// The no-line-start characters in Shift-JIS: 　、。？！ー～）」』％♪ and the small kana.
constexpr const char* kNoLineStart[] = {
    "\x81\x40", "\x81\x41", "\x81\x42", "\x81\x48", "\x81\x49", "\x81\x5b", "\x81\x60", "\x81\x6a", "\x81\x76",
    "\x81\x78", "\x81\x93", "\x81\xf4", "\x82\x9f", "\x82\xa1", "\x82\xa3", "\x82\xa5", "\x82\xa7", "\x82\xc1",
    "\x82\xe1", "\x82\xe3", "\x82\xe5", "\x82\xec", "\x83\x40", "\x83\x42", "\x83\x44", "\x83\x46", "\x83\x48",
    "\x83\x62", "\x83\x83", "\x83\x85", "\x83\x87", "\x83\x8e", "\x83\x96",
};
static_assert(std::size(kNoLineStart) == 33);

constexpr const char* kFullWidthSpace = "\x81\x40";

void fillRow(uint8_t* row, int bytes, uint32_t colour)
{
    for (int i = 0; i + 2 < bytes; i += 3) {
        row[i] = static_cast<uint8_t>(colour >> 16);
        row[i + 1] = static_cast<uint8_t>(colour >> 8);
        row[i + 2] = static_cast<uint8_t>(colour);
    }
}

}  // namespace

bool latinLayoutOn(const EngineState& s) { return s.definition.latinLayout != 0 || s.vars.S[kSLatinLayout] == 1; }

void syncLatinFace(EngineState& s)
{
    const bool on = latinLayoutOn(s);
    GlyphRenderer& r = s.glyphs;
    if (on == r.latinActive) return;
    if (on && !r.latinSource)
        setLatinFace(r, std::make_unique<FreeTypeGlyphSource>(FontScript::Latin), s.definition.latinFontName);
    else
        setLatinActive(r, on);
}

void presentRect(Engine& e, const Surface& surface, int x, int y, int w, int h)
{
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min({saturatingAdd(x, w), surface.width, kScreenWidth});
    const int y1 = std::min({saturatingAdd(y, h), surface.height, kScreenHeight});
    if (x1 <= x0 || y1 <= y0) return;
    e.platform.present(surface, Rect{x0, y0, x1 - x0, y1 - y0});
}

bool isNoLineStart(std::string_view c)
{
    for (const char* item : kNoLineStart)
        if (c == item) return true;
    return false;
}

void initMessageWindow(Engine& e)
{
    EngineState& s = e.state;
    const GameDefinition& d = s.definition;
    MessageWindowState& w = s.messageWindow;
    if (s.surfaces.FrameSurface.empty()) CreateSurfaces(s.surfaces);
    w.namePlateBackground.resize(d.npSzX, d.npSzY);
    w.namePlate.resize(d.npSzX, d.npSzY);
    w.layer.resize(d.txwSizeX, d.txwSizeY);
    w.layerCache.resize(d.txwSizeX, d.txwSizeY);
    applyWindowColours(e);

    const std::string face = s.settings.fontName.empty() ? d.fontName : s.settings.fontName;
    initGlyphRenderer(s.glyphs, std::make_unique<FreeTypeGlyphSource>(), face, s.settings.fontSize,
                      s.settings.fontBold != 0);
    syncLatinFace(s);

    if (!LoadPicture(s.archives, "sys_clickw", w.iconStrip)) w.iconStrip.resize(0, 0);
    w.iconComposite.resize(d.clickWaitSizeX, d.clickWaitSizeY);

    w.open = false;
    w.layerValid = false;
    clearTextState(e);
    useDefaultColour(s, kWhite);
}

void applyWindowColours(Engine& e)
{
    EngineState& s = e.state;
    const GameDefinition& d = s.definition;
    const SettingsStore& st = s.settings;
    MessageWindowState& w = s.messageWindow;
    if (!LoadPicture(s.archives, "sys_tw", w.windowImage)) w.windowImage.resize(0, 0);
    if (!LoadPicture(s.archives, "sys_tw1", w.windowRecolour)) w.windowRecolour.resize(0, 0);
    w.layerValid = false;
    if (st.txbgR == d.txwColorR && st.txbgG == d.txwColorG && st.txbgB == d.txwColorB && st.txbgA == d.txwAlpha)
        return;
    // Only whole groups that every row involved really has are blended, so pictures
    // smaller than the window definition cannot be read or written past their ends.
    const int width = std::min(w.windowImage.width, w.windowRecolour.width);
    const int groups = (width * 3) / 8;
    if (groups <= 0) return;
    std::vector<uint8_t> colourRow(static_cast<size_t>(groups) * 8 + 3);
    std::vector<uint8_t> greyRow(colourRow.size());
    fillRow(colourRow.data(), static_cast<int>(colourRow.size()),
            packColour(static_cast<uint8_t>(st.txbgR), static_cast<uint8_t>(st.txbgG), static_cast<uint8_t>(st.txbgB)));
    std::fill(greyRow.begin(), greyRow.end(), static_cast<uint8_t>(st.txbgA));
    for (int i = 0; i < w.windowRecolour.height; ++i) {
        const int maskRow = d.txwSizeY + i;
        if (i >= w.windowImage.height || maskRow >= w.windowImage.height || maskRow < 0) break;
        const uint8_t* m = w.windowRecolour.row(i);
        MaskBlendRow(w.windowImage.row(i), colourRow.data(), m, w.windowImage.row(i), groups);
        MaskBlendRow(w.windowImage.row(maskRow), greyRow.data(), m, w.windowImage.row(maskRow), groups);
    }
}

void composeWindowLayer(Engine& e)
{
    EngineState& s = e.state;
    const GameDefinition& d = s.definition;
    MessageWindowState& w = s.messageWindow;
    Surfaces& sf = s.surfaces;
    if (fullScreenLayout(s)) {
        ScaleScreen(sf.SceneSurface, sf.NovelLayoutSurface, 255 - s.settings.txbgA2);
        cutQuickButtonBackground(e);
        return;
    }
    // (A running background animation would need its own layer per frame; there is
    // none in this build, so the cache always applies.)
    if (w.layerValid && w.layerCache.width == w.layer.width && w.layerCache.height == w.layer.height) {
        w.layer.pixels = w.layerCache.pixels;
        drawQuickButtons(e, QuickButtonTarget::WindowLayer);
        return;
    }
    if (w.layer.width != d.txwSizeX || w.layer.height != d.txwSizeY) w.layer.resize(d.txwSizeX, d.txwSizeY);
    FillRect(w.layer, Rect{0, 0, w.layer.width, w.layer.height}, 0);
    CopyRect(w.layer, 0, 0, sf.SceneSurface, Rect{d.txwOfsX, d.txwOfsY, d.txwSizeX, d.txwSizeY});
    // Without a window picture of the defined size the scene shows through unchanged.
    const bool haveImage = w.windowImage.width >= d.txwSizeX && w.windowImage.height >= 2 * d.txwSizeY;
    if (haveImage) {
        const int groups = (d.txwSizeX * 3) / 8;
        for (int r = 0; r < d.txwSizeY; ++r)
            MaskBlendRow(w.layer.row(r), w.windowImage.row(r), w.windowImage.row(d.txwSizeY + r), w.layer.row(r),
                         groups);
    }
    copyWhole(w.layerCache, w.layer);
    if (w.namePlateBackground.width != d.npSzX || w.namePlateBackground.height != d.npSzY)
        w.namePlateBackground.resize(d.npSzX, d.npSzY);
    CopyRect(w.namePlateBackground, 0, 0, w.layer, Rect{d.npOfsX - d.txwOfsX, d.npOfsY - d.txwOfsY, d.npSzX, d.npSzY});
    cutQuickButtonBackground(e);
    drawQuickButtons(e, QuickButtonTarget::WindowLayer);
    w.layerValid = true;
}

void invalidateWindowLayer(Engine& e) { e.state.messageWindow.layerValid = false; }

void redrawWindow(Engine& e)
{
    EngineState& s = e.state;
    Surfaces& sf = s.surfaces;
    if (fullScreenLayout(s)) {
        DrawSurface(sf.FrameSurface, sf.NovelLayoutSurface, 0, 0);
    } else {
        // The buttons in their current states go with the layer.
        drawQuickButtons(e, QuickButtonTarget::WindowLayer);
        DrawSurface(sf.FrameSurface, s.messageWindow.layer, s.definition.txwOfsX, s.definition.txwOfsY);
    }
    if (s.messageWindow.open) drawQuickButtons(e, QuickButtonTarget::Frame);
    redrawText(e);
    if (s.runMode == RunMode::Story && !fullScreenLayout(s)) drawMeter(e, false);
}

void redrawText(Engine& e)
{
    EngineState& s = e.state;
    syncLatinFace(s);
    MessageWindowState& w = s.messageWindow;
    if (w.pageEmpty) return;
    const bool full = fullScreenLayout(s);
    const TextOrigin o = textOrigin(s);
    int firstRow = 0;
    if (!full) {
        const std::string name(w.grid.rowText(0));
        showSpeaker(e, name);
        firstRow = 1;
    }
    setTextColour(s.glyphs, 0);
    // The grid bounds every walk: a definition with more rows or columns than the
    // grid holds cannot make the redraw read past it.
    const int rows = std::min(o.rows, kTextGridRows);
    const int columns = std::min(o.maxColumns + 2, kTextGridColumns);
    Surface& frame = s.surfaces.FrameSurface;
    if (latinLayout(s)) {
        // Every byte of the row, each character at the sum of the widths before it,
        // as it was placed when typed.
        for (int row = firstRow; row < rows; ++row) {
            const auto& line = w.grid.text[static_cast<size_t>(row)];
            const int y = cellY(o, row);
            int x = o.x;
            int col = 0;
            while (col < kTextGridColumns) {
                if (line[static_cast<size_t>(col)] == '\0') {
                    x = saturatingAdd(x, o.pitchX);
                    ++col;
                    continue;
                }
                const size_t n = latinUnit(line, col);
                const std::string_view ch(line.data() + col, n);
                renderGlyph(s.glyphs, ch);
                blendGlyph(s.glyphs, frame, x, y);
                presentRect(e, frame, x, y, kGlyphCellWidth, kGlyphCellHeight);
                x = saturatingAdd(x, characterAdvance(s.glyphs, ch, o.pitchX));
                col += static_cast<int>(n);
            }
        }
        return;
    }
    for (int row = firstRow; row < rows; ++row) {
        const auto& line = w.grid.text[static_cast<size_t>(row)];
        int col = 0;
        while (col < columns) {
            const auto b = static_cast<uint8_t>(line[static_cast<size_t>(col)]);
            if (b == 0) {
                ++col;
                continue;
            }
            const int n = (b >= 0x80 && col + 1 < kTextGridColumns) ? 2 : 1;
            const int x = cellX(o, col);
            const int y = cellY(o, row);
            renderGlyph(s.glyphs, std::string_view(line.data() + col, static_cast<size_t>(n)));
            blendGlyph(s.glyphs, frame, x, y);
            presentRect(e, frame, x, y, kGlyphCellWidth, kGlyphCellHeight);
            col += n;
        }
    }
}

void buildFrameWithWindow(Engine& e)
{
    EngineState& s = e.state;
    Surfaces& sf = s.surfaces;
    DrawSurface(sf.FrameSurface, sf.SceneSurface, 0, 0);
    if (!s.messageWindow.open) return;
    composeWindowLayer(e);
    redrawWindow(e);
}

void openWindow(Engine& e)
{
    EngineState& s = e.state;
    MessageWindowState& w = s.messageWindow;
    Surfaces& sf = s.surfaces;
    if (w.open) return;
    copyWhole(sf.PreviousFrameSurface, sf.FrameSurface);
    w.open = true;
    DrawSurface(sf.FrameSurface, fullScreenLayout(s) ? sf.NovelLayoutSurface : sf.SceneSurface, 0, 0);
    composeWindowLayer(e);
    redrawWindow(e);
    if (!s.skipActive) crossFade(e, sf.PreviousFrameSurface, sf.FrameSurface, 8, 10, false);
    presentRect(e, sf.FrameSurface, 0, 0, sf.FrameSurface.width, sf.FrameSurface.height);
    w.pageEmpty = true;
}

void closeWindow(Engine& e)
{
    EngineState& s = e.state;
    MessageWindowState& w = s.messageWindow;
    Surfaces& sf = s.surfaces;
    if (fullScreenLayout(s)) return;
    w.column = 0;
    w.row = 0;
    w.wideSpacing = false;
    w.colourTag = 0;
    if (!w.open) return;
    if (!s.skipActive) crossFade(e, sf.FrameSurface, sf.SceneSurface, 8, 10, false);
    presentRect(e, sf.SceneSurface, 0, 0, sf.SceneSurface.width, sf.SceneSurface.height);
    DrawSurface(sf.FrameSurface, sf.SceneSurface, 0, 0);
    w.open = false;
    w.layerValid = false;
    w.pageEmpty = true;
}

void clearTextState(Engine& e)
{
    EngineState& s = e.state;
    MessageWindowState& w = s.messageWindow;
    w.column = 0;
    w.row = 0;
    w.grid.clear();
    w.pageEmpty = true;
    w.wideSpacing = false;
    w.colourTag = 0;
    w.charsOnPage = 0;
    s.vars.S[38] = 0;
}

void newPage(Engine& e)
{
    EngineState& s = e.state;
    const GameDefinition& d = s.definition;
    MessageWindowState& w = s.messageWindow;
    Surfaces& sf = s.surfaces;
    clearTextState(e);
    useDefaultColour(s, kWhite);
    if (fullScreenLayout(s)) {
        if (w.open) {
            DrawSurface(sf.FrameSurface, sf.NovelLayoutSurface, 0, 0);
            redrawWindow(e);
        } else {
            copyWhole(sf.PreviousFrameSurface, sf.FrameSurface);
            // The scene may have changed while the window was closed; the backdrop is
            // darkened from the scene now on show rather than from an old one.
            composeWindowLayer(e);
            DrawSurface(sf.FrameSurface, sf.NovelLayoutSurface, 0, 0);
            if (!s.skipActive) crossFade(e, sf.PreviousFrameSurface, sf.FrameSurface, 24, 40, true);
            w.open = true;
        }
        presentRect(e, sf.FrameSurface, 0, 0, sf.FrameSurface.width, sf.FrameSurface.height);
    } else if (w.open) {
        DrawSurface(sf.FrameSurface, w.layer, d.txwOfsX, d.txwOfsY);
        presentRect(e, sf.FrameSurface, d.txwOfsX, d.txwOfsY, w.layer.width, w.layer.height);
    } else {
        w.open = true;
        // Likewise the layer is blended again when the scene changed since it was made.
        if (!w.layerValid) composeWindowLayer(e);
        redrawWindow(e);
        presentRect(e, sf.FrameSurface, 0, 0, sf.FrameSurface.width, sf.FrameSurface.height);
    }
    w.speaker.clear();
    // A new page ends what the overlay name stood for; saves made from here on carry none.
    s.scene.overlayName.fill('\0');
}

void drawCharAt(Engine& e, std::string_view character, int x, int y)
{
    EngineState& s = e.state;
    renderGlyph(s.glyphs, character);
    blendGlyph(s.glyphs, s.surfaces.FrameSurface, x, y);
    presentRect(e, s.surfaces.FrameSurface, x, y, kGlyphCellWidth, kGlyphCellHeight);
}

namespace {

// Ends the row where it is: the text goes on at the start of the next one.
void wrapRow(Engine& e)
{
    EngineState& s = e.state;
    s.messageWindow.column = 0;
    ++s.messageWindow.row;
    backlogEndLine(e);
    s.vars.S[38] = 1;
}

bool isSpace(std::string_view c) { return c == " " || c == kFullWidthSpace; }

// placeChar in the Latin layout: no indentation; a row is full when the next
// character would pass its width (full-width no-line-start characters may hang two
// columns past it, as in the Japanese layout) or the grid's bytes; a space that
// would start a wrapped row is dropped.
bool placeLatinChar(Engine& e, std::string_view c)
{
    EngineState& s = e.state;
    MessageWindowState& w = s.messageWindow;
    const bool full = fullScreenLayout(s);
    const TextOrigin o = textOrigin(s);
    const int advance = characterAdvance(s.glyphs, c, o.pitchX);
    if (w.column > 0) {
        const int hang = (c.size() == 2 && isNoLineStart(c)) ? saturatingMul(2, o.pitchX) : 0;
        const int64_t right = int64_t{latinColumnX(s, w.row, w.column, o.pitchX)} + advance;
        if (right > int64_t{latinRowWidth(o)} + hang || w.column + 2 > kTextGridColumns) wrapRow(e);
    }
    if (w.column == 0 && s.vars.S[38] != 0 && isSpace(c)) return false;
    w.grid.store(w.row, w.column, c);
    drawCharAt(e, c, nextCharX(s, o), cellY(o, w.row));
    w.pageEmpty = false;
    ++w.charsOnPage;
    w.column += (!full && w.wideSpacing) ? 3 : static_cast<int>(c.size());
    return true;
}

}  // namespace

bool wrapBeforeWord(Engine& e, std::string_view space, std::string_view word)
{
    EngineState& s = e.state;
    syncLatinFace(s);
    MessageWindowState& w = s.messageWindow;
    if (!latinLayout(s) || !w.open || w.column == 0) return false;
    const TextOrigin o = textOrigin(s);
    int64_t right = int64_t{latinColumnX(s, w.row, w.column, o.pitchX)} + characterAdvance(s.glyphs, space, o.pitchX);
    size_t i = 0;
    while (i < word.size()) {
        const size_t n = static_cast<uint8_t>(word[i]) >= 0x20 && static_cast<uint8_t>(word[i]) <= 0x7E ? 1 : 2;
        right += characterAdvance(s.glyphs, word.substr(i, std::min(n, word.size() - i)), o.pitchX);
        i += n;
    }
    const bool bytesFit = w.column + static_cast<int64_t>(space.size() + word.size()) + 1 <= kTextGridColumns;
    if (right <= latinRowWidth(o) && bytesFit) return false;
    // The space alone at the row's end (before another space or the line's end) is
    // simply left out; before a word the row ends here.
    if (!word.empty()) wrapRow(e);
    return true;
}

bool placeChar(Engine& e, std::string_view c)
{
    EngineState& s = e.state;
    syncLatinFace(s);
    MessageWindowState& w = s.messageWindow;
    if (c.empty()) return false;
    if (!w.open) newPage(e);
    const bool full = fullScreenLayout(s);
    if (!full && w.column == 0 && w.row == 0 && !s.script.nameInline) w.row = 1;
    if (latinLayout(s)) return placeLatinChar(e, c);
    const TextOrigin o = textOrigin(s);
    if (w.column >= o.maxColumns && !(isNoLineStart(c) && w.column < o.maxColumns + 2)) {
        w.column = 0;
        ++w.row;
        backlogEndLine(e);
        s.vars.S[38] = 1;
    }
    if (!full) {
        if (w.column == 0 && w.row != 0 && !isOneOf(c, {"\x81\x75", "\x81\x69", "\x81\x77"})) w.column = 2;
        if (w.column == 2 && s.vars.S[38] != 0 && c == kFullWidthSpace) return false;
    }
    w.grid.store(w.row, w.column, c);
    drawCharAt(e, c, cellX(o, w.column), cellY(o, w.row));
    w.pageEmpty = false;
    ++w.charsOnPage;
    w.column += (!full && w.wideSpacing) ? 3 : static_cast<int>(c.size());
    return true;
}

void drawRuby(Engine& e, std::string_view text)
{
    EngineState& s = e.state;
    syncLatinFace(s);
    const GameDefinition& d = s.definition;
    MessageWindowState& w = s.messageWindow;
    const bool full = fullScreenLayout(s);
    if (!full && w.column == 0 && w.row == 0 && !s.script.nameInline) w.row = 1;
    const TextOrigin o = textOrigin(s);
    const int max = full ? d.mojiMax2X : d.mojiMaxX;
    int row = w.row;
    int x = saturatingAdd(cellX(o, w.column), 3);
    if (latinLayout(s)) {
        // No indentation to skip and no fixed last column: right over the next character.
        x = saturatingAdd(nextCharX(s, o), 3);
    } else {
        if (w.column == 0 || w.column == max) x = saturatingAdd(cellX(o, 2), 3);
        if (w.column == max) ++row;
    }
    const int y = saturatingSub(cellY(o, row), 7);
    if (!s.glyphs.source || text.empty()) return;
    Surface& frame = s.surfaces.FrameSurface;
    s.glyphs.source->drawText(frame, x, y, text, kRubyHeight, kWhite);
    presentRect(e, frame, x, saturatingSub(y, 2), saturatingMul(static_cast<int>(std::min<size_t>(text.size(), 4096)), kRubyHeight),
                kRubyHeight + 6);
}

void showSpeaker(Engine& e, std::string_view name)
{
    EngineState& s = e.state;
    syncLatinFace(s);
    const GameDefinition& d = s.definition;
    MessageWindowState& w = s.messageWindow;
    uint32_t colour = kWhite;
    for (int i = 1; i < kSpeakerCount; ++i) {
        const SpeakerEntry& entry = d.names[static_cast<size_t>(i)];
        if (entry.defined && entry.name == name) {
            colour = packColour(entry.r, entry.g, entry.b);
            break;
        }
    }
    if (s.runMode == RunMode::LogView) colour = packColour(255, 255, 0);
    useDefaultColour(s, colour);
    w.speaker.assign(name.data(), name.size());
    copyWhole(w.namePlate, w.namePlateBackground);
    drawStringCentred(s.glyphs, name, d.npSzX / 2 - 12, w.namePlate, 0, 5, d.txPitchX);
    Surface& frame = s.surfaces.FrameSurface;
    DrawSurface(frame, w.namePlate, d.npOfsX, d.npOfsY);
    presentRect(e, frame, d.npOfsX, d.npOfsY, w.namePlate.width, w.namePlate.height);
}

void setLayout(Engine& e, int n)
{
    EngineState& s = e.state;
    MessageWindowState& w = s.messageWindow;
    Surfaces& sf = s.surfaces;
    w.layerValid = false;
    useDefaultColour(s, kWhite);
    const int current = fullScreenLayout(s) ? 1 : 0;
    if (n != current) {
        clearTextState(e);
        s.vars.S[150] = 1 - current;
        if (current == 1) {
            // The quick buttons are redrawn here once they exist.
        } else {
            DrawSurface(sf.FrameSurface, w.open ? sf.NovelLayoutSurface : sf.SceneSurface, 0, 0);
            composeWindowLayer(e);
            redrawWindow(e);
        }
    }
    UpdateScreen(e, 6);
}

void setWindowOpenFlag(Engine& e, int n)
{
    clearTextState(e);
    e.state.messageWindow.open = n != 0;
}

void hideWindow(Engine& e)
{
    EngineState& s = e.state;
    if (s.vars.S[28] == 0 || s.runMode != RunMode::Story) return;
    s.menuLock = true;
    e.refreshMenus();
    copyWhole(s.messageWindow.hiddenFrame, s.surfaces.FrameSurface);
    const Surface& scene = s.surfaces.SceneSurface;
    presentRect(e, scene, 0, 0, scene.width, scene.height);
    s.runMode = RunMode::WindowHidden;
}

void showHiddenWindow(Engine& e)
{
    EngineState& s = e.state;
    if (s.runMode != RunMode::WindowHidden) return;
    // The kept frame is the frame again: whatever drew while the window was hidden,
    // the window and its text come back in it for every later redraw.
    copyWhole(s.surfaces.FrameSurface, s.messageWindow.hiddenFrame);
    const Surface& kept = s.surfaces.FrameSurface;
    presentRect(e, kept, 0, 0, kept.width, kept.height);
    s.runMode = RunMode::Story;
    s.menuLock = false;
    e.refreshMenus();
    drawQuickButtons(e, QuickButtonTarget::Screen);
}

void drawClickIcon(Engine& e)
{
    EngineState& s = e.state;
    const GameDefinition& d = s.definition;
    MessageWindowState& w = s.messageWindow;
    ++w.iconCounter;
    const int shift = std::clamp(d.clickWaitTiming, 0, 30);
    const int frames = std::max(d.clickWaitPat, 1);
    const int frame = (w.iconCounter >> shift) % frames;
    int x = d.clickWaitOfsX, y = d.clickWaitOfsY;
    if (fullScreenLayout(s)) {
        x = latinLayout(s) ? nextCharX(s, textOrigin(s)) : d.tx2OfsX + w.column * d.tx2PitchX;
        y = d.tx2OfsY + w.row * d.tx2PitchY;
    }
    const int cw = d.clickWaitSizeX, ch = d.clickWaitSizeY;
    const Surface& strip = w.iconStrip;
    const int sx = frame * cw;
    // A missing or too small strip shows no icon rather than reading past it.
    const bool drawable = cw > 0 && ch > 0 && strip.width >= sx + cw && strip.height >= 2 * ch;
    // A frame drawn where the icon stands and covering the square the erase clears
    // replaces the old frame whole: the erase is left out, so a tick whose frame is
    // the one on show changes no pixel and costs the window no repaint at all.
    const bool replacesWhole = drawable && x == w.iconX && y == w.iconY && cw >= 24 && ch >= 24;
    if (!w.iconErased && !replacesWhole) eraseClickIcon(e);
    w.iconX = x;
    w.iconY = y;
    if (!drawable) return;
    if (w.iconComposite.width != cw || w.iconComposite.height != ch) w.iconComposite.resize(cw, ch);
    FillRect(w.iconComposite, Rect{0, 0, cw, ch}, 0);
    CopyRect(w.iconComposite, 0, 0, s.surfaces.FrameSurface, Rect{x, y, cw, ch});
    const int groups = (cw * 3) / 8;
    for (int r = 0; r < ch; ++r)
        MaskBlendRow(w.iconComposite.row(r), strip.row(r) + sx * 3, strip.row(ch + r) + sx * 3, w.iconComposite.row(r),
                     groups);
    // The screen takes rectangles at their own place, so the composite goes through
    // a screen-sized scratch surface.
    if (w.presentScratch.width != kScreenWidth || w.presentScratch.height != kScreenHeight)
        w.presentScratch.resize(kScreenWidth, kScreenHeight);
    DrawSurface(w.presentScratch, w.iconComposite, x, y);
    presentRect(e, w.presentScratch, x, y, cw, ch);
    w.iconErased = false;
}

void eraseClickIcon(Engine& e)
{
    EngineState& s = e.state;
    MessageWindowState& w = s.messageWindow;
    // At least the 24 x 24 square the stock icon covers, and the whole icon when it is
    // larger, so no part of an old frame stays on the screen.
    presentRect(e, s.surfaces.FrameSurface, w.iconX, w.iconY, std::max(24, s.definition.clickWaitSizeX),
                std::max(24, s.definition.clickWaitSizeY));
    w.iconErased = true;
}

}  // namespace varnel
