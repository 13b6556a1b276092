#include "ui/TMemo.h"

#include "support/TextAreaLayout.h"
#include "ui/TApplication.h"
#include "ui/qt/QtTextArea.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMemoView.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// The text area side by side with a bare QPlainTextEdit in the same font, as the text area draws it (every
// paragraph left to right, no kerning, a tab stop every 8 columns): on lines that mix directions, Indic
// clusters and fallback faces, the caret, a press and a selection's band must land where the reference
// control puts them.

namespace {

using testsupport::textAreaLayout;
using testsupport::windowLayout;

// How far the caret or a band's edge may be from the reference's, in pixels: Qt rounds its own.
constexpr double tolerance = 2;

struct Interval {
    int left;
    int right;
};

// The runs of columns of image that show the colour somewhere from row top to row bottom: within a band,
// the selected glyphs' ink never fills a whole column.
std::vector<Interval> columnsOf(const QImage& image, int top, int bottom, QRgb colour) {
    std::vector<Interval> found;
    bool open = false;
    for (int x = 0; x < image.width(); ++x) {
        bool in = false;
        for (int y = std::max(0, top); y <= bottom && y < image.height() && !in; ++y) {
            in = image.pixel(x, y) == colour;
        }
        if (in && !open) {
            found.push_back({x, x + 1});
        } else if (in) {
            found.back().right = x + 1;
        }
        open = in;
    }
    return found;
}

bool sameIntervals(const std::vector<Interval>& a, const std::vector<Interval>& b) {
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].left - b[i].left) > tolerance || std::abs(a[i].right - b[i].right) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string describe(const std::vector<Interval>& intervals) {
    std::string out;
    for (const Interval& i : intervals) {
        out += "[" + std::to_string(i.left) + "," + std::to_string(i.right) + ") ";
    }
    return out;
}

// The reference control, with the geometry it keeps to itself.
class Reference : public QPlainTextEdit {
public:
    using QPlainTextEdit::blockBoundingGeometry;
    using QPlainTextEdit::contentOffset;
};

struct Tally {
    int carets = 0;
    int caretsMatching = 0;
    int clicks = 0;
    int clicksMatching = 0;
    int bands = 0;
    int bandsMatching = 0;
    Tally& operator+=(const Tally& other) {
        carets += other.carets;
        caretsMatching += other.caretsMatching;
        clicks += other.clicks;
        clicksMatching += other.clicksMatching;
        bands += other.bands;
        bandsMatching += other.bandsMatching;
        return *this;
    }
};

