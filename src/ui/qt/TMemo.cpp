#include "ui/TMemo.h"

#include "text/TextView.h"
#include "text/Utf8.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/QtTextMetrics.h"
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

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A selection larger than this is not offered as the primary selection the moment it is made: that would
// copy it whole each time it changes. Copy still takes any size.
constexpr std::size_t primarySelectionLimit = std::size_t(4) << 20;
// How much of the caret's line an input method sees around the caret.
constexpr std::size_t surroundingBytes = 1024;

QString fromUtf16(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Bytes as the text area shows them (each byte that starts no character is one U+FFFD), so that what is
// drawn, measured and read out agree.
QString decode(std::string_view bytes) {
    return fromUtf16(utf8::toUtf16(bytes));
}

std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QRect aligned(const ViewRect& rect) {
    return QRectF(rect.x, rect.y, rect.width, rect.height).toAlignedRect();
}

int clampedInt(double value) {
    return static_cast<int>(std::clamp(value, 0.0, double(INT_MAX)));
}

// The keys of the text area, as Qt names them for this system.
struct KeyBinding {
    QKeySequence::StandardKey key;
    TextCommand command;
};
constexpr KeyBinding keyTable[] = {
    {QKeySequence::MoveToNextChar, TextCommand::NextCharacter},
    {QKeySequence::MoveToPreviousChar, TextCommand::PreviousCharacter},
    {QKeySequence::MoveToNextWord, TextCommand::NextWord},
    {QKeySequence::MoveToPreviousWord, TextCommand::PreviousWord},
    {QKeySequence::MoveToNextLine, TextCommand::NextLine},
    {QKeySequence::MoveToPreviousLine, TextCommand::PreviousLine},
    {QKeySequence::MoveToNextPage, TextCommand::NextPage},
    {QKeySequence::MoveToPreviousPage, TextCommand::PreviousPage},
    {QKeySequence::MoveToStartOfLine, TextCommand::LineStart},
    {QKeySequence::MoveToEndOfLine, TextCommand::LineEnd},
    {QKeySequence::MoveToStartOfBlock, TextCommand::LineStart},
    {QKeySequence::MoveToEndOfBlock, TextCommand::LineEnd},
    {QKeySequence::MoveToStartOfDocument, TextCommand::DocumentStart},
    {QKeySequence::MoveToEndOfDocument, TextCommand::DocumentEnd},
    {QKeySequence::SelectNextChar, TextCommand::SelectNextCharacter},
    {QKeySequence::SelectPreviousChar, TextCommand::SelectPreviousCharacter},
    {QKeySequence::SelectNextWord, TextCommand::SelectNextWord},
    {QKeySequence::SelectPreviousWord, TextCommand::SelectPreviousWord},
    {QKeySequence::SelectNextLine, TextCommand::SelectNextLine},
    {QKeySequence::SelectPreviousLine, TextCommand::SelectPreviousLine},
    {QKeySequence::SelectNextPage, TextCommand::SelectNextPage},
    {QKeySequence::SelectPreviousPage, TextCommand::SelectPreviousPage},
    {QKeySequence::SelectStartOfLine, TextCommand::SelectLineStart},
    {QKeySequence::SelectEndOfLine, TextCommand::SelectLineEnd},
    {QKeySequence::SelectStartOfBlock, TextCommand::SelectLineStart},
    {QKeySequence::SelectEndOfBlock, TextCommand::SelectLineEnd},
    {QKeySequence::SelectStartOfDocument, TextCommand::SelectDocumentStart},
    {QKeySequence::SelectEndOfDocument, TextCommand::SelectDocumentEnd},
    {QKeySequence::SelectAll, TextCommand::SelectAll},
    {QKeySequence::Copy, TextCommand::Copy},
    {QKeySequence::Cut, TextCommand::Cut},
    {QKeySequence::Paste, TextCommand::Paste},
    {QKeySequence::Undo, TextCommand::Undo},
    {QKeySequence::Redo, TextCommand::Redo},
    {QKeySequence::Delete, TextCommand::DeleteNextCharacter},
    {QKeySequence::DeleteEndOfWord, TextCommand::DeleteNextWord},
    {QKeySequence::DeleteStartOfWord, TextCommand::DeletePreviousWord},
    {QKeySequence::DeleteEndOfLine, TextCommand::DeleteToLineEnd},
    {QKeySequence::InsertParagraphSeparator, TextCommand::InsertLineBreak},
    {QKeySequence::InsertLineSeparator, TextCommand::InsertLineBreak},
    {QKeySequence::Backspace, TextCommand::DeletePreviousCharacter},
};

// The command of a key: Qt's standard keys first, then the keys that Qt leaves to each control.
std::optional<TextCommand> commandOf(QKeyEvent* event) {
    for (const KeyBinding& binding : keyTable) {
        if (event->matches(binding.key)) {
            return binding.command;
        }
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool plain = !(modifiers & ~Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Backspace:
        return plain ? std::optional(TextCommand::DeletePreviousCharacter) : std::nullopt;
    case Qt::Key_Tab:
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
            return std::nullopt;
        }
        return modifiers & Qt::ShiftModifier ? TextCommand::FocusPrevious : TextCommand::InsertTab;
    case Qt::Key_Backtab:
        return modifiers & (Qt::ControlModifier | Qt::AltModifier)
                   ? std::nullopt
                   : std::optional(TextCommand::FocusPrevious);
    default:
        return std::nullopt;
    }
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

// The context menu's labels, as a plain-text editor of this system words them.
struct MenuLabel {
    TextCommand command;
    const char* text;
    QKeySequence::StandardKey key;
};
constexpr MenuLabel menuLabels[] = {
    {TextCommand::Undo, QT_TRANSLATE_NOOP("TMemoView", "&Undo"), QKeySequence::Undo},
    {TextCommand::Redo, QT_TRANSLATE_NOOP("TMemoView", "&Redo"), QKeySequence::Redo},
    {TextCommand::Cut, QT_TRANSLATE_NOOP("TMemoView", "Cu&t"), QKeySequence::Cut},
    {TextCommand::Copy, QT_TRANSLATE_NOOP("TMemoView", "&Copy"), QKeySequence::Copy},
    {TextCommand::Paste, QT_TRANSLATE_NOOP("TMemoView", "&Paste"), QKeySequence::Paste},
    {TextCommand::DeleteSelection, QT_TRANSLATE_NOOP("TMemoView", "Delete"), QKeySequence::UnknownKey},
    {TextCommand::SelectAll, QT_TRANSLATE_NOOP("TMemoView", "Select All"), QKeySequence::SelectAll},
};

} // namespace

class TMemoView::Metrics : public QtTextMetrics {
public:
    using QtTextMetrics::QtTextMetrics;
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
        return memo()->shownRange(startOffset, endOffset);
    }
    int characterCount() const override { return memo()->shownLength(); }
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

    // What a question about the text reads of it is the stretch it asks about: a character, a word, a
    // line. Only the whole text reads the whole text.
    void boundaries(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
        TMemoView* view = memo();
        const int size = view->shownLength();
        offset = std::clamp(offset, 0, size);
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = size;
            return;
        }
        if (type == QAccessible::CharBoundary) {
            const QString here = view->shownRange(offset, offset + 1);
            *start = offset;
            *end = std::min(size, offset + (!here.isEmpty() && here[0].isHighSurrogate() ? 2 : 1));
            return;
        }
        if (type == QAccessible::WordBoundary) {
            constexpr int stretch = 256;
            auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
            int from = offset;
            int to = offset;
            const QString here = view->shownRange(offset, offset + 1);
            if (!here.isEmpty() && isWord(here[0])) {
                for (bool more = true; more && from > 0;) {
                    const QString before = view->shownRange(std::max(0, from - stretch), from);
                    qsizetype i = before.size();
                    while (i > 0 && isWord(before[i - 1])) {
                        --i;
                    }
                    more = i == 0;
                    from -= static_cast<int>(before.size() - i);
                }
                for (bool more = true; more && to < size;) {
                    const QString after = view->shownRange(to, std::min(size, to + stretch));
                    qsizetype i = 0;
                    while (i < after.size() && isWord(after[i])) {
                        ++i;
                    }
                    more = i == after.size();
                    to += static_cast<int>(i);
                }
            } else {
                to = std::min(size, offset + 1);
            }
            *start = from;
            *end = to;
            return;
        }
        // Lines, sentences and paragraphs: the line, with its break.
        const std::size_t line = view->Core().store().lineOf(view->byteOffset(offset));
        *start = view->shownOffset(view->Core().store().lineStart(line));
        *end =
            line + 1 < view->lineCount() ? view->shownOffset(view->Core().store().lineStart(line + 1)) : size;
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
    : TComponent(owner), m_view(std::make_unique<TMemoView>(*owner, layout)), m_control(m_view.get()),
      m_form(*owner), m_layout(layout) {}

TMemo::~TMemo() = default;

TMemoView::TMemoView(const TForm& owner, const TMemoLayout& layout) : QAbstractScrollArea(&owner.View()) {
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
    horizontalScrollBar()->setSingleStep(static_cast<int>(TextView::horizontalStep));
    TextViewRules rules = RulesFor(layout, TextViewRules::forLinux());
    rules.doubleClickTime = static_cast<std::uint64_t>(std::max(0, QApplication::doubleClickInterval()));
    rules.doubleClickDistance = QApplication::startDragDistance();
    m_core = std::make_unique<TextView>(rules, std::make_unique<Metrics>(font()));
    SetFont(InitialFont(owner, layout));
    setFocusPolicy(Qt::StrongFocus);
}

TMemoView::~TMemoView() = default;

std::string TMemoView::GetText() const {
    return m_core->text();
}

void TMemoView::SetText(std::string_view text) {
    ShowPage(*this, text);
}

void TMemoView::SetText(PageBuffer text) {
    ShowPage(*this, std::move(text));
}

TextView& TMemoView::Core() {
    return *m_core;
}

const TextView& TMemoView::Core() const {
    return *m_core;
}

TextView& TMemoView::input() {
    // Assistive tools are told what an edit removed, so the core keeps it while one listens.
    m_core->recordRemovedText(QAccessible::isActive());
    return *m_core;
}

void TMemoView::ApplyFont(const TFont& font) {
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
    auto metrics = std::make_unique<Metrics>(drawn);
    m_metrics = metrics.get();
    Show(m_core->setMetrics(std::move(metrics)));
}

void TMemoView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_core) {
        fontChanged();
    }
}

