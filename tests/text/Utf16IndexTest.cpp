/*
 * Checks Utf16Index, which maps byte offsets in a TextStore's UTF-8 text to counts of UTF-16 units
 * and back, under two Breaks settings: One, where a CR LF pair or a lone CR counts as one unit,
 * and AsStored, where each break byte is a unit. The reference charactersOf walks the text
 * character by character with utf8::decode. expectAgreesWithNaiveCount holds unitsBefore, offsetOf
 * and unitCount to it, using either a fresh index or one the caller keeps up to date. Table tests
 * fix single answers and text(), and long and edited texts exercise the index's marks, forget()
 * and edited() after a TextEditor change and its undo.
 */
#include "text/Utf16Index.h"

#include "text/TextEditor.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Breaks = Utf16Index::Breaks;

// One character of the reference: its byte offset, its byte length and the UTF-16 units it counts
// for.
struct Character {
    std::size_t offset;
    std::size_t length;
    std::size_t units;
};

// The characters one by one: a CR LF is one, each byte that starts no well-formed sequence is one.
std::vector<Character> charactersOf(std::string_view text, Breaks breaks) {
    std::vector<Character> characters;
    for (std::size_t i = 0; i < text.size();) {
        // CR LF is matched before decoding, so the pair is one character of 1 unit under One and 2
        // under AsStored; a lone CR or LF decodes as one unit either way.
        if (text.substr(i, 2) == "\r\n") {
            characters.push_back({i, 2, breaks == Breaks::One ? 1u : 2u});
            i += 2;
            continue;
        }
        char32_t code;
        const std::size_t length = utf8::decode(text.data() + i, text.data() + text.size(), code);
        // Code points from 0x10000 up take a surrogate pair, two units; all others take one.
        characters.push_back({i, length, code >= 0x10000 ? 2u : 1u});
        i += length;
    }
    return characters;
}

// Every boundary with the units before it, every unit with the offset of its character: against the naive
// count.
void expectAgreesWithNaiveCount(const TextStore& store, Breaks breaks, std::size_t stride = 1,
                                Utf16Index* told = nullptr) {
    // The whole text is read once to build the reference.
    const std::string text = store.text();
    Utf16Index fresh(breaks);
    // A caller's index is checked in the state it already has; otherwise a new index made here is
    // used.
    Utf16Index& index = told != nullptr ? *told : fresh;
    std::size_t units = 0;
    std::size_t i = 0;
    for (const Character& c : charactersOf(text, breaks)) {
        // With a stride above 1, only every stride-th character is probed, which keeps long texts
        // quick; units still add up over every character.
        if (i++ % stride == 0) {
            ASSERT_EQ(index.unitsBefore(store, c.offset), units) << "offset " << c.offset;
            // Every unit of a character maps back to its first byte, such as both units of a
            // surrogate pair, or both of a CR LF under AsStored.
            for (std::size_t unit = 0; unit < c.units; ++unit) {
                ASSERT_EQ(index.offsetOf(store, units + unit), c.offset) << "unit " << units + unit;
            }
        }
        units += c.units;
    }
    // Offset text.size() and unit count both stand for the end of the text.
    EXPECT_EQ(index.unitCount(store), units);
    EXPECT_EQ(index.unitsBefore(store, text.size()), units);
    EXPECT_EQ(index.offsetOf(store, units), text.size());
}

TextStore storeOf(std::string_view text) {
    return TextStore(PageBuffer::copyOf(text));
}

} // namespace

// Each row lists every character boundary with its units, checked both ways, plus the whole text
// as UTF-16; "a\r\nb" under One has boundaries 0, 1, 3 and 4 at units 0, 1, 2 and 3.
TEST(Utf16Index, CountsUnitsOfEachCharacterAndBreakAsThePlatformDoes) {
    const struct Case {
        const char* name;
        std::string text;
        Breaks breaks;
        std::vector<std::pair<std::size_t, std::size_t>> unitsAt; // every boundary and the units before it
        std::u16string utf16;
    } cases[] = {
        {"empty", "", Breaks::One, {{0, 0}}, u""},
        {"CR LF as one unit", "a\r\nb", Breaks::One, {{0, 0}, {1, 1}, {3, 2}, {4, 3}}, u"a\nb"},
        {"CR LF as stored", "a\r\nb", Breaks::AsStored, {{0, 0}, {1, 1}, {3, 3}, {4, 4}}, u"a\r\nb"},
        {"a lone CR as one unit", "a\rb\n", Breaks::One, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, u"a\nb\n"},
        {"a lone CR as stored",
         "a\rb\n",
         Breaks::AsStored,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}},
         u"a\rb\n"},
        {"LF CR is two breaks", "\n\r", Breaks::One, {{0, 0}, {1, 1}, {2, 2}}, u"\n\n"},
        {"a surrogate pair", "\xF0\x9F\x98\x80x", Breaks::One, {{0, 0}, {4, 2}, {5, 3}}, u"\U0001F600x"},
        {"three- and two-byte characters",
         "\xE2\x82\xAC\xC3\xA9",
         Breaks::AsStored,
         {{0, 0}, {3, 1}, {5, 2}},
         u"\u20AC\u00E9"},
        {"invalid bytes are a unit each",
         "\xFF\xC3(\xF0\x9F",
         Breaks::One,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
         u"\uFFFD\uFFFD(\uFFFD\uFFFD"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TextStore store = storeOf(row.text);
        Utf16Index index(row.breaks);
        for (const auto& [offset, units] : row.unitsAt) {
            EXPECT_EQ(index.unitsBefore(store, offset), units) << "offset " << offset;
            EXPECT_EQ(index.offsetOf(store, units), offset) << "unit " << units;
        }
        // The last entry of each row is the end of the text, so its units are the total.
        EXPECT_EQ(index.unitCount(store), row.unitsAt.back().second);
        EXPECT_EQ(index.text(store, 0, store.size()), row.utf16);
    }
}