class TMemoScriptsTest : public testing::Test {
protected:
    TMemoScriptsTest()
        : form(windowLayout()), component(new TMemo(&form, textAreaLayout())),
          memo(&component->View().area()) {
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form.View(), 5000));
        memo->setFocus();
        const QFont font = memo->viewport()->font();
        EXPECT_FALSE(font.kerning());
        reference.setFont(font);
        reference.setLineWrapMode(QPlainTextEdit::NoWrap);
        reference.setFrameStyle(QFrame::NoFrame);
        QTextOption option = reference.document()->defaultTextOption();
        option.setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
        option.setTextDirection(Qt::LeftToRight);
        reference.document()->setDefaultTextOption(option);
        reference.resize(memo->viewport()->size());
        reference.show();
    }

    void setLine(const std::string& line) {
        component->SetText(line);
        reference.setPlainText(QString::fromStdString(line));
        QTextCursor all(reference.document());
        all.select(QTextCursor::Document);
        QTextBlockFormat leftToRight;
        leftToRight.setLayoutDirection(Qt::LeftToRight);
        all.mergeBlockFormat(leftToRight);
        reference.setTextCursor(QTextCursor(reference.document()));
    }

    // The reference's caret at a UTF-16 offset of the line, from the text's left edge.
    double referenceCaret(int unit) {
        QTextCursor cursor(reference.document());
        cursor.setPosition(unit);
        return reference.cursorRect(cursor).x() - referenceOrigin();
    }
    double referenceOrigin() {
        return reference.document()->documentMargin() + reference.contentOffset().x();
    }
    // The caret's box in the viewport, as an input method asks for it.
    QRect caretBox() const {
        const QWidget* widget = memo;
        return widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(-memo->viewport()->pos());
    }
    QTextLine referenceLine() { return reference.document()->firstBlock().layout()->lineAt(0); }
    QRectF referenceBlock() {
        return reference.blockBoundingGeometry(reference.document()->firstBlock())
            .translated(reference.contentOffset());
    }

    // The character boundaries of the line, as byte offsets.
    std::vector<std::size_t> boundaries() {
        std::vector<std::size_t> found{0};
        const std::size_t end = memo->core().store().lineEnd(0);
        while (found.back() < end) {
            found.push_back(memo->core().editor().nextCharacter(found.back()));
        }
        return found;
    }

    std::vector<Interval> ourBand(std::size_t from, std::size_t to) {
        memo->select(from, to);
        const QImage image = memo->viewport()->grab().toImage();
        const int top = static_cast<int>(TextController::margin);
        const int bottom = top + static_cast<int>(memo->core().metrics().lineHeight()) - 1;
        const QRgb colour = memo->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        std::vector<Interval> found = columnsOf(image, top, bottom, colour);
        for (Interval& i : found) {
            i.left -= static_cast<int>(TextController::margin);
            i.right -= static_cast<int>(TextController::margin);
        }
        return found;
    }

    std::vector<Interval> referenceBand(int from, int to) {
        QTextCursor cursor(reference.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        reference.setTextCursor(cursor);
        const QImage image = reference.viewport()->grab().toImage();
        const QRectF block = referenceBlock();
        const int top = static_cast<int>(std::ceil(block.top() + reference.document()->documentMargin()));
        const int bottom = static_cast<int>(std::floor(top + referenceLine().height())) - 1;
        const QPalette::ColorGroup group = reference.hasFocus() ? QPalette::Active : QPalette::Inactive;
        const QRgb colour = reference.palette().color(group, QPalette::Highlight).rgb();
        std::vector<Interval> found = columnsOf(image, top, bottom, colour);
        const int origin = static_cast<int>(std::lround(referenceOrigin()));
        for (Interval& i : found) {
            i.left -= origin;
            i.right -= origin;
        }
        return found;
    }

    // Compares one line, counting what agrees; each disagreement is reported.
    // known: the disagreements expected on this line ("caret 3", "press at 40", "band 4-6").
    Tally compare(const std::string& line, const std::vector<std::string>& known = {}) {
        setLine(line);
        Tally tally;
        std::string misses;
        const auto miss = [&](const std::string& label, const std::string& detail) {
            if (std::find(known.begin(), known.end(), label) == known.end()) {
                misses += " " + label + ": " + detail + ";";
            }
        };
        const std::vector<std::size_t> offsets = boundaries();
        std::vector<int> units;
        for (const std::size_t offset : offsets) {
            units.push_back(memo->shownOffset(offset));
        }
        const double origin = TextController::margin;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            memo->select(offsets[i], offsets[i]);
            const double ours = memo->core().caretRect().x - origin;
            const double theirs = referenceCaret(units[i]);
            ++tally.carets;
            if (std::abs(ours - theirs) <= tolerance) {
                ++tally.caretsMatching;
            } else {
                miss("caret " + std::to_string(i), std::to_string(ours) + " vs " + std::to_string(theirs));
            }
        }
        // Presses at the thirds of each character as the reference draws it.
        const QTextLine referenceText = referenceLine();
        const double rowOurs = TextController::margin + memo->core().metrics().lineHeight() / 2;
        const double rowTheirs =
            referenceBlock().top() + reference.document()->documentMargin() + referenceText.height() / 2;
        for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
            const double a = referenceText.cursorToX(units[i], QTextLine::Leading);
            const double b = referenceText.cursorToX(units[i + 1], QTextLine::Trailing);
            const double left = std::min(a, b);
            const double width = std::abs(b - a);
            if (width < 3) {
                continue;
            }
            for (const double third : {1.0 / 3, 2.0 / 3}) {
                const int x = static_cast<int>(std::lround(left + width * third));
                const std::size_t ours =
                    memo->offsetAtPoint(QPoint(x + static_cast<int>(origin), int(rowOurs)));
                const int theirs =
                    reference
                        .cursorForPosition(
                            QPoint(x + static_cast<int>(std::lround(referenceOrigin())), int(rowTheirs)))
                        .position();
                ++tally.clicks;
                if (memo->shownOffset(ours) == theirs) {
                    ++tally.clicksMatching;
                } else {
                    miss("press at " + std::to_string(x),
                         std::to_string(memo->shownOffset(ours)) + " vs " + std::to_string(theirs));
                }
            }
        }
        // A selection of the characters on either side of each change of direction.
        const QString shown = memo->shownText();
        int lastStrong = -1;
        for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
            const QChar::Direction direction = shown.at(units[i]).direction();
            const bool strong =
                direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL;
            if (!strong) {
                continue;
            }
            if (lastStrong >= 0 && (shown.at(units[static_cast<std::size_t>(lastStrong)]).direction() ==
                                    QChar::DirL) != (direction == QChar::DirL)) {
                const std::size_t from = static_cast<std::size_t>(lastStrong);
                const std::size_t to = i + 1;
                const std::vector<Interval> ours = ourBand(offsets[from], offsets[to]);
                const std::vector<Interval> theirs = referenceBand(units[from], units[to]);
                ++tally.bands;
                if (sameIntervals(ours, theirs)) {
                    ++tally.bandsMatching;
                } else {
                    miss("band " + std::to_string(from) + "-" + std::to_string(to),
                         describe(ours) + "vs " + describe(theirs));
                }
            }
            lastStrong = static_cast<int>(i);
        }
        if (tally.bands == 0) {
            // One direction throughout: a selection of every two characters side by side.
            for (std::size_t i = 0; i + 2 < offsets.size(); ++i) {
                const std::vector<Interval> ours = ourBand(offsets[i], offsets[i + 2]);
                const std::vector<Interval> theirs = referenceBand(units[i], units[i + 2]);
                ++tally.bands;
                if (sameIntervals(ours, theirs)) {
                    ++tally.bandsMatching;
                } else {
                    miss("band " + std::to_string(i) + "-" + std::to_string(i + 2),
                         describe(ours) + "vs " + describe(theirs));
                }
            }
        }
        std::printf("%-40s carets %d/%d, presses %d/%d, bands %d/%d\n", line.c_str(), tally.caretsMatching,
                    tally.carets, tally.clicksMatching, tally.clicks, tally.bandsMatching, tally.bands);
        if (!misses.empty()) {
            ADD_FAILURE() << line << ":" << misses;
        }
        return tally;
    }

    TApplication application;
    TForm form;
    TMemo* component; // the form owns it
    QtTextArea* memo;
    Reference reference;
};

} // namespace