// What changed, shown ------------------------------------------------------------------------------------

void TMemoView::Show(const TextChange& change) {
    if (change.scrollRanges || change.view) {
        syncScrollBars();
    }
    if (change.repaint == TextChange::Repaint::All) {
        viewport()->update();
    } else if (change.repaint == TextChange::Repaint::Caret && change.caretBefore) {
        viewport()->update(aligned(*change.caretBefore).adjusted(-1, 0, 1, 0));
    }
    if (change.selection || change.repaint != TextChange::Repaint::None) {
        restartBlink();
    }
    if (change.selectionMade) {
        offerPrimarySelection();
    }
    if (QAccessible::isActive()) {
        tellAssistiveTools(change);
    }
    if (change.text) {
        emit textChanged();
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (change.request) {
    case TextChange::Request::None:
        break;
    case TextChange::Request::Copy:
        clipboard->setText(decode(change.copied));
        break;
    case TextChange::Request::Paste:
    case TextChange::Request::PastePrimary: {
        const QString text = clipboard->text(
            change.request == TextChange::Request::Paste ? QClipboard::Clipboard : QClipboard::Selection);
        if (!text.isEmpty()) {
            Show(input().paste(toUtf8(text)));
        }
        break;
    }
    case TextChange::Request::FocusNext:
    case TextChange::Request::FocusPrevious:
        focusNextPrevChild(change.request == TextChange::Request::FocusNext);
        break;
    }
}

void TMemoView::tellAssistiveTools(const TextChange& change) {
    if (change.newPage) {
        QAccessibleTextUpdateEvent update(this, 0, QString(), shownText());
        QAccessible::updateAccessibility(&update);
        return;
    }
    if (change.edited) {
        const int at = shownOffset(change.editAt);
        if (!change.editRemoved.empty()) {
            QAccessibleTextRemoveEvent gone(this, at, decode(change.editRemoved));
            QAccessible::updateAccessibility(&gone);
        }
        if (change.editInserted > 0) {
            std::string scratch;
            const std::string_view added =
                m_core->store().bytes(change.editAt, change.editAt + change.editInserted, scratch);
            QAccessibleTextInsertEvent inserted(this, at, decode(added));
            QAccessible::updateAccessibility(&inserted);
        }
        return;
    }
    if (change.selection) {
        QAccessibleTextCursorEvent moved(this, shownOffset(m_core->editor().position()));
        QAccessible::updateAccessibility(&moved);
    }
}

void TMemoView::syncScrollBars() {
    const ScrollRanges ranges = m_core->scrollRanges();
    // The bars follow the core; what they report meanwhile is their own echo.
    m_syncing = true;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, clampedInt(static_cast<double>(ranges.lastFirstLine)));
    vertical->setPageStep(clampedInt(static_cast<double>(ranges.pageLines)));
    vertical->setSingleStep(1);
    vertical->setValue(clampedInt(static_cast<double>(ranges.firstLine)));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, clampedInt(ranges.lastScrollX));
    horizontal->setPageStep(std::max(1, clampedInt(ranges.viewWidth)));
    horizontal->setValue(clampedInt(ranges.scrollX));
    m_syncing = false;
}

