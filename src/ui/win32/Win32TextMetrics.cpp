#include "ui/win32/Win32TextMetrics.h"

#include "text/GraphemeBreak.h"
#include "text/Utf8.h"

#include <usp10.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Below this unit (Latin and its IPA), text needs neither shaping nor another font: GDI measures and draws it
// as it stands, at no cost per line. Above it, Uniscribe shapes it and falls back to a face that has the
// script, which costs a few milliseconds a line under Wine.
constexpr char16_t firstShapedUnit = 0x0300;
// Runs whose analysis is kept, the latest first: a screen's lines, several times over.
constexpr std::size_t keptAnalyses = 256;
constexpr DWORD analysisFlags = SSA_GLYPHS | SSA_FALLBACK | SSA_LINK;
// A run is shaped in pieces of at most this many UTF-16 units, cut after a space where there is one: finding
// a position in an analysis walks it, so that a piece's positions cost the square of its length.
constexpr std::size_t pieceUnits = 256;
// The shaped pieces whose positions are kept; a page has far fewer different words.
constexpr std::size_t keptPieces = 4096;
// The first faces of each range of this many code points are looked up once: a script's fallback face is
// the same across its range.
constexpr unsigned pageShift = 7;

bool needsShaping(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit >= firstShapedUnit; });
}

// A variation selector picks a form of the character before it. A face without that form would draw it as a
// box of its own, so Uniscribe never sees it: the character is drawn in its usual form, one glyph.
bool isVariationSelector(char32_t code) {
    return (code >= 0xFE00 && code <= 0xFE0F) || (code >= 0xE0100 && code <= 0xE01EF);
}

// Uniscribe's analysis of text in the font selected into context, in direction, its units placed at advances
// (or as shaped, without them).
SCRIPT_STRING_ANALYSIS analyse(HDC context, std::u16string_view text, RunDirection direction,
                               const int* advances, DWORD flags = 0) {
    if (text.empty()) {
        return nullptr;
    }
    SCRIPT_STATE state{};
    SCRIPT_CONTROL control{};
    flags |= analysisFlags;
    if (direction == RunDirection::RightToLeft) {
        state.uBidiLevel = 1;
        flags |= SSA_RTL;
    }
    SCRIPT_STRING_ANALYSIS analysis = nullptr;
    const int length = static_cast<int>(text.size());
    if (ScriptStringAnalyse(context, text.data(), length, length * 3 / 2 + 16, -1, flags, 0, &control, &state,
                            advances, nullptr, nullptr, &analysis) != S_OK) {
        return nullptr;
    }
    return analysis;
}

// A memory context with a font selected.
struct FontContext {
    explicit FontContext(HGDIOBJ font) : context(CreateCompatibleDC(nullptr)) {
        if (context == nullptr) {
            throw std::bad_alloc();
        }
        previous = SelectObject(context, font);
    }
    ~FontContext() {
        SelectObject(context, previous);
        DeleteDC(context);
    }
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;
    HDC context;
    HGDIOBJ previous = nullptr;
};

// Whether font draws a few Latin letters with half-toned edges, as the system renders it at its size.
bool drawsHalfTones(HFONT font) {
    constexpr int side = 64;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        return true;
    }
    bool halfTones = false;
    {
        FontContext drawing(font);
        HGDIOBJ previous = SelectObject(drawing.context, bitmap);
        RECT all{0, 0, side, side};
        FillRect(drawing.context, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(drawing.context, RGB(0, 0, 0));
        SetBkMode(drawing.context, TRANSPARENT);
        TextOutW(drawing.context, 2, 2, L"Wag", 3);
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        halfTones = std::any_of(pixels, pixels + side * side, [](std::uint32_t pixel) {
            pixel &= 0xFFFFFF;
            return pixel != 0 && pixel != 0xFFFFFF;
        });
        SelectObject(drawing.context, previous);
    }
    DeleteObject(bitmap);
    return halfTones;
}

// What the metrics measure with: the font in one context for GDI, its shaping copy in another for Uniscribe.
struct Contexts {
    Contexts(HFONT given, LineBox atLeast)
        : font(given != nullptr ? given : static_cast<HFONT>(GetStockObject(SYSTEM_FONT))), measuring(font),
          shaping(shapingCopy(font)), shapingContext(shaping != nullptr ? shaping : font) {
        GetTextMetricsW(measuring.context, &metrics);
        box = {std::max<int>(metrics.tmAscent, atLeast.ascent),
               std::max<int>(metrics.tmDescent, atLeast.descent)};
    }
    ~Contexts() {
        if (shaping != nullptr) {
            SelectObject(shapingContext.context, GetStockObject(SYSTEM_FONT));
            DeleteObject(shaping);
        }
    }
    Contexts(const Contexts&) = delete;
    Contexts& operator=(const Contexts&) = delete;

