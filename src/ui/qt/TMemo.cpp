#include "ui/TMemo.h"

#include "text/Utf8.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMemoView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

// The room between the frame and the text, as a plain-text editor leaves it.
constexpr int margin = 4;
constexpr int caretWidth = 1;
// A horizontal scroll step, in pixels.
constexpr int horizontalStep = 20;
// A selection larger than this is not offered as the primary selection the moment it is made: that would
// copy it whole each time it changes. Copy still takes any size.
constexpr std::size_t primarySelectionLimit = std::size_t(4) << 20;
// How much of the caret's line an input method sees around the caret.
constexpr std::size_t surroundingBytes = 1024;
// The shown text's offsets are marked every this many UTF-16 units, for the accessibility interface.
constexpr int shownMarkSpacing = 4096;

QString fromUtf16(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Decodes bytes by the text area's own rule (each byte that starts no character is one U+FFFD), so that
// what is drawn, measured and read out agree.
QString decode(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        char32_t code;
        p += utf8::decode(p, end, code);
        utf8::appendUtf16(text, code);
    }
    return fromUtf16(text);
}

std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool matchesAny(QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

// What the keyboard can type: printable text without a command modifier (AltGr gives Ctrl+Alt on some
// systems and still types).
bool typesText(QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool command =
        (modifiers & Qt::ControlModifier) != (modifiers & Qt::AltModifier) || (modifiers & Qt::MetaModifier);
    if (command) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

} // namespace

// The font's widths, each asked of Qt once.
class TMemoView::Metrics : public TextMetrics {
public:
    explicit Metrics(const QFont& font) : m_metrics(font) {
        m_tabStop = 8 * m_metrics.horizontalAdvance(QLatin1Char(' '));
        if (m_tabStop <= 0) {
            m_tabStop = 8 * m_metrics.averageCharWidth();
        }
    }
    double advance(char32_t code) const override {
        if (code < 0x10000) {
            if (m_basic.empty()) {
                m_basic.assign(0x10000, -1.0f);
            }
            float& width = m_basic[code];
            if (width < 0) {
                width = static_cast<float>(m_metrics.horizontalAdvance(QChar(static_cast<char16_t>(code))));
            }
            return width;
        }
        auto found = m_others.find(code);
        if (found == m_others.end()) {
            char32_t one[] = {code};
            found = m_others.emplace(code, m_metrics.horizontalAdvance(QString::fromUcs4(one, 1))).first;
        }
        return found->second;
    }
    double tabStop() const override { return m_tabStop; }
    double lineHeight() const { return std::ceil(m_metrics.height()); }
    double ascent() const { return m_metrics.ascent(); }
    double spaceWidth() const { return m_metrics.horizontalAdvance(QLatin1Char(' ')); }

private:
    QFontMetricsF m_metrics;
    double m_tabStop;
    mutable std::vector<float> m_basic;
    mutable std::unordered_map<char32_t, double> m_others;
};

namespace {

// What assistive tools read and edit: the text as it shows, through Qt's accessibility interface.
class TMemoAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit TMemoAccessible(TMemoView* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface && !memo()->isReadOnly()) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.editable = !memo()->isReadOnly();
        state.readOnly = memo()->isReadOnly();
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return memo()->shownText();
        }
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && memo()->anchorPosition() != memo()->caretPosition()) {
            const int a = memo()->shownOffset(memo()->anchorPosition());
            const int b = memo()->shownOffset(memo()->caretPosition());
            *start = std::min(a, b);
            *end = std::max(a, b);
        }
    }
    int selectionCount() const override {
        return memo()->anchorPosition() != memo()->caretPosition() ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { memo()->select(memo()->caretPosition(), memo()->caretPosition()); }
    void setSelection(int, int start, int end) override {
        memo()->select(memo()->byteOffset(start), memo()->byteOffset(end));
    }
    int cursorPosition() const override { return memo()->shownOffset(memo()->caretPosition()); }
    void setCursorPosition(int position) override {
        const std::size_t offset = memo()->byteOffset(position);
        memo()->select(offset, offset);
    }
    QString text(int startOffset, int endOffset) const override {
        const QString& all = memo()->shownText();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(memo()->shownText().size()); }
    QRect characterRect(int offset) const override {
        const QRect local = memo()->characterRectangle(memo()->byteOffset(offset));
        return QRect(memo()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return memo()->shownOffset(memo()->offsetAtPoint(memo()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override { setCursorPosition(startIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        static_cast<void>(offset);
        return {};
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        int currentStart = 0;
        int currentEnd = 0;
        boundaries(offset, type, &currentStart, &currentEnd);
        if (currentStart <= 0) {
            *start = *end = 0;
            return {};
        }
        return textAtOffset(currentStart - 1, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        int currentStart = 0;
        int currentEnd = 0;
        boundaries(offset, type, &currentStart, &currentEnd);
        if (currentEnd >= characterCount()) {
            *start = *end = characterCount();
            return {};
        }
        return textAtOffset(currentEnd, type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        boundaries(offset, type, start, end);
        return text(*start, *end);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override {
        memo()->replaceRange(memo()->byteOffset(startOffset), memo()->byteOffset(endOffset), {});
    }
    void insertText(int offset, const QString& text) override {
        const std::size_t at = memo()->byteOffset(offset);
        memo()->replaceRange(at, at, toUtf8(text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        memo()->replaceRange(memo()->byteOffset(startOffset), memo()->byteOffset(endOffset), toUtf8(text));
    }

private:
    TMemoView* memo() const { return static_cast<TMemoView*>(widget()); }

    void boundaries(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
        const QString& all = memo()->shownText();
        const int size = static_cast<int>(all.size());
        offset = std::clamp(offset, 0, size);
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = size;
            return;
        }
        if (type == QAccessible::CharBoundary) {
            *start = offset;
            *end = std::min(size, offset + (offset < size && all[offset].isHighSurrogate() ? 2 : 1));
            return;
        }
        if (type == QAccessible::WordBoundary) {
            auto isWord = [&](int i) { return all[i].isLetterOrNumber() || all[i] == QLatin1Char('_'); };
            int from = offset;
            int to = offset;
            if (offset < size && isWord(offset)) {
                while (from > 0 && isWord(from - 1)) {
                    --from;
                }
                while (to < size && isWord(to)) {
                    ++to;
                }
            } else {
                to = std::min(size, offset + 1);
            }
            *start = from;
            *end = to;
            return;
        }
        // Lines, sentences and paragraphs: the line, with its break.
        const qsizetype before = offset > 0 ? all.lastIndexOf(QLatin1Char('\n'), offset - 1) : -1;
        const qsizetype after = all.indexOf(QLatin1Char('\n'), offset);
        *start = static_cast<int>(before + 1);
        *end = after < 0 ? size : static_cast<int>(after + 1);
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TMemoView") && object && object->isWidgetType()) {
        return new TMemoAccessible(static_cast<TMemoView*>(object));
    }
    return nullptr;
}

} // namespace

TMemo::TMemo(TForm* owner, const TMemoLayout& layout)
    : TComponent(owner), m_view(std::make_unique<TMemoView>(*owner, layout)) {}

TMemo::~TMemo() = default;

std::string TMemo::GetText() const {
    return m_view->GetText();
}

void TMemo::SetText(PageBuffer text) {
    m_view->SetText(std::move(text));
}

void TMemo::SetText(std::string_view text) {
    m_view->SetText(text);
}

const TFont& TMemo::Font() const {
    return m_view->Font();
}

void TMemo::SetFont(const TFont& font) {
    m_view->SetFont(font);
}

TMemoView::TMemoView(const TForm& owner, const TMemoLayout& layout)
    : QAbstractScrollArea(&owner.View()), m_hideSelection(layout.HideSelection), m_wantTabs(layout.WantTabs),
      m_readOnly(layout.ReadOnly) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    static_cast<void>(factoryInstalled);
    if (layout.Align == TAlign::alClient) {
        TFormView& window = owner.View();
        if (window.centralWidget() != nullptr) {
            // The window would delete the control it lets go of; that one belongs to its own component.
            window.takeCentralWidget()->setParent(&window);
        }
        window.setCentralWidget(this);
    }
    const bool horizontal =
        layout.ScrollBars == TScrollStyle::ssHorizontal || layout.ScrollBars == TScrollStyle::ssBoth;
    const bool vertical =
        layout.ScrollBars == TScrollStyle::ssVertical || layout.ScrollBars == TScrollStyle::ssBoth;
    // Scroll bars of a multi-line edit stay in place, disabled while there is nothing to scroll.
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setFrameStyle(layout.BorderStyle == TBorderStyle::bsSingle ? QFrame::StyledPanel | QFrame::Sunken
                                                               : QFrame::NoFrame);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, toQColor(layout.Color));
    setPalette(colours);
    horizontalScrollBar()->setSingleStep(horizontalStep);
    SetFont(layout.ParentFont ? owner.Font() : owner.Fitted(layout.Font));
    setFocusPolicy(Qt::StrongFocus);
}

TMemoView::~TMemoView() = default;

std::string TMemoView::GetText() const {
    return m_editor.store().text();
}

void TMemoView::SetText(std::string_view text) {
    SetText(PageBuffer::copyOf(text.substr(0, text.find('\0'))));
}

void TMemoView::SetText(PageBuffer text) {
    const void* zero = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (zero) {
        text.truncate(static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
        text.finish();
    }
    if (m_editor.store() == text.view()) {
        return;
    }
    TextEditor page(std::move(text)); // may throw: until here the old text stands
    m_editor = std::move(page);
    m_shownRevision = ~std::uint64_t(0);
    m_layout->reset();
    m_goalX = -1;
    m_preedit.clear();
    m_widest = 0;
    widenTo(m_layout->width(m_editor.store(), m_editor.store().longestLine()));
    updateScrollBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
    restartBlink();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent update(this, 0, QString(), shownText());
        QAccessible::updateAccessibility(&update);
    }
    emit textChanged();
}

void TMemoView::SetFont(const TFont& font) {
    m_font.Assign(font);
    setFont(toQFont(m_font));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, toQColor(m_font.Color));
    setPalette(colours);
    fontChanged();
}

void TMemoView::fontChanged() {
    QFont drawn = font();
    // Each character is placed by its own advance, so pairs are not moved closer as kerning would.
    drawn.setKerning(false);
    viewport()->setFont(drawn);
    m_metrics = std::make_unique<Metrics>(drawn);
    m_layout = std::make_unique<LineLayout>(*m_metrics);
    m_widest = 0;
    widenTo(m_layout->width(m_editor.store(), m_editor.store().longestLine()));
    m_goalX = -1;
    updateScrollBars();
    viewport()->update();
}

void TMemoView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_metrics) {
        fontChanged();
    }
}

QString TMemoView::toPlainText() const {
    return shownText();
}

const QString& TMemoView::shownText() const {
    if (m_shownRevision == m_editor.revision()) {
        return m_shownText;
    }
    const TextStore& store = m_editor.store();
    std::u16string text;
    text.reserve(store.size());
    m_shownMarks.clear();
    std::string scratch;
    int nextMark = 0;
    for (std::size_t line = 0; line < store.lineCount(); ++line) {
        const std::size_t start = store.lineStart(line);
        const std::size_t end = store.lineEnd(line);
        const std::string_view bytes = store.bytes(start, end, scratch);
        const char* p = bytes.data();
        const char* const stop = p + bytes.size();
        while (p < stop) {
            if (static_cast<int>(text.size()) >= nextMark) {
                m_shownMarks.emplace_back(static_cast<int>(text.size()),
                                          start + static_cast<std::size_t>(p - bytes.data()));
                nextMark = static_cast<int>(text.size()) + shownMarkSpacing;
            }
            char32_t code;
            p += utf8::decode(p, stop, code);
            utf8::appendUtf16(text, code);
        }
        if (line + 1 < store.lineCount()) {
            if (static_cast<int>(text.size()) >= nextMark) {
                m_shownMarks.emplace_back(static_cast<int>(text.size()), end);
                nextMark = static_cast<int>(text.size()) + shownMarkSpacing;
            }
            text.push_back(u'\n');
        }
    }
    m_shownText = fromUtf16(text);
    m_shownRevision = m_editor.revision();
    return m_shownText;
}

int TMemoView::shownOffset(std::size_t offset) const {
    shownText();
    auto mark = std::upper_bound(m_shownMarks.begin(), m_shownMarks.end(), offset,
                                 [](std::size_t value, const auto& m) { return value < m.second; });
    if (mark == m_shownMarks.begin()) {
        return 0;
    }
    --mark;
    int shown = mark->first;
    std::size_t at = mark->second;
    while (at < offset) {
        const std::size_t next = m_editor.nextCharacter(at);
        if (next == at) {
            break;
        }
        shown += m_shownText[shown].isHighSurrogate() ? 2 : 1;
        at = next;
    }
    return shown;
}

std::size_t TMemoView::byteOffset(int shown) const {
    shownText();
    shown = std::clamp(shown, 0, static_cast<int>(m_shownText.size()));
    auto mark = std::upper_bound(m_shownMarks.begin(), m_shownMarks.end(), shown,
                                 [](int value, const auto& m) { return value < m.first; });
    if (mark == m_shownMarks.begin()) {
        return 0;
    }
    --mark;
    int at = mark->first;
    std::size_t offset = mark->second;
    while (at < shown) {
        const std::size_t next = m_editor.nextCharacter(offset);
        if (next == offset) {
            break;
        }
        at += m_shownText[at].isHighSurrogate() ? 2 : 1;
        offset = next;
    }
    return offset;
}

void TMemoView::select(std::size_t anchor, std::size_t position) {
    m_editor.select(anchor, position);
    m_goalX = -1;
    ensureCaretVisible();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, shownOffset(m_editor.position()));
        QAccessible::updateAccessibility(&moved);
    }
}

// Layout of the view ----------------------------------------------------------------------------------------

int TMemoView::visibleLines() const {
    const double height = viewport()->height() - 2 * margin;
    return std::max(1, static_cast<int>(height / m_metrics->lineHeight()));
}

std::size_t TMemoView::firstLine() const {
    return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

QPointF TMemoView::textOrigin() const {
    return QPointF(margin - horizontalScrollBar()->value(), margin);
}

void TMemoView::updateScrollBars() {
    if (!m_metrics) {
        return; // not yet given its font
    }
    const std::size_t lines = m_editor.store().lineCount();
    const int shown = visibleLines();
    const auto most = static_cast<std::size_t>(std::numeric_limits<int>::max());
    const int lastFirst =
        static_cast<int>(std::min(most, lines > static_cast<std::size_t>(shown) ? lines - shown : 0));
    verticalScrollBar()->setRange(0, lastFirst);
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    const double wide =
        std::min(m_widest + 2 * margin + caretWidth, double(std::numeric_limits<int>::max() / 2));
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(wide)) - width));
    horizontalScrollBar()->setPageStep(std::max(1, width));
}

