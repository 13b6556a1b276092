/*
 * Drives a self-drawn multi-line edit from Qt events. Each handler turns its event into a call on
 * the TextController core and hands the returned TextChange to showChange. showChange syncs the
 * scroll bars, schedules repainting, restarts the caret blink, notifies assistive tools and then
 * carries out any clipboard or focus request. Edits go through input(), which first keeps the
 * primary selection's text and tells the core whether to record removed text. Painting reports the
 * widest measured line back after a queued delay, and drops it if the text's revision has moved
 * on; m_syncing keeps the scroll bars' echo from reaching the core.
 */
#include "ui/qt/QtTextArea.h"

#include "text/Utf8.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/QtTextAreaAccessible.h"
#include "ui/qt/QtTextAreaClipboard.h"
#include "ui/qt/QtTextAreaInputMethod.h"
#include "ui/qt/QtTextAreaKeys.h"
#include "ui/qt/QtTextAreaPaint.h"
#include "ui/qt/QtTextMetrics.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace textarea {

// Each char16_t unit becomes one QChar. The length comes from size(), so zero units inside the
// text are kept.
QString fromUtf16(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

QString decode(std::string_view bytes) {
    return fromUtf16(utf8::toUtf16(bytes));
}

// Copies exactly size() bytes, so a zero byte inside the text survives.
std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Negative values become 0 and values past INT_MAX are held there; the fraction is truncated. For
// example, 3e9 gives 2147483647 and 2.7 gives 2.
int clampedInt(double value) {
    return static_cast<int>(std::clamp(value, 0.0, double(INT_MAX)));
}

} // namespace textarea

using textarea::clampedInt;
using textarea::toUtf8;

namespace {

// toAlignedRect takes the smallest integer rectangle that covers the fractional one, so a repaint
// leaves no partial pixel. For example, x 1.5 with width 2 gives x 1 with width 3.
QRect aligned(const ViewRect& rect) {
    return QRectF(rect.x, rect.y, rect.width, rect.height).toAlignedRect();
}

// The caret's rectangle where it stands at caret: as wide as the caret, as tall as its line.
QRect caretBox(const ViewRect& caret) {
    // The top-left corner is floored and the height rounded up, so the box covers every pixel of
    // the line. The width is the core's caret width, truncated.
    return QRect(static_cast<int>(std::floor(caret.x)), static_cast<int>(std::floor(caret.y)),
                 static_cast<int>(TextController::caretWidth), static_cast<int>(std::ceil(caret.height)));
}

} // namespace

// The context menu ---------------------------------------------------------------------------------------

namespace {

// The context menu's labels, as a plain-text editor of this system words them.
struct MenuLabel {
    TextCommand command;
    const char* text;
    QKeySequence::StandardKey key;
};
// QT_TRANSLATE_NOOP only marks the text; tr translates it when the menu is built. UnknownKey gives
// an empty sequence, so Delete shows no shortcut.
constexpr MenuLabel menuLabels[] = {
    {TextCommand::Undo, QT_TRANSLATE_NOOP("QtTextArea", "&Undo"), QKeySequence::Undo},
    {TextCommand::Redo, QT_TRANSLATE_NOOP("QtTextArea", "&Redo"), QKeySequence::Redo},
    {TextCommand::Cut, QT_TRANSLATE_NOOP("QtTextArea", "Cu&t"), QKeySequence::Cut},
    {TextCommand::Copy, QT_TRANSLATE_NOOP("QtTextArea", "&Copy"), QKeySequence::Copy},
    {TextCommand::Paste, QT_TRANSLATE_NOOP("QtTextArea", "&Paste"), QKeySequence::Paste},
    {TextCommand::DeleteSelection, QT_TRANSLATE_NOOP("QtTextArea", "Delete"), QKeySequence::UnknownKey},
    {TextCommand::SelectAll, QT_TRANSLATE_NOOP("QtTextArea", "Select All"), QKeySequence::SelectAll},
};

} // namespace

