/*
 * Connects the text area to Qt's accessibility framework. A factory, installed once, builds an
 * accessible object for each QtTextArea, and that object answers questions about text, selection,
 * caret, geometry and boundaries, and applies edits. Assistive tools count in UTF-16 units of the
 * shown text, but the core addresses bytes. Every offset therefore passes through shownOffset
 * (bytes to units) or byteOffset (units to bytes) before it reaches the core. tellAssistiveTools
 * turns a TextChange into Qt update events. The QtTextArea members at the end cache the shown text
 * per core revision and cut unit ranges out of it.
 */
#include "ui/qt/QtTextAreaAccessible.h"

#include "ui/qt/QtTextArea.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <string>

using textarea::clampedInt;
using textarea::decode;
using textarea::toUtf8;

namespace {

// What assistive tools read and edit: the text as it shows, through Qt's accessibility interface.
class QtTextAreaAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit QtTextAreaAccessible(QtTextArea* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        // The editable interface is offered only while the area is writable, and this is checked
        // on each cast, so a tool asking after the area turns read-only gets no way to edit.
        if (type == QAccessible::EditableTextInterface && !memo()->isReadOnly()) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        // Starts from the widget's own state and adds the text flags; editable and readOnly are
        // always opposite.
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.editable = !memo()->isReadOnly();
        state.readOnly = memo()->isReadOnly();
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            // The Value is the whole shown text, cached until the core's revision changes.
            return memo()->shownText();
        }
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // The area holds at most one selection, and only index 0 names it; an empty selection
        // (anchor equals caret) reports 0..0. The anchor may lie after the caret, so min and max
        // order the ends: anchor at unit 10 and caret at unit 4 give 4..10.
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
    // Since the area holds one selection, adding one replaces it.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Collapses the selection onto the caret, which stays where it was.
    void removeSelection(int) override { memo()->select(memo()->caretPosition(), memo()->caretPosition()); }
    void setSelection(int, int start, int end) override {
        // The selection index is ignored; both unit offsets are turned into byte offsets before
        // the core selects.
        memo()->select(memo()->byteOffset(start), memo()->byteOffset(end));
    }
    int cursorPosition() const override { return memo()->shownOffset(memo()->caretPosition()); }
    // Moving the cursor collapses any selection at the new offset.
    void setCursorPosition(int position) override {
        const std::size_t offset = memo()->byteOffset(position);
        memo()->select(offset, offset);
    }
    QString text(int startOffset, int endOffset) const override {
        return memo()->shownRange(startOffset, endOffset);
    }
    int characterCount() const override { return memo()->shownLength(); }
    QRect characterRect(int offset) const override {
        // The core measures in viewport coordinates; Qt expects screen coordinates, so the
        // top-left corner is mapped to global and the size kept.
        const QRect local = memo()->characterRectangle(memo()->byteOffset(offset));
        return QRect(memo()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        // The reverse path: screen point to viewport, then the core's byte offset, then units.
        return memo()->shownOffset(memo()->offsetAtPoint(memo()->viewport()->mapFromGlobal(point)));
    }
    // The end index is ignored; the caret moves to the substring's start.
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
        // Finds the stretch around offset, then asks for the stretch holding the unit just before
        // it. For lines, an offset in a line starting at unit 12 gives textAtOffset(11), the
        // previous line. At the first stretch there is nothing before, so 0..0 and empty.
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
        // At the last stretch there is nothing after, so both ends sit at the text's end.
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
        // Deleting is replacing the range with nothing.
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
    // widget() is the QtTextArea handed in at construction; the factory only builds this for
    // objects of that class.
    QtTextArea* memo() const { return static_cast<QtTextArea*>(widget()); }

    // What a question about the text reads of it is the stretch it asks about: a character, a word, a
    // line. Only the whole text reads the whole text.
    void boundaries(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
        // The offset is clamped to 0..size first, so -5 reads as 0 and anything past the end as
        // size. For lines, sentences and paragraphs the stretch runs from its line's start to the
        // next line's start (or size on the last line), so each line includes its break.
        QtTextArea* view = memo();
        const int size = view->shownLength();
        offset = std::clamp(offset, 0, size);
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = size;
            return;
        }
        if (type == QAccessible::CharBoundary || type == QAccessible::WordBoundary) {
            // A character as the caret moves over it (a letter with its marks, a flag, an emoji sequence),
            // and a word by the core's one rule: what a double click selects, what Ctrl+Right moves over.
            TextController& core = view->core();
            // The core answers these in UTF-16 units, so no byte conversion is needed; clampedInt
            // keeps its size_t ends inside int.
            const auto unit = static_cast<std::size_t>(offset);
            const TextController::UnitSpan span =
                type == QAccessible::CharBoundary ? core.characterAtUnit(unit) : core.wordAtUnit(unit);
            *start = clampedInt(static_cast<double>(span.start));
            *end = clampedInt(static_cast<double>(span.end));
            return;
        }
        // Lines, sentences and paragraphs: the line, with its break.
        const std::size_t line = view->core().store().lineOf(view->byteOffset(offset));
        *start = view->shownOffset(view->core().store().lineStart(line));
        *end =
            line + 1 < view->lineCount() ? view->shownOffset(view->core().store().lineStart(line + 1)) : size;
    }
};

