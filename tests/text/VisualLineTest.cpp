#include "text/VisualLine.h"

#include "text/TextController.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Lines that mix directions, laid out by the controller with every character one cell wide: where the caret
// stands at each character boundary, and which bands a selection paints. Positions are given in cells from
// the text's left edge.

namespace {

constexpr double cell = 10;
constexpr double m = TextController::margin;

// Every character (as people see them) one cell wide, shaped or not (so a tab stop is 8 cells); records the
// runs it shapes.
class CellMetrics : public FontMetrics {
public:
    CellMetrics() : FontMetrics(cell, cell) {}
    void shapeRun(std::u32string_view codes, std::span<const std::size_t> starts, RunDirection direction,
                  std::span<double> advances) const override {
        shaped.push_back({std::u32string(codes), direction});
        FontMetrics::shapeRun(codes, starts, direction, advances);
    }
    struct Shaped {
        std::u32string codes;
        RunDirection direction;
    };
    mutable std::vector<Shaped> shaped;

protected:
    double measure(char32_t) const override { return cell; }
    double measureCluster(std::u32string_view) const override { return cell; }
};

// The character boundaries of the first line, from its start to its end.
std::vector<std::size_t> boundaries(const TextController& view) {
    std::vector<std::size_t> found{0};
    const std::size_t end = view.store().lineEnd(0);
    while (found.back() < end) {
        found.push_back(view.editor().nextCharacter(found.back()));
    }
    return found;
}

std::string cells(const std::vector<double>& xs) {
    std::ostringstream out;
    for (const double x : xs) {
        out << (x - m) / cell << " ";
    }
    return out.str();
}

struct Band {
    double left;
    double right;
};

std::string cells(const std::vector<Band>& bands) {
    std::ostringstream out;
    for (const Band& band : bands) {
        out << "[" << band.left << "," << band.right << "] ";
    }
    return out.str();
}

std::unique_ptr<TextController> viewOf(const std::string& text, const TextControllerRules& rules) {
    auto view = std::make_unique<TextController>(rules, std::make_unique<CellMetrics>());
    view->setPage(PageBuffer::copyOf(text));
    view->resize(400, 100);
    view->setFocus(TextController::Focus::In);
    return view;
}

} // namespace

