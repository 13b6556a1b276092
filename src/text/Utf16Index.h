#pragma once
// Offsets into the text in UTF-16 units, as the toolkits' text interfaces count them, and back. A character
// past the first plane is two units; a line break is one unit (Breaks::One, as "\n" in a toolkit's plain
// text) or as many as it has bytes (Breaks::AsStored, CR LF two, as an edit field's text counts it). The
// offsets are marked every few KiB, so that a question reads a stretch of the text, not all of it; an edit
// moves the marks after it and makes again only those near it.

#include "text/TextStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Utf16Index {
public:
    enum class Breaks { One, AsStored };

    explicit Utf16Index(Breaks breaks) : m_breaks(breaks) {}

    // Forgets the marks: the text was replaced.
    void forget() noexcept { m_marked = false; }
    // After an edit of store (given as it is now) that put inserted bytes at `at` in place of removed ones.
    void edited(const TextStore& store, std::size_t at, std::size_t removed, std::size_t inserted);

    // The units of the text before offset (a character boundary, or inside CR LF: then counted to the CR).
    std::size_t unitsBefore(const TextStore& store, std::size_t offset);
    // The offset of the character that holds unit `units` (the end past the last); a unit inside a surrogate
    // pair or a line break stands for its character.
    std::size_t offsetOf(const TextStore& store, std::size_t units);
    // All the text's units.
    std::size_t unitCount(const TextStore& store);
    // The text from `from` to `to` (byte offsets on character boundaries) as UTF-16, each byte that starts no
    // character as U+FFFD, each line break as "\n" (Breaks::One) or as stored.
    std::u16string text(const TextStore& store, std::size_t from, std::size_t to);

private:
    struct Mark {
        std::size_t offset; // a byte offset at a character's start
        std::size_t units;  // the units of the text before it
    };
    void mark(const TextStore& store);
    // The units before `to` (a character's start), counted from the mark `from`; with marks, marking the way
    // every few KiB past from.
    std::size_t countFrom(const TextStore& store, Mark from, std::size_t to, std::vector<Mark>* marks);
    const Mark& markAtOrBefore(std::size_t offset) const;

    Breaks m_breaks;
    bool m_marked = false;
    std::vector<Mark> m_marks;
    std::size_t m_units = 0;
    std::string m_scratch;
};