void TMemoView::widenTo(double width) {
    if (width > m_widest) {
        m_widest = width;
        updateScrollBars();
    }
}

void TMemoView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TMemoView::scrollContentsBy(int, int) {
    viewport()->update();
}

bool TMemoView::selectionShown() const {
    return hasFocus() || !m_hideSelection || m_popupFocusOut;
}

QRect TMemoView::characterRectangle(std::size_t offset) const {
    const TextStore& store = m_editor.store();
    const std::size_t line = store.lineOf(std::min(offset, store.size()));
    const QPointF origin = textOrigin();
    const double lineHeight = m_metrics->lineHeight();
    const double y = origin.y() + (static_cast<double>(line) - static_cast<double>(firstLine())) * lineHeight;
    const double x = origin.x() + m_layout->xOf(store, line, offset);
    const std::size_t next = m_editor.nextCharacter(offset);
    const double right = next > offset && next <= store.lineEnd(line)
                             ? origin.x() + m_layout->xOf(store, line, next)
                             : x + m_metrics->spaceWidth();
    return QRectF(x, y, std::max(1.0, right - x), lineHeight).toAlignedRect();
}

QRect TMemoView::caretRectangle() const {
    const QRect character = characterRectangle(m_editor.position());
    return QRect(character.x(), character.y(), caretWidth, character.height());
}

