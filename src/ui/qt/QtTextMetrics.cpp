#include "ui/qt/QtTextMetrics.h"

#include "text/VisualLine.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The shaped runs kept for each direction: a screen's worth of lines, and a few screens more.
constexpr std::size_t keptRuns = 512;
// Room enough for any run on its one line, within what Qt's fixed-point coordinates hold.
constexpr double unboundedWidth = 4'000'000;

bool shapedByQt(const std::u16string& text, RunDirection direction) {
    if (direction == RunDirection::RightToLeft) {
        return true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (QChar::isHighSurrogate(text[i]) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (text::needsVisualLine(code)) {
            return true;
        }
    }
    return false;
}

} // namespace

struct QtTextMetrics::Shaped {
    QTextLayout layout;
    double left = 0;   // where the line's text begins
    double ascent = 0; // of the tallest face the run is drawn with
};

QtTextMetrics::QtTextMetrics(const QFont& font)
    : FontMetrics(std::ceil(QFontMetricsF(font).height()), QFontMetricsF(font).averageCharWidth(),
                  {QFontMetricsF(font).ascent(), QFontMetricsF(font).descent()}),
      m_font(font), m_metrics(font), m_face(QRawFont::fromFont(font)) {}

QtTextMetrics::~QtTextMetrics() = default;

double QtTextMetrics::measure(char32_t code) const {
    if (code < 0x10000) {
        return m_metrics.horizontalAdvance(QChar(static_cast<char16_t>(code)));
    }
    const char32_t one[] = {code};
    return m_metrics.horizontalAdvance(QString::fromUcs4(one, 1));
}

double QtTextMetrics::measureCluster(std::u32string_view codes) const {
    // Shaped as one, as the run that holds it is drawn.
    return m_metrics.horizontalAdvance(QString::fromUcs4(codes.data(), static_cast<qsizetype>(codes.size())));
}

FaceExtent QtTextMetrics::measureExtent(char32_t code) const {
    if (m_face.isValid() && m_face.supportsCharacter(static_cast<uint>(code))) {
        return {};
    }
    // As a line of the character alone: Qt's line takes the ascent and descent of the face it falls back
    // to.
    QTextLayout layout(QString::fromUcs4(&code, 1), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(unboundedWidth);
    }
    layout.endLayout();
    return line.isValid() ? FaceExtent{line.ascent(), line.descent()} : FaceExtent{};
}

const QtTextMetrics::Shaped& QtTextMetrics::shaped(const QString& text, RunDirection direction) const {
    auto& kept = m_shaped[direction == RunDirection::RightToLeft ? 1 : 0];
    std::u16string key(reinterpret_cast<const char16_t*>(text.utf16()),
                       static_cast<std::size_t>(text.size()));
    if (const auto found = kept.find(key); found != kept.end()) {
        return *found->second;
    }
    if (kept.size() >= keptRuns) {
        kept.clear();
    }
    auto entry = std::make_unique<Shaped>();
    QTextLayout& layout = entry->layout;
    layout.setText(text);
    layout.setFont(m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // The run is one direction throughout: the core resolved it, Qt only shapes and places its glyphs.
    option.setTextDirection(direction == RunDirection::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(unboundedWidth);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (line.isValid()) {
        entry->left = line.naturalTextRect().left();
        entry->ascent = line.ascent();
    }
    return *kept.emplace(std::move(key), std::move(entry)).first->second;
}

void QtTextMetrics::shapeRun(std::u32string_view codes, std::span<const std::size_t> starts,
                             RunDirection direction, std::span<double> advances) const {
    const QString text = QString::fromUcs4(codes.data(), static_cast<qsizetype>(codes.size()));
    std::vector<int> units(codes.size() + 1, 0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        units[i + 1] = units[i] + (codes[i] >= 0x10000 ? 2 : 1);
    }
    const QTextLine line = shaped(text, direction).layout.lineAt(0);
    if (!line.isValid()) {
        FontMetrics::shapeRun(codes, starts, direction, advances);
        return;
    }
    const std::size_t count = std::min(starts.size(), advances.size());
    // Each character from where the caret stands before it to where it stands after it, as Qt places them.
    double before = line.cursorToX(units[std::min(starts.empty() ? 0 : starts[0], codes.size())]);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = i + 1 < starts.size() ? std::min(starts[i + 1], codes.size()) : codes.size();
        const double after = line.cursorToX(units[end]);
        advances[i] = std::abs(after - before);
        before = after;
    }
}

void QtTextMetrics::draw(QPainter& painter, double x, double baseline, const std::u16string& text,
                         RunDirection direction) const {
    const QString string(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
    if (!shapedByQt(text, direction)) {
        painter.drawText(QPointF(x, baseline), string);
        return;
    }
    // Every face the run falls back to sits on the line's one baseline.
    const Shaped& run = shaped(string, direction);
    run.layout.draw(&painter, QPointF(x - run.left, baseline - run.ascent));
}
