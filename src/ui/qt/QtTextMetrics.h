#pragma once
// The text area's font as Qt measures and shapes it: each character's width asked once, and runs shaped
// whole in their direction by Qt's text layout (fallback faces, joining, conjuncts), kept so that the run
// drawn is the run measured.

#include "text/FontMetrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

class QPainter;

class QtTextMetrics : public FontMetrics {
public:
    explicit QtTextMetrics(const QFont& font);
    ~QtTextMetrics() override;

    double ascent() const { return m_metrics.ascent(); }
    const QFont& font() const { return m_font; }

    void shapeRun(std::u32string_view codes, std::span<const std::size_t> starts, RunDirection direction,
                  std::span<double> advances) const override;
    // Draws the run of text (UTF-16, logical order) in its direction with its left edge at x and its
    // baseline at baseline, shaped as shapeRun() shaped it; plain text goes straight to the painter.
    void draw(QPainter& painter, double x, double baseline, const std::u16string& text,
              RunDirection direction) const;

protected:
    double measure(char32_t code) const override;
    double measureCluster(std::u32string_view codes) const override;
    // The tallest ascent and descent of the faces Qt's text layout draws the character with.
    FaceExtent measureExtent(char32_t code) const override;

private:
    struct Shaped;
    const Shaped& shaped(const QString& text, RunDirection direction) const;

    QFont m_font;
    QFontMetricsF m_metrics;
    QRawFont m_face; // the font's own face, without what Qt falls back to
    mutable std::unordered_map<std::u16string, std::unique_ptr<Shaped>> m_shaped[2];
};