    // A font whose Latin is drawn without half-tones draws every script so, in the text colour: a fallback
    // face left to itself would be drawn in greys beside it, faint where its strokes are thin.
    static HFONT shapingCopy(HFONT font) {
        LOGFONTW description{};
        if (drawsHalfTones(font) || GetObjectW(font, sizeof description, &description) == 0) {
            return nullptr;
        }
        description.lfQuality = NONANTIALIASED_QUALITY;
        return CreateFontIndirectW(&description);
    }

    HFONT font;
    FontContext measuring;
    HFONT shaping; // null: the font itself
    FontContext shapingContext;
    TEXTMETRICW metrics{};
    LineBox box;
};

int CALLBACK collectFonts(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM found) {
    if (record->iType == EMR_EXTCREATEFONTINDIRECTW) {
        reinterpret_cast<std::vector<LOGFONTW>*>(found)->push_back(
            reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record)->elfw.elfLogFont);
    }
    return 1;
}

// The font's widths in whole pixels: GDI's for Latin, Uniscribe's (with its fallback faces) beyond it.
class UniscribeMetrics final : private Contexts, public Win32TextMetrics {
public:
    UniscribeMetrics(HFONT font, LineBox atLeast)
        : Contexts(font, atLeast), Win32TextMetrics(box.height(), metrics.tmAveCharWidth), m_reach(box) {}

    LineBox lineBox() const noexcept override { return box; }
    LineBox reach() const noexcept override { return m_reach; }
    std::unique_ptr<Win32TextMetrics> grown() const override {
        auto made = std::make_unique<UniscribeMetrics>(Contexts::font, m_reach);
        made->m_pages = m_pages;
        made->m_faces = m_faces;
        made->m_pieces = m_pieces;
        return made;
    }
    HFONT shapingFont() const noexcept override { return shaping != nullptr ? shaping : Contexts::font; }
    HFONT font() const noexcept override { return Contexts::font; }

    void shapeRun(std::u32string_view codes, std::span<const std::size_t> starts, RunDirection direction,
                  std::span<double> advances) const override {
        if (std::none_of(codes.begin(), codes.end(), [](char32_t code) { return code >= firstShapedUnit; })) {
            TextMetrics::shapeRun(codes, starts, direction, advances);
            return;
        }
        const std::size_t count = std::min(starts.size(), advances.size());
        const auto endOf = [&](std::size_t character) {
            return character + 1 < starts.size() ? starts[character + 1] : codes.size();
        };
        for (std::size_t first = 0; first < count;) {
            // The piece: whole characters, cut after the last space that lets it keep within its length.
            std::size_t last = first;
            std::size_t units = 0;
            std::size_t afterSpace = 0;
            for (; last < count; ++last) {
                std::size_t length = 0;
                for (std::size_t code = starts[last]; code < endOf(last); ++code) {
                    length += codes[code] >= 0x10000 ? 2 : 1;
                }
                if (units + length > pieceUnits && last > first) {
                    break;
                }
                units += length;
                if (codes[starts[last]] == U' ') {
                    afterSpace = last + 1;
                }
            }
            if (last < count && afterSpace > first) {
                last = afterSpace;
            }
            shapePiece(codes, starts, first, last, direction, advances);
            first = last;
        }
    }

protected:
    double measure(char32_t code) const override {
        std::u16string units;
        utf8::appendUtf16(units, code);
        if (code >= firstShapedUnit) {
            // A mark, a joiner or a selector goes onto the character before it: the caret's stop after the
            // cluster stands where its base's glyph ends.
            const grapheme::Property property = grapheme::propertyOf(code);
            if (property == grapheme::Property::Extend || property == grapheme::Property::ZWJ) {
                return 0;
            }
            if (const std::optional<double> width = shapedWidth(units)) {
                return *width;
            }
        }
        SIZE size{};
        GetTextExtentPoint32W(measuring.context, reinterpret_cast<const wchar_t*>(units.data()),
                              static_cast<int>(units.size()), &size);
        return static_cast<double>(size.cx);
    }
    double measureCluster(std::u32string_view codes) const override {
        std::u16string units;
        for (const char32_t code : codes) {
            if (!isVariationSelector(code)) {
                utf8::appendUtf16(units, code);
            }
        }
        return shapedWidth(units).value_or(FontMetrics::measureCluster(codes));
    }

private:
    using Edges = std::vector<std::pair<int, int>>; // each unit's leading and trailing x in its analysis