// The core is made last, once the palette, scroll policies and frame are set. Until then m_core is
// null, which changeEvent checks.
QtTextArea::QtTextArea(QMainWindow& window, const TMemoLayout& layout) : QAbstractScrollArea(&window) {
    installTextAreaAccessibility();
    if (layout.Align == TAlign::alClient) {
        if (window.centralWidget() != nullptr) {
            // The window would delete the control it lets go of; that one belongs to its own component.
            window.takeCentralWidget()->setParent(&window);
        }
        window.setCentralWidget(this);
    }
    // ssBoth turns on both bars; any other style leaves the bar it does not name off.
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
    // Key compression is off, so each key press arrives as its own event and runs its own command.
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, toQColor(layout.Color));
    setPalette(colours);
    // The arrows of the horizontal bar step by the core's own horizontal step.
    horizontalScrollBar()->setSingleStep(static_cast<int>(TextController::horizontalStep));
    TextControllerRules rules = RulesFor(layout, TextControllerRules::forLinux());
    // A negative interval from Qt is held at 0 before it becomes the unsigned millisecond rule.
    rules.doubleClickTime = static_cast<std::uint64_t>(std::max(0, QApplication::doubleClickInterval()));
    // The drag distance doubles as how far a second click may land and still count as a double
    // click.
    rules.doubleClickDistance = QApplication::startDragDistance();
    // These metrics measure the widget font as it is. fontChanged later swaps in metrics with
    // kerning off.
    m_core = std::make_unique<TextController>(rules, std::make_unique<QtTextMetrics>(font()));
    setFocusPolicy(Qt::StrongFocus);
}

QtTextArea::~QtTextArea() {
    // The primary selection's text is kept before the area goes, so what it offered outlives it.
    m_primary.keepText();
}

TextController& QtTextArea::input() {
    m_primary.keepText();
    // Assistive tools are told what an edit removed, so the core keeps it while one listens.
    m_core->recordRemovedText(QAccessible::isActive());
    return *m_core;
}

TextController& QtTextArea::input(TextCommand command) {
    // A command for which mayChangeText is false goes straight to the core, skipping input()'s
    // preparation.
    if (mayChangeText(command)) {
        return input();
    }
    return *m_core;
}

void QtTextArea::setTextFont(const QFont& font, const QColor& colour) {
    setFont(font);
    // The colour goes into the palette's Text role, the palette that paintEvent hands to the
    // drawing.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    setPalette(colours);
    fontChanged();
}

void QtTextArea::fontChanged() {
    QFont drawn = font();
    // Qt draws a run whole, while the core measures a plain run character by character (each its own
    // advance): without kerning, the glyphs stand where the core put them, the caret between them.
    drawn.setKerning(false);
    // The viewport is what gets painted, so it carries the kerning-free font.
    viewport()->setFont(drawn);
    auto metrics = std::make_unique<QtTextMetrics>(drawn);
    // This non-owning pointer is taken before ownership moves into the core; paintEvent draws with
    // it.
    m_metrics = metrics.get();
    // The core re-measures with the new metrics, and the resulting change is shown like any other.
    showChange(m_core->setMetrics(std::move(metrics)));
}

void QtTextArea::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A font change that arrives before the constructor has made the core is ignored.
    if (event->type() == QEvent::FontChange && m_core) {
        fontChanged();
    }
}

// What changed, shown ------------------------------------------------------------------------------------

