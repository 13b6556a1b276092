#pragma once
// The Linux text area: a multi-line control of its own drawing over the shared text core. It translates Qt's
// events into the core's inputs and shows what the core says changed: the scroll bars, the painting, the
// caret's blink, the mouse, the focus and the context menu; the keys, the drawing, the clipboard, input
// methods and the accessibility interface have files of their own. Its text is 8-bit text taken as UTF-8
// (the system's code page here).

#include "text/TextController.h"
#include "ui/TMemo.h"
#include "ui/qt/QtTextAreaClipboard.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QMainWindow;
class QMenu;
class QtTextMetrics;

class QtTextArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A text area that is a child of window, with layout's scroll bars, border, colour and rules; alClient
    // makes it fill the window's client area. Lines are never wrapped.
    QtTextArea(QMainWindow& window, const TMemoLayout& layout);
    ~QtTextArea() override;

    TextController& core() { return *m_core; }
    const TextController& core() const { return *m_core; }
    // The core, for an input from the user or a tool that may change the text.
    TextController& input();
    // The core, for command: as input() for a command that may change the text.
    TextController& input(TextCommand command);
    // Keeps the text of the primary selection offered last, which a change of the text would lose.
    void keepPrimarySelection() { m_primary.keepText(); }
    // Shows a change of the core (scroll bars, repainting, notifications), then does what it requests.
    void showChange(const TextChange& change);
    // Draws the text in font and colour from now on.
    void setTextFont(const QFont& font, const QColor& colour);

    std::size_t lineCount() const;
    // The caret and the other end of the selection, as byte offsets into the text.
    std::size_t caretPosition() const;
    std::size_t anchorPosition() const;
    void select(std::size_t anchor, std::size_t position);
    bool isReadOnly() const;
    // The standard context menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All. The caller owns it.
    QMenu* createStandardContextMenu();

    // For the accessibility interface (beside it, in QtTextAreaAccessible.cpp): the text as it shows, and the
    // offsets in it of byte offsets.
    const QString& shownText() const;
    // The shown text's units from start to end, and their count, without the whole text.
    QString shownRange(int start, int end) const;
    int shownLength() const;
    int shownOffset(std::size_t offset) const;
    std::size_t byteOffset(int shownOffset) const;
    // Editing as the user does it, for assistive tools and input methods.
    void replaceRange(std::size_t from, std::size_t to, std::string_view text);
    QRect caretRectangle() const;
    QRect characterRectangle(std::size_t offset) const;
    std::size_t offsetAtPoint(QPoint viewportPoint) const;

signals:
    void textChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void press(QMouseEvent* event, int clicks);
    void fontChanged();
    void syncScrollBars();
    void restartBlink();

    std::unique_ptr<TextController> m_core;
    PrimarySelection m_primary{*this};
    const QtTextMetrics* m_metrics = nullptr; // the core's
    QBasicTimer m_blink;
    bool m_caretShown = true;
    QRect m_caretShownAt;        // where the caret stood after the last change, in the viewport
    bool m_syncing = false;      // the scroll bars are being set from the core
    mutable QString m_shownText; // built when the accessibility interface asks for it
    mutable std::uint64_t m_shownRevision = ~std::uint64_t(0);
};

// Text between the text area's bytes and Qt's strings.
namespace textarea {
QString fromUtf16(const std::u16string& text);
// Bytes as the text area shows them (each byte that starts no character is one U+FFFD), so that what is
// drawn, measured and read out agree.
QString decode(std::string_view bytes);
std::string toUtf8(const QString& text);
// A count or an offset as Qt's int, held at INT_MAX.
int clampedInt(double value);
} // namespace textarea
