#pragma once
// The Qt control behind a TMemo: a multi-line text area of its own drawing over the shared text core. It
// translates Qt's events into the core's inputs and shows what the core says changed: the scroll bars, the
// painting of the paint list, the caret's blink, the clipboard and the primary selection, input methods and
// the accessibility interface. Its text is 8-bit text taken as UTF-8 (the system's code page here).

#include "base/PageBuffer.h"
#include "text/TextView.h"
#include "ui/TFont.h"
#include "ui/TForm.h"
#include "ui/TMemo.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class QMenu;

class TMemoView : public QAbstractScrollArea, public TMemoControl {
    Q_OBJECT
public:
    // A text area that is a child of the form's window; alClient makes it fill the window's client area.
    // Lines are never wrapped: a long line runs on to the right (WordWrap without a horizontal scroll bar is
    // not offered).
    TMemoView(const TForm& owner, const TMemoLayout& layout);
    ~TMemoView() override;

    // The whole text: exactly what was last set, with the user's edits since (line ends as they are).
    std::string GetText() const;
    // As TMemo::SetText.
    void SetText(PageBuffer text);
    void SetText(std::string_view text);
    const TFont& Font() const { return m_font; }
    void SetFont(const TFont& font) { ApplyFont(font); }

    // TMemoControl
    TextView& Core() override;
    const TextView& Core() const override;
    void Show(const TextChange& change) override;
    const TFont& ControlFont() const override { return m_font; }
    void ApplyFont(const TFont& font) override;

    // The text as it shows, each line break as "\n".
    QString toPlainText() const;
    std::size_t lineCount() const;
    // The caret and the other end of the selection, as byte offsets into GetText().
    std::size_t caretPosition() const;
    std::size_t anchorPosition() const;
    void select(std::size_t anchor, std::size_t position);
    bool isReadOnly() const;
    bool isUndoAvailable() const;
    bool isRedoAvailable() const;
    // The standard context menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All. The caller owns it.
    QMenu* createStandardContextMenu();

    // For the accessibility interface: the text as it shows, and the offsets in it of byte offsets.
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
    class Metrics;
    // The core, for an input from the user or a tool.
    TextView& input();
    void tellAssistiveTools(const TextChange& change);
    void press(QMouseEvent* event, int clicks);
    void fontChanged();
    void syncScrollBars();
    void restartBlink();
    void offerPrimarySelection();

    TFont m_font;
    std::unique_ptr<TextView> m_core;
    const Metrics* m_metrics = nullptr; // the core's
    QString m_preedit;                  // what an input method is composing, shown at the caret
    QBasicTimer m_blink;
    bool m_caretShown = true;
    bool m_syncing = false;      // the scroll bars are being set from the core
    mutable QString m_shownText; // built when the accessibility interface asks for it
    mutable std::uint64_t m_shownRevision = ~std::uint64_t(0);
};