std::size_t TMemoView::offsetAtPoint(QPoint point) const {
    const TextStore& store = m_editor.store();
    const QPointF origin = textOrigin();
    const double row = std::floor((point.y() - origin.y()) / m_metrics->lineHeight());
    const double line =
        std::clamp(static_cast<double>(firstLine()) + row, 0.0, static_cast<double>(store.lineCount() - 1));
    return m_layout->offsetAt(store, static_cast<std::size_t>(line), point.x() - origin.x());
}

void TMemoView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const TextStore& store = m_editor.store();
    const QRect area = event->rect();
    const QPointF origin = textOrigin();
    const double lineHeight = m_metrics->lineHeight();
    const double ascent = m_metrics->ascent();
    const std::size_t first = firstLine();
    const double left = area.left() - origin.x();
    const double right = area.right() + 1 - origin.x();
    const bool showSelection = m_editor.hasSelection() && selectionShown();
    const std::size_t selectionStart = m_editor.selectionStart();
    const std::size_t selectionEnd = m_editor.selectionEnd();
    const std::size_t caretLine = store.lineOf(m_editor.position());
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor text = palette().color(QPalette::Text);
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
    double widest = 0;

    const double firstRow = std::max(0.0, std::floor((area.top() - origin.y()) / lineHeight));
    for (std::size_t line = first + static_cast<std::size_t>(firstRow); line < store.lineCount(); ++line) {
        const double top = origin.y() + static_cast<double>(line - first) * lineHeight;
        if (top > area.bottom()) {
            break;
        }
        const std::vector<LineLayout::Run> runs = m_layout->runs(store, line, left, right);
        painter.setPen(text);
        for (const LineLayout::Run& run : runs) {
            painter.drawText(QPointF(origin.x() + run.x, top + ascent), fromUtf16(run.text));
        }
        const std::size_t start = store.lineStart(line);
        const std::size_t end = store.lineEnd(line);
        if (showSelection && selectionStart <= end && selectionEnd > start) {
            const double from = selectionStart > start ? m_layout->xOf(store, line, selectionStart) : 0;
            // A selected line break shows as a space's width.
            const double to = selectionEnd <= end ? m_layout->xOf(store, line, selectionEnd)
                                                  : m_layout->xOf(store, line, end) + m_metrics->spaceWidth();
            const QRectF band(origin.x() + from, top, to - from, lineHeight);
            painter.fillRect(band, highlight);
            painter.save();
            painter.setClipRect(band);
            painter.setPen(highlightedText);
            for (const LineLayout::Run& run : runs) {
                painter.drawText(QPointF(origin.x() + run.x, top + ascent), fromUtf16(run.text));
            }
            painter.restore();
        }
        if (line == caretLine && hasFocus()) {
            const double x = origin.x() + m_layout->xOf(store, line, m_editor.position());
            if (!m_preedit.isEmpty()) {
                const QRectF composing(x, top, QFontMetricsF(viewport()->font()).horizontalAdvance(m_preedit),
                                       lineHeight);
                painter.fillRect(composing, palette().color(QPalette::Base));
                painter.setPen(text);
                painter.drawText(QPointF(x, top + ascent), m_preedit);
                painter.drawLine(QPointF(x, top + lineHeight - 1),
                                 QPointF(composing.right(), top + lineHeight - 1));
            } else if (m_caretShown) {
                painter.fillRect(QRectF(std::floor(x), top, caretWidth, lineHeight), text);
            }
        }
        if (!runs.empty()) {
            widest = std::max(widest, m_layout->width(store, line));
        }
    }
    if (widest > m_widest) {
        // Scroll bar changes wait until the painting is over.
        QMetaObject::invokeMethod(
            this, [this, widest] { widenTo(widest); }, Qt::QueuedConnection);
    }
}