TEST(VisualLine, TheCaretAndTheSelectionStandWhereTheCharactersShow) {
    const struct Case {
        const char* name;
        std::string text;
        // The caret's cell before each character (as people see them) in logical order, and at the end, by
        // Qt's rule: at a change of direction, on the left-to-right character's side.
        std::vector<double> carets;
        // Where the EDIT control's rule puts the caret instead: after a right-to-left character that a
        // left-to-right one follows, at the former's trailing edge; elsewhere before the character after.
        // Boundary index and cell.
        std::vector<std::pair<std::size_t, double>> trailingEdge;
        // A selection from one character boundary to another (indices into carets), and its bands.
        std::size_t selectFrom;
        std::size_t selectTo;
        std::vector<Band> bands;
    } cases[] = {
        // "<b>" then the word reversed (ם at 3 ... ש at 6), then "</b>".
        {"Hebrew in markup",
         "<b>שלום</b>",
         {0, 1, 2, 3, 6, 5, 4, 7, 8, 9, 10, 11},
         {{7, 3}},
         2,
         5,
         {{2, 3}, {5, 7}}},
        // The kasra belongs to its letter: three characters, ب at 3, تِ at 4, ك at 5.
        {"Arabic with marks", "<p>كتِب</p>", {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10}, {{6, 3}}, 4, 6, {{3, 5}}},
        // The whole line reads right to left, the number left to right inside it: עולם at 0 to 3 reversed,
        // a space at 4, "123" at 5 to 7, a space at 8, שלום at 9 to 12 reversed.
        {"numbers inside right to left",
         "שלום 123 עולם",
         {13, 12, 11, 10, 9, 5, 6, 7, 8, 4, 3, 2, 1, 0},
         {{5, 8}},
         3,
         6,
         {{5, 6}, {8, 10}}},
        // A bracket pair around right-to-left text reads right to left with it (and is drawn mirrored).
        {"brackets in right to left",
         "שלום (עולם)",
         {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
         {},
         4,
         11,
         {{0, 7}}},
        // A tab stands at the paragraph's level: two right-to-left runs on either side, the tab to the stop
        // at 8 from where the first ends.
        {"a tab inside a right-to-left run",
         "שלום\tעולם",
         {4, 3, 2, 1, 4, 8, 11, 10, 9, 8},
         {{4, 0}},
         3,
         6,
         {{0, 1}, {4, 8}, {11, 12}}},
        {"right to left at the start of a line",
         "שלום abc",
         {4, 3, 2, 1, 4, 5, 6, 7, 8},
         {{4, 0}},
         3,
         6,
         {{0, 1}, {4, 6}}},
        {"left to right only", "a\tb", {0, 1, 8, 9}, {}, 0, 2, {{0, 8}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        for (const bool windows : {false, true}) {
            SCOPED_TRACE(windows ? "the EDIT control's rule" : "Qt's rule");
            auto view = viewOf(row.text,
                               windows ? TextControllerRules::forWindows() : TextControllerRules::forLinux());
            const std::vector<std::size_t> offsets = boundaries(*view);
            ASSERT_EQ(offsets.size(), row.carets.size());
            std::vector<double> expected;
            std::vector<double> carets;
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                double column = row.carets[i];
                for (const auto& [index, other] : row.trailingEdge) {
                    if (windows && index == i) {
                        column = other;
                    }
                }
                expected.push_back(m + column * cell);
                view->select(offsets[i], offsets[i]);
                carets.push_back(view->caretRect().x);
                // A press where the caret stands gives that offset back.
                if (!windows) {
                    EXPECT_EQ(view->offsetAt(m + row.carets[i] * cell + 1, m + 1) == offsets[i] ||
                                  view->offsetAt(m + row.carets[i] * cell - 1, m + 1) == offsets[i],
                              true)
                        << "a press by the caret at boundary " << i;
                }
            }
            EXPECT_EQ(cells(carets), cells(expected));

            view->select(offsets[row.selectFrom], offsets[row.selectTo]);
            std::vector<Band> bands;
            const PaintList list = view->paint({0, 0, 400, 100});
            for (const ViewRect& band : list.lines.at(0).bands) {
                bands.push_back({(band.x - m) / cell, (band.x + band.width - m) / cell});
            }
            EXPECT_EQ(cells(bands), cells(row.bands));
        }
    }
}

TEST(VisualLine, RunsAreShapedInTheirDirectionAndPaintedLeftToRight) {
    auto view = viewOf("<b>שלום</b> ok", TextControllerRules::forLinux());
    const auto& metrics = static_cast<const CellMetrics&>(view->metrics());
    const PaintList list = view->paint({0, 0, 400, 100});
    ASSERT_EQ(list.lines.size(), 1u);
    const std::vector<LineLayout::Run>& runs = list.lines[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"<b>");
    EXPECT_EQ(runs[0].direction, RunDirection::LeftToRight);
    EXPECT_EQ(runs[1].text, u"שלום") << "logical order, drawn right to left";
    EXPECT_EQ(runs[1].direction, RunDirection::RightToLeft);
    EXPECT_EQ(runs[1].x, m + 3 * cell);
    EXPECT_EQ(runs[1].advances, (std::vector<double>{cell, cell, cell, cell}));
    EXPECT_EQ(runs[2].text, u"</b> ok");
    EXPECT_EQ(runs[2].x, m + 7 * cell);
    ASSERT_FALSE(metrics.shaped.empty());
    EXPECT_EQ(metrics.shaped.front().codes, U"שלום");
    EXPECT_EQ(metrics.shaped.front().direction, RunDirection::RightToLeft);
    for (const CellMetrics::Shaped& shaped : metrics.shaped) {
        EXPECT_EQ(shaped.direction, RunDirection::RightToLeft) << "plain runs take the plain widths";
    }
}

// A shaper whose Devanagari is narrower in a run than each character alone, as conjuncts and joined forms
// are: the layout must take the run's widths, and a repaint of a small area must get the whole run at the
// same place, never a piece shaped by itself.
TEST(VisualLine, ContextShapedWidthsComeFromTheWholeRun) {
    class JoiningMetrics : public FontMetrics {
    public:
        JoiningMetrics() : FontMetrics(cell, cell) {}
        void shapeRun(std::u32string_view codes, std::span<const std::size_t> starts, RunDirection,
                      std::span<double> advances) const override {
            for (std::size_t i = 0; i < starts.size(); ++i) {
                advances[i] = codes[starts[i]] >= 0x0900 && codes[starts[i]] < 0x0980 ? 6 : cell;
            }
        }

    protected:
        double measure(char32_t) const override { return cell; }
    };
    const std::string line = "<title>ढूंढें व बदलें</title>";
    TextController view(TextControllerRules::forLinux(), std::make_unique<JoiningMetrics>());
    view.setPage(PageBuffer::copyOf(line));
    view.resize(400, 100);
    view.setFocus(TextController::Focus::In);
    view.run(TextCommand::LineEnd);
    // "<title>" 7 cells, then ढूं ढें space व space ब द लें: 8 characters, 2 of them spaces, "</title>" 8.
    EXPECT_EQ(view.caretRect().x, m + 7 * cell + 6 * 6 + 2 * cell + 8 * cell);

    const PaintList whole = view.paint({0, 0, 400, 100});
    ASSERT_EQ(whole.lines.at(0).runs.size(), 1u);
    const LineLayout::Run& run = whole.lines[0].runs[0];
    for (const ViewRect& area : {ViewRect{200, 0, 3, 20}, ViewRect{m + 100, 0, 2, 20}}) {
        const PaintList part = view.paint(area);
        ASSERT_EQ(part.lines.at(0).runs.size(), 1u);
        EXPECT_EQ(part.lines[0].runs[0].x, run.x);
        EXPECT_EQ(part.lines[0].runs[0].text, run.text) << "the whole run, shaped as the whole line shows it";
    }
}