// Qt asks this for each object needing an interface; anything but a QtTextArea widget gets null,
// leaving it to Qt's other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QtTextArea") && object && object->isWidgetType()) {
        return new QtTextAreaAccessible(static_cast<QtTextArea*>(object));
    }
    return nullptr;
}

} // namespace

void installTextAreaAccessibility() {
    // A function-local static runs the lambda once per process; later calls only read the flag,
    // and the cast below keeps it from being reported unused.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    static_cast<void>(factoryInstalled);
}

void tellAssistiveTools(QtTextArea& area, const TextChange& change) {
    if (change.newPage) {
        // A new page is reported as the whole text updated at 0, with no old text given.
        QAccessibleTextUpdateEvent update(&area, 0, QString(), area.shownText());
        QAccessible::updateAccessibility(&update);
        return;
    }
    if (change.edited) {
        // A removal is reported before an insertion at the same unit, so a tool replaying them in
        // order reaches the new text.
        const int at = area.shownOffset(change.editAt);
        if (!change.editRemoved.empty()) {
            QAccessibleTextRemoveEvent gone(&area, at, decode(change.editRemoved));
            QAccessible::updateAccessibility(&gone);
        }
        if (change.editInserted > 0) {
            // The change gives only the inserted length, so the bytes are read back from the
            // store; scratch must outlive added, which decode reads below.
            std::string scratch;
            const std::string_view added =
                area.core().store().bytes(change.editAt, change.editAt + change.editInserted, scratch);
            QAccessibleTextInsertEvent inserted(&area, at, decode(added));
            QAccessible::updateAccessibility(&inserted);
        }
        // An edit reports no separate caret event.
        return;
    }
    if (change.selection) {
        // A selection change is told as the caret's new unit only.
        QAccessibleTextCursorEvent moved(&area, area.shownOffset(area.core().editor().position()));
        QAccessible::updateAccessibility(&moved);
    }
}

// The text as assistive tools read it ----------------------------------------------------------------------

const QString& QtTextArea::shownText() const {
    // Converting the whole text to UTF-16 is redone only when the core's revision moves; between
    // edits every call returns the same cached string.
    if (m_shownRevision != m_core->revision()) {
        m_shownText = textarea::fromUtf16(m_core->utf16(0, m_core->store().size()));
        m_shownRevision = m_core->revision();
    }
    return m_shownText;
}

QString QtTextArea::shownRange(int start, int end) const {
    const int size = shownLength();
    start = std::clamp(start, 0, size);
    // End is clamped to at least start, so a reversed range comes back empty.
    end = std::clamp(end, start, size);
    if (start == end) {
        return {};
    }
    // From the characters that hold the first and the last unit, cut to the units asked for (a range may
    // begin or end inside a surrogate pair).
    const std::size_t from = byteOffset(start);
    // byteOffset gives the start of the character holding a unit. If end falls inside a surrogate
    // pair, the units before `to` are fewer than end, so `to` moves to the next character to fetch
    // both halves, and mid cuts back. In "a😀b" (units a=0, 😀=1–2, b=3), the range 0..2 gives
    // to=byte 1 with 1 unit before. It then moves to after the emoji, and mid(0, 2) yields "a"
    // plus the high surrogate.
    std::size_t to = byteOffset(end);
    if (m_core->unitsBefore(to) < static_cast<std::size_t>(end)) {
        to = m_core->editor().nextCharacter(to);
    }
    const QString units = textarea::fromUtf16(m_core->utf16(from, to));
    return units.mid(start - shownOffset(from), end - start);
}

int QtTextArea::shownLength() const {
    // The core's unit count is a size_t; clampedInt caps it to the int range Qt's interface uses.
    return clampedInt(static_cast<double>(m_core->unitCount()));
}

int QtTextArea::shownOffset(std::size_t offset) const {
    return clampedInt(static_cast<double>(m_core->unitsBefore(offset)));
}

std::size_t QtTextArea::byteOffset(int shown) const {
    // A negative unit offset reads as 0.
    return m_core->offsetOfUnit(static_cast<std::size_t>(std::max(0, shown)));
}