// Caret and view
// ----------------------------------------------------------------------------------------------

void TMemoView::ensureCaretVisible() {
    const TextStore& store = m_editor.store();
    const std::size_t line = store.lineOf(m_editor.position());
    const std::size_t first = firstLine();
    const auto shown = static_cast<std::size_t>(visibleLines());
    if (line < first) {
        verticalScrollBar()->setValue(static_cast<int>(line));
    } else if (line >= first + shown) {
        verticalScrollBar()->setValue(static_cast<int>(line - shown + 1));
    }
    const double x = m_layout->xOf(store, line, m_editor.position());
    widenTo(x + caretWidth);
    const double width = viewport()->width() - 2 * margin - caretWidth;
    const double scrolled = horizontalScrollBar()->value();
    if (x < scrolled) {
        horizontalScrollBar()->setValue(static_cast<int>(std::floor(x)));
    } else if (x > scrolled + width) {
        horizontalScrollBar()->setValue(static_cast<int>(std::ceil(x - width)));
    }
}

void TMemoView::restartBlink() {
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0) {
        m_blink.start(flash / 2, this);
    } else {
        m_blink.stop();
    }
    if (hasFocus()) {
        viewport()->update(caretRectangle().adjusted(-1, 0, 1, 0));
    }
}

void TMemoView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        // Only the caret's own few pixels are drawn again.
        viewport()->update(caretRectangle().adjusted(-1, 0, 1, 0));
        return;
    }
    if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void TMemoView::moveCaret(std::size_t position, CaretMove move, bool keepGoal) {
    const QRect before = caretRectangle();
    const bool hadSelection = m_editor.hasSelection();
    m_editor.setCaret(position, move);
    if (!keepGoal) {
        m_goalX = -1;
    }
    ensureCaretVisible();
    if (hadSelection || m_editor.hasSelection()) {
        viewport()->update();
    } else {
        viewport()->update(before.adjusted(-1, 0, 1, 0));
    }
    restartBlink();
    if (move == CaretMove::Select) {
        offerPrimarySelection();
    }
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, shownOffset(m_editor.position()));
        QAccessible::updateAccessibility(&moved);
    }
}