    // Uniscribe's width of units, shaped as one stretch with fallback faces.
    std::optional<double> shapedWidth(std::u16string_view units) const {
        SCRIPT_STRING_ANALYSIS analysis =
            analyse(shapingContext.context, units, RunDirection::LeftToRight, nullptr);
        if (analysis == nullptr) {
            return std::nullopt;
        }
        meet(units);
        const SIZE* size = ScriptString_pSize(analysis);
        const double width = size != nullptr ? size->cx : 0;
        ScriptStringFree(&analysis);
        return width;
    }

    // The characters first to last of a run, shaped as one piece: each one's advance is the distance between
    // its first unit's leading edge and its last unit's trailing edge, as the piece is shaped.
    void shapePiece(std::u32string_view codes, std::span<const std::size_t> starts, std::size_t first,
                    std::size_t last, RunDirection direction, std::span<double> advances) const {
        std::u16string text;
        std::vector<std::size_t> from;
        from.reserve(last - first + 1);
        for (std::size_t character = first; character < last; ++character) {
            from.push_back(text.size());
            const std::size_t end = character + 1 < starts.size() ? starts[character + 1] : codes.size();
            for (std::size_t code = starts[character]; code < end; ++code) {
                if (!isVariationSelector(codes[code])) {
                    utf8::appendUtf16(text, codes[code]);
                }
            }
        }
        from.push_back(text.size());
        const Edges* edges = edgesOf(text, direction);
        for (std::size_t character = first; character < last; ++character) {
            const std::size_t start = from[character - first];
            const std::size_t end = from[character + 1 - first];
            if (edges == nullptr) {
                const std::size_t codesEnd =
                    character + 1 < starts.size() ? starts[character + 1] : codes.size();
                const std::u32string_view cluster =
                    codes.substr(starts[character], codesEnd - starts[character]);
                advances[character] =
                    cluster.size() == 1 ? advance(cluster.front()) : clusterAdvance(cluster);
            } else {
                advances[character] =
                    start == end ? 0 : std::abs((*edges)[end - 1].second - (*edges)[start].first);
            }
        }
    }

    const Edges* edgesOf(const std::u16string& text, RunDirection direction) const {
        std::u16string key = text;
        key.push_back(direction == RunDirection::RightToLeft ? u'r' : u'l');
        if (const auto found = m_pieces.find(key); found != m_pieces.end()) {
            return &found->second;
        }
        SCRIPT_STRING_ANALYSIS analysis = analyse(shapingContext.context, text, direction, nullptr);
        if (analysis == nullptr) {
            return nullptr;
        }
        meet(text);
        Edges edges(text.size());
        for (std::size_t unit = 0; unit < text.size(); ++unit) {
            ScriptStringCPtoX(analysis, static_cast<int>(unit), FALSE, &edges[unit].first);
            ScriptStringCPtoX(analysis, static_cast<int>(unit), TRUE, &edges[unit].second);
        }
        ScriptStringFree(&analysis);
        if (m_pieces.size() >= keptPieces) {
            m_pieces.clear();
        }
        return &m_pieces.emplace(std::move(key), std::move(edges)).first->second;
    }

    // Takes note of the faces that Uniscribe draws text with, the first time it meets a range of its code
    // points: Uniscribe does not say which face it falls back to, but a picture of the text recorded as a
    // metafile names every font it selects.
    void meet(std::u16string_view text) const {
        bool fresh = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t code = text[i];
            if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
                code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            if (code >= firstShapedUnit && m_pages.insert(code >> pageShift).second) {
                fresh = true;
            }
        }
        if (!fresh) {
            return;
        }
        HDC recording = CreateEnhMetaFileW(shapingContext.context, nullptr, nullptr, nullptr);
        if (recording == nullptr) {
            return;
        }
        SelectObject(recording, shapingFont());
        const std::u16string_view probe = text.substr(0, pieceUnits);
        if (SCRIPT_STRING_ANALYSIS analysis =
                analyse(recording, probe, RunDirection::LeftToRight, nullptr, SSA_METAFILE)) {
            ScriptStringOut(analysis, 0, 0, 0, nullptr, 0, 0, FALSE);
            ScriptStringFree(&analysis);
        }
        HENHMETAFILE recorded = CloseEnhMetaFile(recording);
        if (recorded == nullptr) {
            return;
        }
        std::vector<LOGFONTW> fonts;
        EnumEnhMetaFile(nullptr, recorded, collectFonts, &fonts, nullptr);
        DeleteEnhMetaFile(recorded);
        for (const LOGFONTW& description : fonts) {
            const LineBox face = boxOf(description);
            m_reach = {std::max(m_reach.ascent, face.ascent), std::max(m_reach.descent, face.descent)};
        }
    }

    LineBox boxOf(const LOGFONTW& description) const {
        const std::wstring name(description.lfFaceName);
        if (const auto found = m_faces.find(name); found != m_faces.end()) {
            return found->second;
        }
        LineBox face;
        if (HFONT made = CreateFontIndirectW(&description)) {
            TEXTMETRICW measured{};
            {
                const FontContext asked(made);
                GetTextMetricsW(asked.context, &measured);
            }
            DeleteObject(made);
            face = {static_cast<int>(measured.tmAscent), static_cast<int>(measured.tmDescent)};
        }
        m_faces.emplace(name, face);
        return face;
    }

    mutable LineBox m_reach;
    mutable std::unordered_set<char32_t> m_pages;
    mutable std::map<std::wstring, LineBox> m_faces;
    mutable std::unordered_map<std::u16string, Edges> m_pieces;
};

} // namespace

