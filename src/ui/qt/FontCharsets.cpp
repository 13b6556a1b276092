/*
 * Maps the dialog's character sets to Qt writing systems and back through one ordered table. Every
 * lookup scans it front to back, so the first matching row wins.
 */
#include "ui/qt/FontCharsets.h"

#include <QList>

#include <algorithm>
#include <array>

namespace {

// One table row: a character set, the writing system Qt reports for it, and the name the dialog
// lists it under.
struct Script {
    TFontCharset charset;
    QFontDatabase::WritingSystem system;
    const char* name;
};

// In the order the dialog lists them. Qt knows one Latin writing system where the character sets know four
// code pages; a Latin face offers all four, and Latin itself stands for the first.
constexpr std::array scripts{
    Script{ANSI_CHARSET, QFontDatabase::Latin, "Western"},
    Script{EASTEUROPE_CHARSET, QFontDatabase::Latin, "Central European"},
    Script{RUSSIAN_CHARSET, QFontDatabase::Cyrillic, "Cyrillic"},
    Script{GREEK_CHARSET, QFontDatabase::Greek, "Greek"},
    Script{TURKISH_CHARSET, QFontDatabase::Latin, "Turkish"},
    Script{BALTIC_CHARSET, QFontDatabase::Latin, "Baltic"},
    Script{VIETNAMESE_CHARSET, QFontDatabase::Vietnamese, "Vietnamese"},
    Script{HEBREW_CHARSET, QFontDatabase::Hebrew, "Hebrew"},
    Script{ARABIC_CHARSET, QFontDatabase::Arabic, "Arabic"},
    Script{THAI_CHARSET, QFontDatabase::Thai, "Thai"},
    Script{SHIFTJIS_CHARSET, QFontDatabase::Japanese, "Japanese"},
    Script{HANGEUL_CHARSET, QFontDatabase::Korean, "Hangul"},
    Script{GB2312_CHARSET, QFontDatabase::SimplifiedChinese, "Chinese Simplified"},
    Script{CHINESEBIG5_CHARSET, QFontDatabase::TraditionalChinese, "Chinese Traditional"},
    Script{SYMBOL_CHARSET, QFontDatabase::Symbol, "Symbol"},
};

const Script* findCharset(TFontCharset charset) {
    // Searches by character set; a set with no row, such as DEFAULT_CHARSET, gives null.
    const auto found = std::ranges::find(scripts, charset, &Script::charset);
    return found == scripts.end() ? nullptr : &*found;
}

} // namespace

QFontDatabase::WritingSystem writingSystemOf(TFontCharset charset) {
    const Script* script = findCharset(charset);
    return script ? script->system : QFontDatabase::Any;
}

TFontCharset charsetOf(QFontDatabase::WritingSystem system) {
    // The first row with that system wins, so Latin maps back to ANSI_CHARSET. Any has no row and
    // gives DEFAULT_CHARSET.
    const auto found = std::ranges::find(scripts, system, &Script::system);
    return found == scripts.end() ? DEFAULT_CHARSET : found->charset;
}

QString scriptName(TFontCharset charset) {
    const Script* script = findCharset(charset);
    // fromLatin1 is enough because the table's names are plain ASCII.
    return script ? QString::fromLatin1(script->name) : QString();
}

std::vector<TFontCharset> charsetsOfFace(const QString& family) {
    // A family the system lacks reports no systems, so nothing is pushed below.
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    std::vector<TFontCharset> charsets;
    // Walking the table rather than the face's list keeps the dialog's order. A Latin face yields
    // four entries: Western, Central European, Turkish and Baltic.
    for (const Script& script : scripts) {
        if (systems.contains(script.system)) {
            charsets.push_back(script.charset);
        }
    }
    return charsets;
}