// Offsets inside a character and arguments past the end: an offset inside a CR LF counts units up
// to its CR, and any unit past the end maps to the text's size.
TEST(Utf16Index, PlacesBetweenBoundariesAndPastTheEnd) {
    const struct Case {
        const char* name;
        std::string text;
        Breaks breaks;
        enum { UnitsBefore, OffsetOf } ask;
        std::size_t argument;
        std::size_t expected;
    } cases[] = {
        {"inside a CR LF counts to its CR", "a\r\nb", Breaks::One, Case::UnitsBefore, 2, 1},
        {"inside a CR LF as stored counts the CR", "a\r\nb", Breaks::AsStored, Case::UnitsBefore, 2, 2},
        {"the LF's unit of a CR LF stands for the break", "a\r\nb", Breaks::AsStored, Case::OffsetOf, 2, 1},
        {"a low surrogate stands for its character", "x\xF0\x9F\x98\x80y", Breaks::One, Case::OffsetOf, 2, 1},
        {"past the end counts all", "a\r\nb", Breaks::One, Case::UnitsBefore, 99, 3},
        {"a unit past the end is the end", "a\r\nb", Breaks::AsStored, Case::OffsetOf, 99, 4},
        {"an empty text's unit past the end", "", Breaks::One, Case::OffsetOf, 5, 0},
        {"an empty text's offset past the end", "", Breaks::One, Case::UnitsBefore, 5, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TextStore store = storeOf(row.text);
        Utf16Index index(row.breaks);
        EXPECT_EQ(row.ask == Case::UnitsBefore ? index.unitsBefore(store, row.argument)
                                               : index.offsetOf(store, row.argument),
                  row.expected);
    }
}

// text(from, to) converts a byte range; under One, a CR LF and a lone CR each become one LF, and
// an end past the size is cut to it.
TEST(Utf16Index, PartOfTheTextAsUtf16) {
    const TextStore store = storeOf("a\r\nb\r\xF0\x9F\x98\x80");
    Utf16Index one(Breaks::One);
    Utf16Index asStored(Breaks::AsStored);
    EXPECT_EQ(one.text(store, 1, 5), u"\nb\n");
    EXPECT_EQ(asStored.text(store, 1, 5), u"\r\nb\r");
    EXPECT_EQ(one.text(store, 5, 99), u"\U0001F600");
    EXPECT_EQ(one.text(store, 3, 3), u"");
}

// Longer than the spacing of the index's marks, with characters and breaks across the marks.
TEST(Utf16Index, LongTextsAgreeWithANaiveCount) {
    // Pieces include CR LF, lone breaks, two- to four-byte characters, and bytes that do not make
    // up a whole character.
    const std::string_view pieces[] = {
        "a",    "bc",   " ",   "\r\n", "\r", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xFF", "\xC3", "\x80"};
    std::mt19937 random(23);
    std::string mixed;
    while (mixed.size() < 10000) {
        mixed += pieces[random() % std::size(pieces)];
    }
    // 4095 'a' bytes put a CR at 4095 and its LF at 4096; 4094 'a' bytes put the four-byte
    // character at 4094 to 4097.
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"mixed", mixed},
        {"a CR LF across the first mark", std::string(4095, 'a') + "\r\n" + std::string(5000, 'b') + "\r\n"},
        {"a surrogate pair across the first mark",
         std::string(4094, 'a') + "\xF0\x9F\x98\x80" + std::string(4094, 'b') + "\xF0\x9F\x98\x80"},
        {"CR LF after CR LF", std::string(9000, '\r') + "\n\r\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TextStore store = storeOf(row.text);
        for (const Breaks breaks : {Breaks::One, Breaks::AsStored}) {
            SCOPED_TRACE(breaks == Breaks::One ? "one unit" : "as stored");
            // Every third character is probed, under both settings.
            expectAgreesWithNaiveCount(store, breaks, 3);
        }
    }
}

// After edits the text lies in pieces, and a character or a CR LF may be split between two of them.
TEST(Utf16Index, TextInPiecesAgreesWithANaiveCount) {
    // Built in three parts so that the CR LF and the four-byte character each span two insertions.
    TextStore store = storeOf("ab\r");
    store.insert(3, "\n\xF0\x9F");
    store.insert(6, "\x98\x80z");
    ASSERT_EQ(store.text(), "ab\r\n\xF0\x9F\x98\x80z");
    for (const Breaks breaks : {Breaks::One, Breaks::AsStored}) {
        expectAgreesWithNaiveCount(store, breaks);
    }

    const std::string_view pieces[] = {"x", "\r", "\n", "\r\n", "\xF0\x9F", "\x98\x80", "\xC3\xA9", "\xE2"};
    std::mt19937 random(5);
    std::string page;
    while (page.size() < 9000) {
        page += pieces[random() % std::size(pieces)];
    }
    TextStore edited = storeOf(page);
    Utf16Index index(Breaks::One);
    // Every third edit erases a span of up to 299 bytes; the others insert one piece.
    for (int edit = 0; edit < 40; ++edit) {
        const std::size_t at = random() % (edited.size() + 1);
        if (edit % 3 == 2) {
            edited.erase(at, at + random() % 300);
        } else {
            edited.insert(at, pieces[random() % std::size(pieces)]);
        }
        // The same index, told of the edit, answers for the new text.
        index.forget();
        // Units are recounted from the reference after each edit.
        const std::string text = edited.text();
        std::size_t units = 0;
        for (const Character& c : charactersOf(text, Breaks::One)) {
            units += c.units;
        }
        ASSERT_EQ(index.unitCount(edited), units) << "edit " << edit;
    }
    for (const Breaks breaks : {Breaks::One, Breaks::AsStored}) {
        SCOPED_TRACE(breaks == Breaks::One ? "one unit" : "as stored");
        expectAgreesWithNaiveCount(edited, breaks, 2);
    }
}

// An edit moves the marks past it and makes again those near it, whatever it joins or parts at its ends (a
// CR and a LF, a lead byte and its continuation bytes); undone, the same.
TEST(Utf16Index, MarksMoveWithAnEditAndItsUndo) {
    std::mt19937 random(3);
    const std::string_view pieces[] = {"x",        "x",   "x", "\r", "\n", "\r\n", "\xF0\x9F\x98\x80",
                                       "\xC3\xA9", "\xE2"};
    std::string page;
    while (page.size() < 4090) {
        page += pieces[random() % std::size(pieces)];
    }
    // Fixed bytes after about 4090: one X keeps a CR from the LF after it, and another X splits a
    // three-byte character, so erasing either X joins them.
    page += "ab\r";
    const std::size_t parted = page.size(); // between a CR and a LF
    page += "X\n\xE2\x82";
    const std::size_t euro = page.size(); // between a euro sign's second and third byte
    page += "X\xAC";
    while (page.size() < 20000) {
        page += pieces[random() % std::size(pieces)];
    }
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
        std::string_view text;
    };
    // from and to select a range in a TextEditor, and text replaces it.
    const Case cases[] = {
        {"near the start", 3, 3, "\xF0\x9F\x98\x80"},
        {"before a mark", 4000, 4000, "x"},
        {"the byte that kept a CR from its LF", parted, parted + 1, ""},
        {"a LF after a lone CR", parted, parted + 1, "\n"},
        {"the byte that kept a euro sign apart", euro, euro + 1, ""},
        {"across several marks", 2000, 13000, "\r"},
        {"a stretch longer than the marks are apart", 101, 101, std::string_view(page).substr(7000, 9000)},
        {"near the end", page.size() - 5, page.size() - 1, "\r\n"},
    };
    for (const Breaks breaks : {Breaks::One, Breaks::AsStored}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (breaks == Breaks::One ? ", one unit" : ", as stored"));
            // Each case starts from a fresh editor and index, so no case builds on another.
            TextEditor editor(PageBuffer::copyOf(page));
            Utf16Index index(breaks);
            // The index answers for the old text before it is told of the edit.
            ASSERT_GT(index.unitCount(editor.store()), 0u);
            editor.select(c.from, c.to);
            editor.insert(c.text);
            const auto told = [&] {
                const TextEditor::Change& change = editor.lastChange();
                // told() is also called after undo, reading lastChange again.
                index.edited(editor.store(), change.at, change.removed, change.inserted);
            };
            told();
            // The index that was told of the change is checked, not a fresh one, with every
            // seventh character probed.
            expectAgreesWithNaiveCount(editor.store(), breaks, 7, &index);
            ASSERT_TRUE(editor.undo());
            told();
            expectAgreesWithNaiveCount(editor.store(), breaks, 7, &index);
        }
    }
}
