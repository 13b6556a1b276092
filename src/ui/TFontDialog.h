#pragma once
// The font dialog component: a font of its own, and a modal dialog in which the user changes it.

#include "ui/TFont.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class TFontDialog : public QObject {
    Q_OBJECT
public:
    // A dialog with the stored font; an owner, when given, deletes it with itself.
    explicit TFontDialog(QObject* owner = nullptr);

    // The dialog's own font: the one it opens on and the one OK writes back. Not shared with any control.
    TFont Font;

    // Shows the dialog modally for the whole program, opening on Font, on the monitor of the active window.
    // Answers true after OK, with Font holding the choice; false after Cancel, Esc or the close box, or when
    // no dialog can open (no application object), with Font unchanged. The dialog is gone when it returns.
    bool Execute();
};

// Object names of the dialog's window and controls, for whoever needs to find them.
namespace FontDialogNames {
constexpr const char* window = "fontDialog";
constexpr const char* faceEdit = "faceEdit";
constexpr const char* faceList = "faceList";
constexpr const char* styleEdit = "styleEdit";
constexpr const char* styleList = "styleList";
constexpr const char* sizeEdit = "sizeEdit";
constexpr const char* sizeList = "sizeList";
constexpr const char* strikeOutCheck = "strikeOutCheck";
constexpr const char* underlineCheck = "underlineCheck";
constexpr const char* colorList = "colorList";
constexpr const char* scriptList = "scriptList";
constexpr const char* sample = "sample";
constexpr const char* okButton = "okButton";
constexpr const char* cancelButton = "cancelButton";
} // namespace FontDialogNames

// Where a dialog of the given outer size goes on a monitor (its full area): half the free width in from the
// left edge, a third of the free height down from the top edge, both divisions truncated toward zero.
QPoint dialogPosition(const QRect& monitor, const QSize& dialog);