void TMemoView::scrollContentsBy(int, int) {
    if (!m_syncing) {
        Show(m_core->scrollTo(static_cast<std::size_t>(std::max(0, verticalScrollBar()->value())),
                              horizontalScrollBar()->value()));
    }
    viewport()->update();
}

void TMemoView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Show(m_core->resize(viewport()->width(), viewport()->height()));
}

// The text as assistive tools read it ----------------------------------------------------------------------

QString TMemoView::toPlainText() const {
    return shownText();
}

const QString& TMemoView::shownText() const {
    if (m_shownRevision != m_core->revision()) {
        m_shownText = fromUtf16(m_core->utf16(0, m_core->store().size()));
        m_shownRevision = m_core->revision();
    }
    return m_shownText;
}

QString TMemoView::shownRange(int start, int end) const {
    const int size = shownLength();
    start = std::clamp(start, 0, size);
    end = std::clamp(end, start, size);
    if (start == end) {
        return {};
    }
    // From the characters that hold the first and the last unit, cut to the units asked for (a range may
    // begin or end inside a surrogate pair).
    const std::size_t from = byteOffset(start);
    std::size_t to = byteOffset(end);
    if (m_core->unitsBefore(to) < static_cast<std::size_t>(end)) {
        to = m_core->editor().nextCharacter(to);
    }
    const QString units = fromUtf16(m_core->utf16(from, to));
    return units.mid(start - shownOffset(from), end - start);
}