void TMemoView::moveByLines(std::ptrdiff_t lines, CaretMove move) {
    moveCaret(m_layout->offsetLinesAway(m_editor.store(), m_editor.position(), lines, m_goalX), move, true);
}

void TMemoView::offerPrimarySelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !m_editor.hasSelection()) {
        return;
    }
    if (m_editor.selectionEnd() - m_editor.selectionStart() <= primarySelectionLimit) {
        clipboard->setText(decode(m_editor.selectedText()), QClipboard::Selection);
    }
}

// Editing
// -----------------------------------------------------------------------------------------------------

void TMemoView::afterEdit(std::size_t editedFrom) {
    const std::size_t line = m_editor.store().lineOf(std::min(editedFrom, m_editor.store().size()));
    m_layout->edited(line, editedFrom);
    m_goalX = -1;
    updateScrollBars();
    ensureCaretVisible();
    viewport()->update();
    restartBlink();
    emit textChanged();
}

void TMemoView::edit(std::string_view text, EditKind kind) {
    if (m_readOnly) {
        return;
    }
    const std::size_t at = m_editor.selectionStart();
    const std::size_t removed = m_editor.selectionEnd() - at;
    const bool active = QAccessible::isActive();
    const int shownAt = active ? shownOffset(at) : 0;
    const QString removedText = active && removed > 0 ? decode(m_editor.selectedText()) : QString();
    m_editor.insert(text, kind);
    afterEdit(at);
    if (active) {
        if (!removedText.isEmpty()) {
            QAccessibleTextRemoveEvent gone(this, shownAt, removedText);
            QAccessible::updateAccessibility(&gone);
        }
        if (!text.empty()) {
            QAccessibleTextInsertEvent added(this, shownAt, decode(text));
            QAccessible::updateAccessibility(&added);
        }
    }
}