void QtTextArea::showChange(const TextChange& change) {
    // New ranges or a moved view both mean the bars' range and value must be set again.
    if (change.scrollRanges || change.view) {
        syncScrollBars();
    }
    // The caret's place comes with the change (or as the core keeps it): it is found once an input.
    const QRect caretWas = m_caretShownAt;
    m_caretShownAt = change.caret ? caretBox(*change.caret) : caretRectangle();
    // A full repaint counts as selection-only when it carries a band of lines but neither the view
    // nor the text changed.
    if (change.repaint == TextChange::Repaint::All && change.bandLines && !change.view && !change.text) {
        // The selection alone changed: its lines, and the caret where it was and where it is.
        const double top = std::max(0.0, m_core->lineTop(change.bandLines->first));
        const double bottom =
            std::min(double(viewport()->height()), m_core->lineTop(change.bandLines->last + 1));
        // The old caret box is widened by one pixel on each side before it is redrawn.
        QRegion region = caretWas.adjusted(-1, 0, 1, 0);
        // A band lying wholly outside the viewport gives bottom at or above top and adds nothing.
        if (bottom > top) {
            region += QRectF(0, top, viewport()->width(), bottom - top).toAlignedRect();
        }
        viewport()->update(region);
    } else if (change.repaint == TextChange::Repaint::All) {
        viewport()->update();
    } else if (change.repaint == TextChange::Repaint::Caret && change.caretBefore) {
        // Only where the caret was is redrawn here; restartBlink below draws its new place.
        viewport()->update(aligned(*change.caretBefore).adjusted(-1, 0, 1, 0));
    }
    // Any visible change restarts the blink, so the caret shows solid while the user acts.
    if (change.selection || change.repaint != TextChange::Repaint::None) {
        restartBlink();
    }
    if (change.selectionMade) {
        // A newly made selection becomes the offered primary selection.
        m_primary.offer();
    }
    // Assistive tools are told only while one is active.
    if (QAccessible::isActive()) {
        tellAssistiveTools(*this, change);
    }
    // textChanged is emitted only once the change has been shown.
    if (change.text) {
        emit textChanged();
    }
    switch (change.request) {
    case TextChange::Request::None:
        break;
    case TextChange::Request::Copy:
        copyToClipboard(change.copied);
        break;
    case TextChange::Request::Paste:
    // Paste reads the clipboard and PastePrimary the primary selection. Empty text does nothing;
    // otherwise the paste's own change is shown by a nested call.
    case TextChange::Request::PastePrimary: {
        const QString text = clipboardText(
            change.request == TextChange::Request::Paste ? QClipboard::Clipboard : QClipboard::Selection);
        if (!text.isEmpty()) {
            showChange(input().paste(toUtf8(text)));
        }
        break;
    }
    case TextChange::Request::FocusNext:
    case TextChange::Request::FocusPrevious:
        // true moves the focus forward and false moves it back.
        focusNextPrevChild(change.request == TextChange::Request::FocusNext);
        break;
    }
}

void QtTextArea::syncScrollBars() {
    const ScrollRanges ranges = m_core->scrollRanges();
    // The bars follow the core; what they report meanwhile is their own echo.
    m_syncing = true;
    QScrollBar* vertical = verticalScrollBar();
    // The vertical bar counts lines: its range ends at the last line that can stand first, a page
    // is pageLines and a step is one line.
    vertical->setRange(0, clampedInt(static_cast<double>(ranges.lastFirstLine)));
    vertical->setPageStep(clampedInt(static_cast<double>(ranges.pageLines)));
    vertical->setSingleStep(1);
    vertical->setValue(clampedInt(static_cast<double>(ranges.firstLine)));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, clampedInt(ranges.lastScrollX));
    // The page step is at least 1 even when the view has no width.
    horizontal->setPageStep(std::max(1, clampedInt(ranges.viewWidth)));
    // Setting a value makes Qt call scrollContentsBy, which m_syncing keeps from feeding back into
    // the core.
    horizontal->setValue(clampedInt(ranges.scrollX));
    m_syncing = false;
}

// Qt calls this when a bar moves. Unless the move is the core's own echo, the bars' values become
// the core's scroll position: the first line, with a negative value held at 0, and the horizontal
// pixel offset.
void QtTextArea::scrollContentsBy(int, int) {
    if (!m_syncing) {
        showChange(m_core->scrollTo(static_cast<std::size_t>(std::max(0, verticalScrollBar()->value())),
                                    horizontalScrollBar()->value()));
    }
    viewport()->update();
}

void QtTextArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The core gets the viewport's size, so the frame and scroll bars are left out.
    showChange(m_core->resize(viewport()->width(), viewport()->height()));
}