std::unique_ptr<Win32TextMetrics> Win32TextMetrics::make(HFONT font) {
    return std::make_unique<UniscribeMetrics>(font, LineBox{});
}

// Drawing
// ------------------------------------------------------------------------------------------------------------

void RunPainter::clear() noexcept {
    for (Entry& entry : m_entries) {
        auto analysis = static_cast<SCRIPT_STRING_ANALYSIS>(entry.analysis);
        ScriptStringFree(&analysis);
    }
    m_entries.clear();
}

void RunPainter::draw(HDC context, const Win32TextMetrics& metrics, const LineLayout::Run& run,
                      RunDirection direction, int x, int baseline, bool keep) {
    // Each character stands where the layout put it, whatever GDI or Uniscribe would make of the run: the
    // caret and the mouse go by the layout. A run holds whole characters; a variation selector's advance
    // (none: it belongs to its character) stays out with it.
    m_units.clear();
    m_advances.clear();
    for (std::size_t unit = 0; unit < run.text.size(); ++unit) {
        const char16_t code = run.text[unit];
        const bool selector = (code >= 0xFE00 && code <= 0xFE0F) ||
                              (code == 0xDB40 && unit + 1 < run.text.size() && run.text[unit + 1] >= 0xDD00 &&
                               run.text[unit + 1] <= 0xDDEF);
        if (selector) {
            const std::size_t length = code == 0xDB40 ? 2 : 1;
            double skipped = 0;
            for (std::size_t i = unit; i < unit + length && i < run.advances.size(); ++i) {
                skipped += run.advances[i];
            }
            if (!m_advances.empty()) {
                m_advances.back() += static_cast<int>(std::lround(skipped));
            }
            unit += length - 1;
            continue;
        }
        m_units.push_back(code);
        m_advances.push_back(unit < run.advances.size() ? static_cast<int>(std::lround(run.advances[unit]))
                                                        : 0);
    }
    if (m_units.empty()) {
        return;
    }
    if (needsShaping(m_units)) {
        SelectObject(context, metrics.shapingFont());
        SCRIPT_STRING_ANALYSIS analysis = nullptr;
        if (keep) {
            if (context != m_context) {
                clear();
                m_context = context;
            }
            const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
                return entry.direction == direction && entry.text == m_units;
            });
            if (found != m_entries.end()) {
                m_entries.splice(m_entries.begin(), m_entries, found);
                analysis = static_cast<SCRIPT_STRING_ANALYSIS>(found->analysis);
            } else if ((analysis = analyse(context, m_units, direction, m_advances.data())) != nullptr) {
                if (m_entries.size() >= keptAnalyses) {
                    auto oldest = static_cast<SCRIPT_STRING_ANALYSIS>(m_entries.back().analysis);
                    ScriptStringFree(&oldest);
                    m_entries.pop_back();
                }
                m_entries.push_front({m_units, direction, analysis});
            }
        } else {
            analysis = analyse(context, m_units, direction, m_advances.data());
        }
        if (analysis != nullptr) {
            ScriptStringOut(analysis, x, baseline, 0, nullptr, 0, 0, FALSE);
            if (!keep) {
                ScriptStringFree(&analysis);
            }
            SelectObject(context, metrics.font());
            return;
        }
        SelectObject(context, metrics.font());
    }
    ExtTextOutW(context, x, baseline, 0, nullptr, reinterpret_cast<const wchar_t*>(m_units.data()),
                static_cast<UINT>(m_units.size()), m_advances.data());
}