void TMemoView::removeTo(std::size_t to) {
    if (m_readOnly) {
        return;
    }
    if (!m_editor.hasSelection()) {
        m_editor.select(m_editor.position(), to);
    }
    edit({}, EditKind::Other);
}

void TMemoView::replaceRange(std::size_t from, std::size_t to, std::string_view text) {
    m_editor.select(from, to);
    edit(text, EditKind::Other);
}

void TMemoView::copy() {
    if (m_editor.hasSelection()) {
        QGuiApplication::clipboard()->setText(decode(m_editor.selectedText()));
    }
}

void TMemoView::cut() {
    if (m_readOnly || !m_editor.hasSelection()) {
        return;
    }
    copy();
    edit({}, EditKind::Other);
}

void TMemoView::paste(QClipboard::Mode mode) {
    const QString text = QGuiApplication::clipboard()->text(mode);
    if (!text.isEmpty()) {
        edit(toUtf8(text), EditKind::Other);
    }
}

void TMemoView::undo() {
    if (!m_readOnly && m_editor.undo()) {
        afterEdit(0);
    }
}

void TMemoView::redo() {
    if (!m_readOnly && m_editor.redo()) {
        afterEdit(0);
    }
}

void TMemoView::selectAllText() {
    m_editor.selectAll();
    viewport()->update();
    offerPrimarySelection();
}

// Keys
// --------------------------------------------------------------------------------------------------------

bool TMemoView::isEditingKey(QKeyEvent* event) const {
    return matchesAny(event, {QKeySequence::MoveToNextChar,
                              QKeySequence::MoveToPreviousChar,
                              QKeySequence::MoveToNextWord,
                              QKeySequence::MoveToPreviousWord,
                              QKeySequence::MoveToNextLine,
                              QKeySequence::MoveToPreviousLine,
                              QKeySequence::MoveToNextPage,
                              QKeySequence::MoveToPreviousPage,
                              QKeySequence::MoveToStartOfLine,
                              QKeySequence::MoveToEndOfLine,
                              QKeySequence::MoveToStartOfBlock,
                              QKeySequence::MoveToEndOfBlock,
                              QKeySequence::MoveToStartOfDocument,
                              QKeySequence::MoveToEndOfDocument,
                              QKeySequence::SelectNextChar,
                              QKeySequence::SelectPreviousChar,
                              QKeySequence::SelectNextWord,
                              QKeySequence::SelectPreviousWord,
                              QKeySequence::SelectNextLine,
                              QKeySequence::SelectPreviousLine,
                              QKeySequence::SelectNextPage,
                              QKeySequence::SelectPreviousPage,
                              QKeySequence::SelectStartOfLine,
                              QKeySequence::SelectEndOfLine,
                              QKeySequence::SelectStartOfBlock,
                              QKeySequence::SelectEndOfBlock,
                              QKeySequence::SelectStartOfDocument,
                              QKeySequence::SelectEndOfDocument,
                              QKeySequence::SelectAll,
                              QKeySequence::Copy,
                              QKeySequence::Cut,
                              QKeySequence::Paste,
                              QKeySequence::Undo,
                              QKeySequence::Redo,
                              QKeySequence::Delete,
                              QKeySequence::DeleteEndOfWord,
                              QKeySequence::DeleteStartOfWord,
                              QKeySequence::DeleteEndOfLine,
                              QKeySequence::InsertParagraphSeparator,
                              QKeySequence::InsertLineSeparator,
                              QKeySequence::Backspace}) ||
           event->key() == Qt::Key_Backspace || typesText(event);
}