int TMemoView::shownLength() const {
    return clampedInt(static_cast<double>(m_core->unitCount()));
}

int TMemoView::shownOffset(std::size_t offset) const {
    return clampedInt(static_cast<double>(m_core->unitsBefore(offset)));
}

std::size_t TMemoView::byteOffset(int shown) const {
    return m_core->offsetOfUnit(static_cast<std::size_t>(std::max(0, shown)));
}

std::size_t TMemoView::lineCount() const {
    return m_core->store().lineCount();
}

std::size_t TMemoView::caretPosition() const {
    return m_core->editor().position();
}

std::size_t TMemoView::anchorPosition() const {
    return m_core->editor().anchor();
}

bool TMemoView::isReadOnly() const {
    return m_core->rules().readOnly;
}

bool TMemoView::isUndoAvailable() const {
    return m_core->editor().canUndo();
}

bool TMemoView::isRedoAvailable() const {
    return m_core->editor().canRedo();
}

void TMemoView::select(std::size_t anchor, std::size_t position) {
    Show(m_core->select(anchor, position));
}

void TMemoView::replaceRange(std::size_t from, std::size_t to, std::string_view text) {
    Show(input().replace(from, to, text));
}

QRect TMemoView::characterRectangle(std::size_t offset) const {
    return aligned(m_core->characterRect(offset));
}

