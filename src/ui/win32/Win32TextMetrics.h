#pragma once
// The text area's font on Win32, as the core measures it and as the window draws it. Latin goes through GDI
// as it stands; beyond it Uniscribe shapes a run as one piece in its direction and takes what the font lacks
// from a face that has the script. Every face on a line shares its baseline, and the line box grows to the
// tallest ascent and descent of the faces met.

#include "text/FontMetrics.h"
#include "text/LineLayout.h"
#include "ui/win32/Win32.h"

#include <cstddef>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How far a line box reaches above and below its baseline, in pixels.
struct LineBox {
    int ascent = 0;
    int descent = 0;
    int height() const noexcept { return ascent + descent; }
    bool holds(const LineBox& other) const noexcept {
        return ascent >= other.ascent && descent >= other.descent;
    }
};

class Win32TextMetrics : public FontMetrics {
public:
    // The metrics of font (null: the system font), which the caller keeps while they live. Throws
    // std::bad_alloc.
    static std::unique_ptr<Win32TextMetrics> make(HFONT font);

    // The line box that lineHeight() is made of.
    virtual LineBox lineBox() const noexcept = 0;
    // The box that the faces met so far need; when it is more than lineBox(), the text area takes new
    // metrics.
    virtual LineBox reach() const noexcept = 0;
    // Metrics of the same font whose line box is reach(), which know what these learnt of its faces and
    // shaped runs. Throws std::bad_alloc.
    virtual std::unique_ptr<Win32TextMetrics> grown() const = 0;
    // The font as Uniscribe shapes and draws it (each face's edges in the text colour, not half-tones).
    virtual HFONT shapingFont() const noexcept = 0;
    // The font as GDI draws Latin with it.
    virtual HFONT font() const noexcept = 0;

protected:
    using FontMetrics::FontMetrics;
};

// Draws the core's runs: Latin through GDI, the rest through Uniscribe, shaped in the run's direction. The
// analyses of runs drawn into a context that lasts (the back buffer) are kept while their text is unchanged;
// an analysis draws into the context it was made on, in its font.
class RunPainter {
public:
    RunPainter() = default;
    ~RunPainter() { clear(); }
    RunPainter(const RunPainter&) = delete;
    RunPainter& operator=(const RunPainter&) = delete;

    void clear() noexcept;
    // Draws run at x, its baseline at baseline, each character at the run's advances. keep: context lasts, so
    // its analyses are kept for later paintings.
    void draw(HDC context, const Win32TextMetrics& metrics, const LineLayout::Run& run,
              RunDirection direction, int x, int baseline, bool keep);

private:
    struct Entry {
        std::u16string text;
        RunDirection direction;
        void* analysis; // SCRIPT_STRING_ANALYSIS
    };
    HDC m_context = nullptr;
    std::list<Entry> m_entries;
    std::u16string m_units;
    std::vector<int> m_advances;
};