// Queries and edits for assistive tools and input methods ------------------------------------------------

std::size_t QtTextArea::lineCount() const {
    return m_core->store().lineCount();
}

std::size_t QtTextArea::caretPosition() const {
    return m_core->editor().position();
}

std::size_t QtTextArea::anchorPosition() const {
    return m_core->editor().anchor();
}

bool QtTextArea::isReadOnly() const {
    return m_core->rules().readOnly;
}

void QtTextArea::select(std::size_t anchor, std::size_t position) {
    showChange(m_core->select(anchor, position));
}

// Goes through input(), so a tool's replacement keeps the primary selection and records removed
// text as typing does.
void QtTextArea::replaceRange(std::size_t from, std::size_t to, std::string_view text) {
    showChange(input().replace(from, to, text));
}

QRect QtTextArea::characterRectangle(std::size_t offset) const {
    return aligned(m_core->characterRect(offset));
}

QRect QtTextArea::caretRectangle() const {
    // The core keeps the caret's place until the caret, the text, the view or the font changes.
    return caretBox(m_core->caretRect());
}

// point is in viewport coordinates, the same ones the core draws in.
std::size_t QtTextArea::offsetAtPoint(QPoint point) const {
    return m_core->offsetAt(point.x(), point.y());
}

// Painting -------------------------------------------------------------------------------------------------

void QtTextArea::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    // The core gets only the dirty rectangle, so its list covers just that area.
    const PaintList list =
        m_core->paint({double(area.x()), double(area.y()), double(area.width()), double(area.height())});
    // The focus and the blink phase are handed to the drawing for the caret.
    drawPaintList(painter, list, *m_metrics, palette(), {hasFocus(), m_caretShown});
    // Scroll bar changes wait until the painting is over. A width measured of a text that has changed since
    // (another page, an edit) would stretch the range of the text now shown; the next paint measures that
    // one.
    QMetaObject::invokeMethod(
        this,
        [this, widest = list.widest, revision = m_core->revision()] {
            if (m_core->revision() != revision) {
                return;
            }
            // Only widest is filled in, and only the measurement is passed back to the core.
            PaintList done;
            done.widest = widest;
            showChange(m_core->painted(done));
        },
        Qt::QueuedConnection);
}

// The caret's blink ------------------------------------------------------------

void QtTextArea::restartBlink() {
    // The caret shows at once and blinks only while the area has focus. A flash time of 0 or less
    // means no blink.
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0) {
        // Each phase lasts half the flash time: a 1000 ms flash gives 500 ms on and 500 ms off.
        m_blink.start(flash / 2, this);
    } else {
        m_blink.stop();
    }
    if (hasFocus()) {
        // Only the caret's box, one pixel wider on each side, is redrawn.
        viewport()->update(m_caretShownAt.adjusted(-1, 0, 1, 0));
    }
}

void QtTextArea::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        // Only the caret's own few pixels are drawn again.
        viewport()->update(caretRectangle().adjusted(-1, 0, 1, 0));
        return;
    }
    // Timers other than the blink go to the base class.
    QAbstractScrollArea::timerEvent(event);
}

// Keys -----------------------------------------------------------------------------------------------------

bool QtTextArea::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab would move the focus before the key reached the text area: the core decides.
        auto* key = static_cast<QKeyEvent*>(event);
        const std::optional<TextCommand> command = commandOf(key);
        // Only InsertTab and FocusPrevious are taken early. Their key goes straight to
        // keyPressEvent, and the event is consumed.
        if (command == TextCommand::InsertTab || command == TextCommand::FocusPrevious) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the text area handles itself are not taken by shortcuts elsewhere in the window.
        auto* key = static_cast<QKeyEvent*>(event);
        if (commandOf(key) || typesText(key)) {
            // Accepting the override makes Qt deliver the key as a KeyPress instead of firing a
            // shortcut.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void QtTextArea::keyPressEvent(QKeyEvent* event) {
    // Commands are checked before typing, so a key mapped to a command never types text.
    if (const std::optional<TextCommand> command = commandOf(event)) {
        showChange(input(*command).run(*command));
        event->accept();
        return;
    }
    if (typesText(event)) {
        showChange(input().type(toUtf8(event->text())));
        event->accept();
        return;
    }
    // Keys that neither run a command nor type text fall to the base class.
    QAbstractScrollArea::keyPressEvent(event);
}