struct Line {
    const char* text;
    // Where Qt's own text layout goes its own way, and why.
    std::vector<std::string> known;
};

TEST_F(TMemoScriptsTest, RightToLeftLinesInMarkupAgreeWithTheReferenceControl) {
    const Line lines[] = {
        {"<title>שלום עולם</title>", {}},
        {"PASTED: שלום עולם", {}},
        {"<p>كتِب</p>", {}},
        {"<title>فصل 12</title>", {}},
        // Qt puts the caret before the last letter of the second word where it puts it after the word, and
        // a press on the right of the lam-alef ligature's alef after the ligature.
        {"<b>سلام دنیا</b> [x]", {"caret 11", "press at 74"}},
        {"<td>שלום\tעולם</td>", {}},
        {"שלום <b>abc</b>", {}},
        {"<a href=\"/fa\">مرحبا بالعالم</a> ok", {}},
    };
    Tally all;
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text);
        all += compare(line.text, line.known);
    }
    std::printf("right to left: carets %d/%d, presses %d/%d, bands %d/%d\n", all.caretsMatching, all.carets,
                all.clicksMatching, all.clicks, all.bandsMatching, all.bands);
}

TEST_F(TMemoScriptsTest, IndicAndJapaneseLinesAgreeWithTheReferenceControl) {
    const Line lines[] = {
        {"<title>ढूंढें व बदलें</title>", {}},
        // Qt hits and selects a conjunct as one piece; the text area's characters are the grapheme clusters,
        // and a selection of part of a conjunct covers the part's share of it.
        {"<p>क्षत्रिय हिन्दी</p>", {"press at 68", "band 4-6", "band 6-8", "band 9-11", "band 11-13"}},
        {"<p>日本語のテキスト and English</p>", {}},
        // An emoji with its variation selector is one character, drawn as one.
        {"<p>\xF0\x9F\x94\x8E\xEF\xB8\x8E search</p>", {}},
    };
    Tally all;
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text);
        all += compare(line.text, line.known);
    }
    std::printf("Indic and Japanese: carets %d/%d, presses %d/%d, bands %d/%d\n", all.caretsMatching,
                all.carets, all.clicksMatching, all.clicks, all.bandsMatching, all.bands);
}

