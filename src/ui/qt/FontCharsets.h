#pragma once
// The character sets that a font description names, against the writing systems that Qt reports for a face.

#include "ui/TFont.h"

#include <QFontDatabase>
#include <QString>

#include <vector>

// The writing system a character set is written in; Any for one that names none (DEFAULT_CHARSET,
// OEM_CHARSET).
QFontDatabase::WritingSystem writingSystemOf(TFontCharset charset);

// The character set that stands for a writing system; DEFAULT_CHARSET when none does.
TFontCharset charsetOf(QFontDatabase::WritingSystem system);

// The script name under which the font dialog lists a character set ("Western", "Cyrillic"); empty for one it
// never lists.
QString scriptName(TFontCharset charset);

// The character sets of the scripts that a face supports, in the order the font dialog lists them; empty for
// a face the system does not have.
std::vector<TFontCharset> charsetsOfFace(const QString& family);