QRect TMemoView::caretRectangle() const {
    const QRect character = characterRectangle(m_core->editor().position());
    return QRect(character.x(), character.y(), static_cast<int>(TextView::caretWidth), character.height());
}

std::size_t TMemoView::offsetAtPoint(QPoint point) const {
    return m_core->offsetAt(point.x(), point.y());
}

// Painting -------------------------------------------------------------------------------------------------

void TMemoView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const PaintList list =
        m_core->paint({double(area.x()), double(area.y()), double(area.width()), double(area.height())});
    const double ascent = m_metrics->ascent();
    const QPalette::ColorGroup group = list.active ? QPalette::Active : QPalette::Inactive;
    const QColor text = palette().color(QPalette::Text);
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
    const auto drawRuns = [&](const PaintList::Line& line) {
        for (const LineLayout::Run& run : line.runs) {
            m_metrics->draw(painter, run.x, line.top + ascent, run.text, run.direction);
        }
    };
    for (const PaintList::Line& line : list.lines) {
        painter.setPen(text);
        drawRuns(line);
        for (const ViewRect& selected : line.bands) {
            const QRectF band(selected.x, selected.y, selected.width, selected.height);
            painter.fillRect(band, highlight);
            painter.save();
            painter.setClipRect(band);
            painter.setPen(highlightedText);
            drawRuns(line);
            painter.restore();
        }
    }
    if (list.caret && hasFocus()) {
        const ViewRect& caret = *list.caret;
        if (!m_preedit.isEmpty()) {
            const QRectF composing(caret.x, caret.y,
                                   QFontMetricsF(viewport()->font()).horizontalAdvance(m_preedit),
                                   caret.height);
            painter.fillRect(composing, palette().color(QPalette::Base));
            painter.setPen(text);
            painter.drawText(QPointF(caret.x, caret.y + ascent), m_preedit);
            painter.drawLine(QPointF(caret.x, caret.y + caret.height - 1),
                             QPointF(composing.right(), caret.y + caret.height - 1));
        } else if (m_caretShown) {
            painter.fillRect(QRectF(std::floor(caret.x), caret.y, caret.width, caret.height), text);
        }
    }
    // Scroll bar changes wait until the painting is over. A width measured of a text that has changed since
    // (another page, an edit) would stretch the range of the text now shown; the next paint measures that
    // one.
    QMetaObject::invokeMethod(
        this,
        [this, widest = list.widest, revision = m_core->revision()] {
            if (m_core->revision() != revision) {
                return;
            }
            PaintList done;
            done.widest = widest;
            Show(m_core->painted(done));
        },
        Qt::QueuedConnection);
}

// The caret's blink and the primary selection ------------------------------------------------------------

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
    QAbstractScrollArea::timerEvent(event);
}

void TMemoView::offerPrimarySelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const TextEditor& editor = m_core->editor();
    if (!clipboard->supportsSelection() || !editor.hasSelection()) {
        return;
    }
    if (editor.selectionEnd() - editor.selectionStart() <= primarySelectionLimit) {
        clipboard->setText(decode(editor.selectedText()), QClipboard::Selection);
    }
}

// Keys -----------------------------------------------------------------------------------------------------

bool TMemoView::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab would move the focus before the key reached the text area: the core decides.
        auto* key = static_cast<QKeyEvent*>(event);
        const std::optional<TextCommand> command = commandOf(key);
        if (command == TextCommand::InsertTab || command == TextCommand::FocusPrevious) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the text area handles itself are not taken by shortcuts elsewhere in the window.
        auto* key = static_cast<QKeyEvent*>(event);
        if (commandOf(key) || typesText(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TMemoView::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<TextCommand> command = commandOf(event)) {
        Show(input().run(*command));
        event->accept();
        return;
    }
    if (typesText(event)) {
        Show(input().type(toUtf8(event->text())));
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Focus and mouse ------------------------------------------------------------------------------------------

void TMemoView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    Show(m_core->setFocus(TextView::Focus::In));
    restartBlink();
}

void TMemoView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // A popup (the context menu) leaves the selection in view.
    Show(m_core->setFocus(event->reason() == Qt::PopupFocusReason ? TextView::Focus::Popup
                                                                  : TextView::Focus::Out));
    m_blink.stop();
}