// A repaint of a strip of the line draws exactly what the whole repaint drew there: no piece of a shaped run
// is drawn shaped on its own, elsewhere than in the whole.
TEST_F(TMemoScriptsTest, APartialRepaintDrawsTheSameInk) {
    for (const char* line :
         {"<title>ढूंढें व बदलें</title>", "<p>日本語のテキスト and English</p>", "<title>שלום עולם</title>"}) {
        SCOPED_TRACE(line);
        setLine(line);
        memo->select(0, 0);
        memo->clearFocus(); // no caret to blink between the two pictures
        QImage whole(memo->viewport()->size(), QImage::Format_ARGB32);
        memo->viewport()->render(&whole);
        const int width = static_cast<int>(memo->core().caretRect().width) + 2;
        for (const std::size_t offset : boundaries()) {
            memo->select(offset, offset);
            const int x = static_cast<int>(std::floor(memo->core().caretRect().x)) - 1;
            const QRect strip(x, 0, width, memo->viewport()->height());
            QImage part = whole.copy();
            memo->viewport()->render(&part, strip.topLeft(), QRegion(strip));
            EXPECT_EQ(part, whole) << "the strip at x " << x << " drawn again differs";
        }
        memo->setFocus();
    }
}

// Assistive tools read each character's box where it is drawn: a right-to-left word's characters stand from
// right to left.
TEST_F(TMemoScriptsTest, AssistiveToolsGetTheBoxesWhereCharactersAreDrawn) {
    setLine("ab שלום");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    const QRect a = text->characterRect(0);
    const QRect shin = text->characterRect(3);
    const QRect mem = text->characterRect(6);
    EXPECT_LT(a.right(), shin.left());
    EXPECT_LT(mem.right(), shin.left() + 1) << "the word's last letter stands left of its first";
    EXPECT_GT(mem.left(), a.right()) << "and right of the Latin before it";
    EXPECT_EQ(text->offsetAtPoint(QPoint(shin.center().x() + 2, shin.center().y())), 3);
}

namespace {

// Lines that fall back to taller faces than the font's (Japanese, Devanagari, a colour emoji), between
// lines of the font alone.
const char* const tallLines[] = {
    "plain",
    "<p>日本語のテキスト and English</p>",
    "<title>ढूंढें व बदलें</title>",
    "<p>\xF0\x9F\x98\x80 smile</p>",
    "plain",
};

std::string joined(const char* const* lines, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i > 0 ? "\n" : "") + std::string(lines[i]);
    }
    return text;
}