bool TMemoView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the text area handles itself are not taken by shortcuts elsewhere in the window.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEditingKey(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TMemoView::handleKey(QKeyEvent* event) {
    const std::size_t position = m_editor.position();
    const TextStore& store = m_editor.store();
    const auto jumpOrSelect = [&](QKeySequence::StandardKey jump, QKeySequence::StandardKey select,
                                  auto&& target) {
        if (event->matches(jump)) {
            moveCaret(target(), CaretMove::Jump);
            return true;
        }
        if (event->matches(select)) {
            moveCaret(target(), CaretMove::Select);
            return true;
        }
        return false;
    };
    if (event->matches(QKeySequence::MoveToNextChar) && m_editor.hasSelection()) {
        moveCaret(m_editor.selectionEnd(), CaretMove::Jump);
        return true;
    }
    if (event->matches(QKeySequence::MoveToPreviousChar) && m_editor.hasSelection()) {
        moveCaret(m_editor.selectionStart(), CaretMove::Jump);
        return true;
    }
    if (jumpOrSelect(QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar,
                     [&] { return m_editor.nextCharacter(position); }) ||
        jumpOrSelect(QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
                     [&] { return m_editor.previousCharacter(position); }) ||
        jumpOrSelect(QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord,
                     [&] { return m_editor.nextWord(position); }) ||
        jumpOrSelect(QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
                     [&] { return m_editor.previousWord(position); }) ||
        jumpOrSelect(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
                     [&] { return m_editor.lineStartOf(position); }) ||
        jumpOrSelect(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
                     [&] { return m_editor.lineEndOf(position); }) ||
        jumpOrSelect(QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock,
                     [&] { return m_editor.lineStartOf(position); }) ||
        jumpOrSelect(QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock,
                     [&] { return m_editor.lineEndOf(position); }) ||
        jumpOrSelect(QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
                     [&] { return std::size_t(0); }) ||
        jumpOrSelect(QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
                     [&] { return store.size(); })) {
        return true;
    }
    const struct {
        QKeySequence::StandardKey jump;
        QKeySequence::StandardKey select;
        std::ptrdiff_t lines;
    } vertical[] = {
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, 1},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, -1},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, visibleLines()},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, -visibleLines()},
    };
    for (const auto& step : vertical) {
        const bool jump = event->matches(step.jump);
        if (jump || event->matches(step.select)) {
            if (step.lines > 1 || step.lines < -1) {
                verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(step.lines));
            }
            moveByLines(step.lines, jump ? CaretMove::Jump : CaretMove::Select);
            return true;
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllText();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste(QClipboard::Clipboard);
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Delete)) {
        removeTo(m_editor.nextCharacter(position));
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeTo(m_editor.nextWord(position));
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeTo(m_editor.previousWord(position));
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        removeTo(m_editor.lineEndOf(position));
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        removeTo(m_editor.previousCharacter(position));
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        edit("\n", EditKind::Other);
    } else if (typesText(event)) {
        edit(toUtf8(event->text()), EditKind::Typing);
    } else {
        return false;
    }
    return true;
}