// Focus and mouse ------------------------------------------------------------------------------------------

void QtTextArea::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The core is told first; the blink then restarts even if the core reported no change.
    showChange(m_core->setFocus(TextController::Focus::In));
    restartBlink();
}

void QtTextArea::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // A popup (the context menu) leaves the selection in view.
    showChange(m_core->setFocus(event->reason() == Qt::PopupFocusReason ? TextController::Focus::Popup
                                                                        : TextController::Focus::Out));
    // Stopping the timer leaves m_caretShown as it was.
    m_blink.stop();
}

void QtTextArea::press(QMouseEvent* event, int clicks) {
    const QPointF point = event->position();
    // Only Shift is passed on; every other modifier is ignored here.
    const auto modifier = event->modifiers() & Qt::ShiftModifier ? TextController::Modifier::Shift
                                                                 : TextController::Modifier::None;
    // The event's timestamp goes with the press, for the double-click time set in the constructor.
    showChange(m_core->press(point.x(), point.y(), event->timestamp(), modifier, clicks));
}

void QtTextArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        press(event, 1);
        return;
    }
    // A middle click goes to the core only where the system has a primary selection; elsewhere the
    // base class handles it. It passes through input() because it may insert text.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        showChange(input().pressMiddle(event->position().x(), event->position().y()));
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void QtTextArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Qt's double click arrives as its own event, so it is passed on as two clicks.
        press(event, 2);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void QtTextArea::mouseMoveEvent(QMouseEvent* event) {
    // A move counts only while the core has a drag under way and the left button is still down.
    if (m_core->dragging() && (event->buttons() & Qt::LeftButton)) {
        showChange(m_core->drag(event->position().x(), event->position().y()));
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void QtTextArea::mouseReleaseEvent(QMouseEvent* event) {
    // A release ends a drag only for the left button.
    if (event->button() == Qt::LeftButton && m_core->dragging()) {
        showChange(m_core->release());
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

QMenu* QtTextArea::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    // The core builds its items knowing whether the clipboard offers text. A null mime data counts
    // as none.
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    for (const TextController::MenuItem& item : m_core->contextMenu(offered && offered->hasText())) {
        // An item without a command is a separator.
        if (!item.command) {
            menu->addSeparator();
            continue;
        }
        // Each command in the core's menu needs a row in menuLabels, because the found row is
        // dereferenced.
        const auto label = std::find_if(std::begin(menuLabels), std::end(menuLabels),
                                        [&](const MenuLabel& l) { return l.command == *item.command; });
        QString text = tr(label->text);
        const QKeySequence shortcut(label->key);
        if (!shortcut.isEmpty()) {
            // A tab in a QMenu text sets the shortcut apart from the label, in the platform's
            // wording.
            text += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
        }
        const TextCommand command = *item.command;
        QAction* action =
            menu->addAction(text, this, [this, command] { showChange(input(command).run(command)); });
        action->setEnabled(item.enabled);
    }
    return menu;
}

void QtTextArea::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup returns at once, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Input methods --------------------------------------------------------------------------------------------

void QtTextArea::inputMethodEvent(QInputMethodEvent* event) {
    // The input-method helper applies the event through this area's public edit and query methods.
    applyInputMethodEvent(*this, event);
}

QVariant QtTextArea::inputMethodQuery(Qt::InputMethodQuery query) const {
    std::optional<QVariant> answer = answerInputMethodQuery(*this, query);
    // Queries the helper does not answer fall to the base class.
    return answer ? *answer : QAbstractScrollArea::inputMethodQuery(query);
}