// The rows of image from top to bottom (inclusive) where a pixel differs from the background.
std::pair<int, int> inkRows(const QImage& image, QRgb background) {
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// Each line is as tall as the reference control makes it, from the faces it is drawn with, and starts where
// the reference's does.
TEST_F(TMemoScriptsTest, LinesDrawnWithTallerFacesAreAsTallAsInTheReferenceControl) {
    setLine(joined(tallLines, std::size(tallLines)));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo)->textInterface();
    ASSERT_NE(text, nullptr);
    QTextBlock block = reference.document()->firstBlock();
    bool taller = false;
    for (std::size_t line = 0; line < std::size(tallLines); ++line, block = block.next()) {
        SCOPED_TRACE(tallLines[line]);
        ASSERT_TRUE(block.isValid());
        const int start = memo->shownOffset(memo->core().store().lineStart(line));
        const QRect box = text->characterRect(start);
        const QPoint top = memo->viewport()->mapFromGlobal(box.topLeft());
        const QRect theirs = reference.cursorRect(QTextCursor(block));
        EXPECT_NEAR(top.y(), theirs.y(), tolerance) << "the line's top";
        EXPECT_NEAR(box.height(), theirs.height(), tolerance) << "the line's height";
        taller |=
            theirs.height() > reference.cursorRect(QTextCursor(reference.document()->firstBlock())).height();
    }
    EXPECT_TRUE(taller) << "no line falls back to a taller face in the fonts at hand";
}

// The caret and a selection's band on a tall line cover what is drawn of it.
TEST_F(TMemoScriptsTest, TheCaretAndTheBandCoverATallLinesInk) {
    for (const char* line : {tallLines[1], tallLines[2], tallLines[3]}) {
        SCOPED_TRACE(line);
        setLine(std::string("\n") + line + "\n");
        const std::size_t start = memo->core().store().lineStart(1);
        const std::size_t end = memo->core().store().lineEnd(1);
        memo->select(start, start);
        memo->clearFocus();
        const QColor base = memo->palette().color(QPalette::Base);
        const auto [inkTop, inkBottom] = inkRows(memo->viewport()->grab().toImage(), base.rgb());
        ASSERT_GE(inkTop, 0);
        memo->setFocus();
        const QRect caret = caretBox();
        EXPECT_LE(caret.top(), inkTop);
        EXPECT_GE(caret.bottom(), inkBottom);
        memo->select(start, end);
        const QImage selected = memo->viewport()->grab().toImage();
        const QRgb highlight = memo->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        int bandTop = -1;
        int bandBottom = -1;
        for (int y = 0; y < selected.height(); ++y) {
            const int x = static_cast<int>(memo->core().caretRect(start).x) + 1;
            if (selected.pixel(x, y) == highlight) {
                bandTop = bandTop < 0 ? y : bandTop;
                bandBottom = y;
            }
        }
        EXPECT_LE(bandTop, inkTop);
        EXPECT_GE(bandBottom, inkBottom);
    }
}

// Page Down and Page Up over a page of tall and plain lines keep the caret's whole line in view.
TEST_F(TMemoScriptsTest, PagingOverTallLinesKeepsTheCaretInView) {
    std::string page;
    for (int i = 0; i < 60; ++i) {
        page += std::string(tallLines[i % std::size(tallLines)]) + "\n";
    }
    setLine(page);
    memo->select(0, 0);
    const QRect view = memo->viewport()->rect();
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        for (int press = 0; press < 12; ++press) {
            QTest::keyClick(memo, key);
            const QRect caret = caretBox();
            EXPECT_TRUE(view.contains(caret)) << (key == Qt::Key_PageDown ? "page down " : "page up ")
                                              << press << ": caret at " << caret.y() << "+" << caret.height();
        }
    }
    EXPECT_EQ(memo->caretPosition(), 0u);
}
