#pragma once
// The Qt control behind a TMemo: a multi-line text area of its own drawing. Its text is 8-bit text taken as
// UTF-8 (the system's code page here). It lays out and draws only what shows: the lines in view, and of a
// long line the stretch in view, so that neither the page's size nor its longest line slows it.

#include "base/PageBuffer.h"
#include "text/LineLayout.h"
#include "text/TextEditor.h"
#include "ui/TFont.h"
#include "ui/TForm.h"
#include "ui/TMemo.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

class TMemoView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A text area that is a child of the form's window; alClient makes it fill the window's client area.
    // Lines are never wrapped: a long line runs on to the right (WordWrap without a horizontal scroll bar is
    // not offered).
    TMemoView(const TForm& owner, const TMemoLayout& layout);
    ~TMemoView() override;

    // The whole text: exactly what was last set, with the user's edits since (line ends as they are).
    std::string GetText() const;

    // Sets the whole text to the text up to its first zero byte, decoded from UTF-8 (invalid bytes show as
    // U+FFFD), line endings as they come. Equal to the current text: nothing happens. Otherwise all is
    // replaced, the caret stands at the start with nothing selected and the view shows the first line and
    // column. The text area keeps the page itself, uncopied. Throws std::bad_alloc with the old text kept.
    void SetText(PageBuffer text);
    // As SetText(PageBuffer), with a copy of text.
    void SetText(std::string_view text);

    // The text area's font; setting it copies all six attributes and redraws the text in it.
    const TFont& Font() const { return m_font; }
    void SetFont(const TFont& font);

    // The text as it shows, each line break as "\n".
    QString toPlainText() const;
    std::size_t lineCount() const { return m_editor.store().lineCount(); }
    // The caret and the other end of the selection, as byte offsets into GetText().
    std::size_t caretPosition() const { return m_editor.position(); }
    std::size_t anchorPosition() const { return m_editor.anchor(); }
    void select(std::size_t anchor, std::size_t position);
    bool isReadOnly() const { return m_readOnly; }
    bool isUndoAvailable() const { return m_editor.canUndo(); }
    bool isRedoAvailable() const { return m_editor.canRedo(); }
    // The standard context menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All. The caller owns it.
    QMenu* createStandardContextMenu();

    // For the accessibility interface: the text as it shows, and the offsets in it of byte offsets.
    const QString& shownText() const;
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
    class Metrics;
    bool handleKey(QKeyEvent* event);
    bool isEditingKey(QKeyEvent* event) const;
    void moveCaret(std::size_t position, CaretMove move, bool keepGoal = false);
    void moveByLines(std::ptrdiff_t lines, CaretMove move);
    void edit(std::string_view text, EditKind kind);
    void removeTo(std::size_t to);
    // After the text changed from editedFrom on.
    void afterEdit(std::size_t editedFrom);
    void copy();
    void cut();
    void paste(QClipboard::Mode mode);
    void undo();
    void redo();
    void selectAllText();
    void offerPrimarySelection();
    void fontChanged();
    void updateScrollBars();
    void widenTo(double width);
    void ensureCaretVisible();
    void restartBlink();
    int visibleLines() const;
    std::size_t firstLine() const;
    QPointF textOrigin() const; // where x 0 of the first line in view stands in the viewport
    bool selectionShown() const;

    TFont m_font;
    bool m_hideSelection;
    bool m_wantTabs;
    bool m_readOnly;
    TextEditor m_editor;
    std::unique_ptr<Metrics> m_metrics;
    std::unique_ptr<LineLayout> m_layout;
    double m_widest = 0; // the widest line known, for the horizontal scroll bar
    double m_goalX = -1; // where up and down aim, kept across lines shorter than it
    QString m_preedit;   // what an input method is composing, shown at the caret
    QBasicTimer m_blink;
    bool m_caretShown = true;
    bool m_selecting = false; // a drag with the left button is going on
    QBasicTimer m_tripleClick;
    QPoint m_doubleClickPoint;
    bool m_popupFocusOut = false;
    mutable QString m_shownText; // built when the accessibility interface asks for it
    mutable std::vector<std::pair<int, std::size_t>> m_shownMarks;
    mutable std::uint64_t m_shownRevision = ~std::uint64_t(0);
};