void TMemoView::keyPressEvent(QKeyEvent* event) {
    // Without WantTabs, Tab only moves the focus; with nowhere else to go it does nothing at all.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && !m_wantTabs && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (tab && m_wantTabs && event->key() == Qt::Key_Tab && !(event->modifiers() & ~Qt::ShiftModifier)) {
        edit("\t", EditKind::Typing);
        event->accept();
        return;
    }
    if (handleKey(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Focus and mouse
// ---------------------------------------------------------------------------------------------

void TMemoView::focusInEvent(QFocusEvent* event) {
    m_popupFocusOut = false;
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TMemoView::focusOutEvent(QFocusEvent* event) {
    // A popup (the context menu) leaves the selection in view.
    m_popupFocusOut = event->reason() == Qt::PopupFocusReason;
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

void TMemoView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_tripleClick.isActive() &&
            (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
            m_tripleClick.stop();
            const std::size_t offset = offsetAtPoint(point);
            const std::size_t line = m_editor.store().lineOf(offset);
            const std::size_t end = line + 1 < m_editor.store().lineCount()
                                        ? m_editor.store().lineStart(line + 1)
                                        : m_editor.store().size();
            m_editor.select(m_editor.store().lineStart(line), end);
            moveCaret(end, CaretMove::Select);
            return;
        }
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        moveCaret(offsetAtPoint(point), extend ? CaretMove::Select : CaretMove::Jump);
        m_selecting = true;
        return;
    }
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        !m_readOnly) {
        moveCaret(offsetAtPoint(point), CaretMove::Jump);
        paste(QClipboard::Selection);
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TMemoView::mouseMoveEvent(QMouseEvent* event) {
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        const QPoint point = event->position().toPoint();
        const std::size_t offset = offsetAtPoint(point);
        m_editor.setCaret(offset, CaretMove::Select);
        ensureCaretVisible();
        viewport()->update();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TMemoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        offerPrimarySelection();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TMemoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const auto [from, to] = m_editor.wordAt(offsetAtPoint(point));
    m_editor.select(from, from);
    moveCaret(to, CaretMove::Select);
    m_selecting = false;
    m_doubleClickPoint = point;
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
}

QMenu* TMemoView::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled, auto&& slot) {
        QString label = text;
        const QKeySequence shortcut(key);
        if (!shortcut.isEmpty()) {
            label += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
        }
        QAction* action = menu->addAction(label, this, slot);
        action->setEnabled(enabled);
        return action;
    };
    const bool editable = !m_readOnly;
    const bool selected = m_editor.hasSelection();
    add(tr("&Undo"), QKeySequence::Undo, editable && m_editor.canUndo(), [this] { undo(); });
    add(tr("&Redo"), QKeySequence::Redo, editable && m_editor.canRedo(), [this] { redo(); });
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, editable && selected, [this] { cut(); });
    add(tr("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    add(tr("&Paste"), QKeySequence::Paste, editable && offered && offered->hasText(),
        [this] { paste(QClipboard::Clipboard); });
    add(tr("Delete"), QKeySequence::UnknownKey, editable && selected,
        [this] { removeTo(m_editor.position()); });
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, m_editor.store().size() > 0, [this] { selectAllText(); });
    return menu;
}

void TMemoView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Input methods
// -----------------------------------------------------------------------------------------------

void TMemoView::inputMethodEvent(QInputMethodEvent* event) {
    if (m_readOnly) {
        event->ignore();
        return;
    }
    if (event->replacementLength() > 0 && !m_editor.hasSelection()) {
        // The input method replaces text around the caret, counted in UTF-16 units of the caret's line.
        const std::size_t line = m_editor.store().lineOf(m_editor.position());
        const std::size_t start = m_editor.store().lineStart(line);
        std::string scratch;
        const QString before = decode(m_editor.store().bytes(start, m_editor.position(), scratch));
        const qsizetype from = std::max<qsizetype>(0, before.size() + event->replacementStart());
        const std::size_t fromByte = start + toUtf8(before.left(from)).size();
        std::size_t to = fromByte;
        for (int unit = 0; unit < event->replacementLength() && to < m_editor.store().lineEnd(line);) {
            const std::size_t next = m_editor.nextCharacter(to);
            std::string one;
            unit += static_cast<int>(decode(m_editor.store().bytes(to, next, one)).size());
            to = next;
        }
        m_editor.select(fromByte, to);
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        edit(toUtf8(event->commitString()), EditKind::Typing);
    }
    m_preedit = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant TMemoView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const TextStore& store = m_editor.store();
    const std::size_t line = store.lineOf(m_editor.position());
    const std::size_t from = std::max(
        store.lineStart(line), m_editor.position() > surroundingBytes
                                   ? m_editor.boundaryAtOrBefore(m_editor.position() - surroundingBytes)
                                   : 0);
    const std::size_t to =
        std::min(store.lineEnd(line), m_editor.boundaryAtOrBefore(m_editor.position() + surroundingBytes));
    std::string scratch;
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
        return caretRectangle().translated(viewport()->pos());
    case Qt::ImFont:
        return viewport()->font();
    case Qt::ImSurroundingText:
        return decode(store.bytes(from, to, scratch));
    case Qt::ImCursorPosition:
        return static_cast<int>(decode(store.bytes(from, m_editor.position(), scratch)).size());
    case Qt::ImAnchorPosition: {
        const std::size_t anchor = std::clamp(m_editor.anchor(), from, to);
        return static_cast<int>(decode(store.bytes(from, anchor, scratch)).size());
    }
    case Qt::ImCurrentSelection:
        return m_editor.selectionEnd() - m_editor.selectionStart() <= primarySelectionLimit
                   ? decode(m_editor.selectedText())
                   : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
