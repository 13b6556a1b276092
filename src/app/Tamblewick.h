#pragma once
// The main window: the text area, the menu bar with its three commands, the status bar and the HTTP client,
// all built from the window's stored layout.

#include "net/IdHTTP.h"
#include "ui/TFontDialog.h"
#include "ui/TForm.h"
#include "ui/TMainMenu.h"
#include "ui/TMemo.h"
#include "ui/TObject.h"
#include "ui/TStatusBar.h"

#include <memory>
#include <string_view>

// The address the Open URL dialog starts from on every run.
inline constexpr std::string_view DefaultURL = "http://example.com/";

class TForm1 : public TForm {
public:
    TMemo* Memo1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* OpenURL1 = nullptr;
    TMenuItem* About1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TMenuItem* ChangeFont1 = nullptr;
    TFontDialog* FontDialog1 = nullptr;
    std::unique_ptr<TIdHTTP> IdHTTP1;

    // Shows the About box.
    void About1Click(TObject* Sender);
    // Lets the user choose the text area's font.
    void ChangeFont1Click(TObject* Sender);
    // Asks for an address, fetches it and shows the page text; a failure goes to the default error box.
    void OpenURL1Click(TObject* Sender);

    // Builds the window and its components from the stored layout; creating IdHTTP1 starts the socket layer
    // and lets its failure through.
    TForm1();
    ~TForm1() override;
};

// The program's main window, set when it is created.
extern TForm1* Form1;
