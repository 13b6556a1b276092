#include "app/Tamblewick.h"

#include "ui/InputQuery.h"
#include "ui/TApplication.h"

#include <array>
#include <string>

TForm1* Form1 = nullptr;

namespace {

// The stored layout of the main window: every setting that differs from its component's default, and the
// defaults that the window's look depends on.
const TFormLayout form1Layout{
    .Caption = "Tamblewick",
    .Left = 192,
    .Top = 107,
    .Width = 504,
    .Height = 301,
    .Position = TPosition::poScreenCenter,
    .BorderStyle = TFormBorderStyle::bsSizeable,
    .Color = clBtnFace,
    .Font = {.Name = "MS Sans Serif",
             .Height = -11,
             .Pitch = TFontPitch::fpDefault,
             .Style = {},
             .Charset = DEFAULT_CHARSET,
             .Color = clWindowText},
    .PixelsPerInch = 96,
    .TextHeight = 13,
};

const TMemoLayout memo1Layout{
    .Align = TAlign::alClient,
    .Font = {.Name = "Courier New",
             .Height = -13,
             .Pitch = TFontPitch::fpDefault,
             .Style = {},
             .Charset = ANSI_CHARSET,
             .Color = clWindowText},
    .ParentFont = false,
    .ScrollBars = TScrollStyle::ssBoth,
    .WordWrap = true,
    .ReadOnly = false,
    .WantTabs = false,
    .HideSelection = true,
    .Color = clWindow,
    .BorderStyle = TBorderStyle::bsSingle,
};

const TStatusBarLayout statusBar1Layout{
    .Align = TAlign::alBottom,
    .Height = 19,
    .SimpleText = "Ready.",
    .SizeGrip = true,
};

const TFont fontDialog1Font{.Name = "MS Sans Serif",
                            .Height = -11,
                            .Pitch = TFontPitch::fpDefault,
                            .Style = {},
                            .Charset = DEFAULT_CHARSET,
                            .Color = clWindowText};

// The About box: five lines, a line feed between each two and none after the last.
constexpr const char* aboutText = "Tamblewick, version 1.0\n"
                                  "Written by the Tamblewick project\n"
                                  "\n"
                                  "http://tamblewick.example.org\n"
                                  "tamblewick@example.org";
constexpr const char* aboutTitle = "About";

struct MenuItemLayout {
    TMenuItem* TForm1::*item;
    const char* caption;
    void (TForm1::*onClick)(TObject*);
};
// Left to right.
constexpr std::array<MenuItemLayout, 3> mainMenu1Layout{{
    {&TForm1::OpenURL1, "Open URL...", &TForm1::OpenURL1Click},
    {&TForm1::ChangeFont1, "Change Font...", &TForm1::ChangeFont1Click},
    {&TForm1::About1, "About...", &TForm1::About1Click},
}};

// The HTTP client's stored settings; the rest keep the component's defaults.
void applyStoredSettings(TIdHTTP& http) {
    http.HTTPOptions = {.hoInProcessAuth = false, .hoKeepOrigProtocol = false, .hoForceEncodeParams = true};
    http.AllowCookies = true;
    http.ReadTimeout = 0;
    http.MaxLineAction = TIdMaxLineAction::maException;
    http.ProxyParams.ProxyPort = 0;
    http.ProxyParams.BasicAuthentication = false;
    http.Request.Accept = "text/html, */*";
    http.Request.UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    http.Request.ContentType = "text/html";
    http.Request.ContentLength = -1;
    http.Request.ContentRangeStart = 0;
    http.Request.ContentRangeEnd = 0;
    http.Request.BasicAuthentication = false;
}

} // namespace

TForm1::TForm1() : TForm(form1Layout) {
    Memo1 = new TMemo(this, memo1Layout);
    MainMenu1 = new TMainMenu(this);
    for (const MenuItemLayout& entry : mainMenu1Layout) {
        auto* item =
            new TMenuItem(MainMenu1, entry.caption,
                          [this, handler = entry.onClick](TObject* sender) { (this->*handler)(sender); });
        this->*entry.item = item;
        MainMenu1->Add(item);
    }
    SetMenu(MainMenu1);
    StatusBar1 = new TStatusBar(this, statusBar1Layout);
    FontDialog1 = new TFontDialog(this);
    FontDialog1->Font.Assign(fontDialog1Font);
    IdHTTP1 = std::make_unique<TIdHTTP>();
    applyStoredSettings(*IdHTTP1);
    // The text area's line index is built while the page arrives, each stretch while it is in the cache.
    IdHTTP1->MakePageObserver = &TMemo::PageIndexer;
}

TForm1::~TForm1() {
    // The global names the window only while it lives.
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::OpenURL1Click(TObject* /*Sender*/) {
    std::string url(DefaultURL);
    if (!InputQuery("Open URL", "Please enter an URL", url)) {
        return;
    }
    PageBuffer page = IdHTTP1->Get(url);
    Memo1->SetText(std::move(page));
}

void TForm1::ChangeFont1Click(TObject* /*Sender*/) {
    if (FontDialog1->Execute()) {
        Memo1->SetFont(FontDialog1->Font);
    }
}

void TForm1::About1Click(TObject* /*Sender*/) {
    Application->MessageBox(aboutText, aboutTitle, MB_OK | MB_ICONINFORMATION);
}
