/*
 * Classifies characters for the word moves. A code point is looked up in two-level tables: a block
 * index, then the classes within that block. A grapheme cluster takes the class of its base, the
 * first code point after any prepended marks. A lone byte at or above 0x80, a pictograph or a
 * regional indicator counts as a word part.
 */
#include "text/WordClass.h"

#include "text/GraphemeBreak.h"
#include "text/Utf8.h"

#include "text/WordClassTables.h"

namespace words {

Class classOf(char32_t code) noexcept {
    if (code == '\t') {
        return Class::Blank;
    }
    // Code points at or past the tables' end skip the lookup and are Other.
    if (code >= tables::tableEnd) {
        return Class::Other;
    }
    constexpr char32_t blockMask = (char32_t(1) << tables::blockShift) - 1;
    // The high bits pick a block row through blockOf, and the low bits index within that row.
    return static_cast<Class>(tables::classes[tables::blockOf[code >> tables::blockShift]][code & blockMask]);
}

Class classOfCharacter(std::string_view character) noexcept {
    const char* p = character.data();
    const char* const end = p + character.size();
    char32_t code = 0;
    std::size_t length = utf8::decode(p, end, code);
    // A one-byte read of a byte at or above 0x80 is no UTF-8 character, so it is taken as a word
    // part.
    if (length == 1 && static_cast<unsigned char>(*p) >= 0x80) {
        return Class::Word;
    }
    grapheme::Property property = grapheme::propertyOf(code);
    // The base of a cluster that starts with prepended marks (an Arabic number sign) is what follows them.
    while (property == grapheme::Property::Prepend && p + length < end) {
        p += length;
        length = utf8::decode(p, end, code);
        if (length == 1 && static_cast<unsigned char>(*p) >= 0x80) {
            return Class::Word;
        }
        property = grapheme::propertyOf(code);
    }
    if (property == grapheme::Property::ExtendedPictographic ||
        property == grapheme::Property::RegionalIndicator) {
        return Class::Word;
    }
    return classOf(code);
}

} // namespace words