void TMemoView::press(QMouseEvent* event, int clicks) {
    const QPointF point = event->position();
    const auto modifier =
        event->modifiers() & Qt::ShiftModifier ? TextView::Modifier::Shift : TextView::Modifier::None;
    Show(m_core->press(point.x(), point.y(), event->timestamp(), modifier, clicks));
}

void TMemoView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        press(event, 1);
        return;
    }
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        Show(input().pressMiddle(event->position().x(), event->position().y()));
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TMemoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        press(event, 2);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void TMemoView::mouseMoveEvent(QMouseEvent* event) {
    if (m_core->dragging() && (event->buttons() & Qt::LeftButton)) {
        Show(m_core->drag(event->position().x(), event->position().y()));
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TMemoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_core->dragging()) {
        Show(m_core->release());
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

QMenu* TMemoView::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    for (const TextView::MenuItem& item : m_core->contextMenu(offered && offered->hasText())) {
        if (!item.command) {
            menu->addSeparator();
            continue;
        }
        const auto label = std::find_if(std::begin(menuLabels), std::end(menuLabels),
                                        [&](const MenuLabel& l) { return l.command == *item.command; });
        QString text = tr(label->text);
        const QKeySequence shortcut(label->key);
        if (!shortcut.isEmpty()) {
            text += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
        }
        const TextCommand command = *item.command;
        QAction* action = menu->addAction(text, this, [this, command] { Show(input().run(command)); });
        action->setEnabled(item.enabled);
    }
    return menu;
}

void TMemoView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Input methods --------------------------------------------------------------------------------------------

void TMemoView::inputMethodEvent(QInputMethodEvent* event) {
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    const TextEditor& editor = m_core->editor();
    const TextStore& store = m_core->store();
    if (event->replacementLength() > 0 && !editor.hasSelection()) {
        // The input method replaces text around the caret, counted in UTF-16 units of the caret's line.
        const std::size_t line = store.lineOf(editor.position());
        const std::size_t start = store.lineStart(line);
        std::string scratch;
        const QString before = decode(store.bytes(start, editor.position(), scratch));
        const qsizetype from = std::max<qsizetype>(0, before.size() + event->replacementStart());
        const std::size_t fromByte = start + toUtf8(before.left(from)).size();
        std::size_t to = fromByte;
        for (int unit = 0; unit < event->replacementLength() && to < store.lineEnd(line);) {
            const std::size_t next = editor.nextCharacter(to);
            std::string one;
            unit += static_cast<int>(decode(store.bytes(to, next, one)).size());
            to = next;
        }
        Show(m_core->selectKeepingView(fromByte, to));
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        Show(input().type(toUtf8(event->commitString())));
    }
    m_preedit = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant TMemoView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const TextEditor& editor = m_core->editor();
    const TextStore& store = m_core->store();
    const std::size_t line = store.lineOf(editor.position());
    const std::size_t from =
        std::max(store.lineStart(line), editor.position() > surroundingBytes
                                            ? editor.boundaryAtOrBefore(editor.position() - surroundingBytes)
                                            : 0);
    const std::size_t to =
        std::min(store.lineEnd(line), editor.boundaryAtOrBefore(editor.position() + surroundingBytes));
    std::string scratch;
    switch (query) {
    case Qt::ImEnabled:
        return !isReadOnly();
    case Qt::ImCursorRectangle:
        return caretRectangle().translated(viewport()->pos());
    case Qt::ImFont:
        return viewport()->font();
    case Qt::ImSurroundingText:
        return decode(store.bytes(from, to, scratch));
    case Qt::ImCursorPosition:
        return static_cast<int>(decode(store.bytes(from, editor.position(), scratch)).size());
    case Qt::ImAnchorPosition: {
        const std::size_t anchor = std::clamp(editor.anchor(), from, to);
        return static_cast<int>(decode(store.bytes(from, anchor, scratch)).size());
    }
    case Qt::ImCurrentSelection:
        return editor.selectionEnd() - editor.selectionStart() <= primarySelectionLimit
                   ? decode(editor.selectedText())
                   : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
