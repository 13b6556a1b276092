/*
 * Counts the text's UTF-16 units lazily. The first question walks the whole store once and leaves
 * a mark (byte offset and units before it) every markSpacing bytes at most. Later questions walk
 * only from the nearest mark before them. Each walk knows whether the byte before its start is a
 * CR, so that under Breaks::One the LF of a CR LF adds no unit. edited() keeps the marks before an
 * edit, shifts those well past it and recounts only the stretch between, while forget() leaves
 * every mark to be made again at the next question.
 */
#include "text/Utf16Index.h"

#include "text/CharacterWalk.h"
#include "text/Utf8.h"

#include <algorithm>

namespace {

// A mark every this many bytes at most.
constexpr std::size_t markSpacing = 4096;

} // namespace

// A mark is pushed only at a character that is counted, so no mark ever sits between a CR and its
// LF, and every later walk from a mark starts at a whole line break.
std::size_t Utf16Index::countFrom(const TextStore& store, Mark from, std::size_t to,
                                  std::vector<Mark>* marks) {
    std::size_t units = from.units;
    std::size_t next = from.offset + markSpacing;
    const bool one = m_breaks == Breaks::One;
    // Without this, a walk starting right after a CR would count its LF as a second unit.
    bool afterCr = from.offset > 0 && store.at(from.offset - 1) == '\r';
    text::walkCharacters(
        store, from.offset, to, m_scratch, [&](std::size_t offset, char32_t code, std::size_t) {
            const bool joined = one && afterCr && code == U'\n'; // the LF of a CR LF, counted with its CR
            if (!joined) {
                if (marks != nullptr && offset >= next) {
                    marks->push_back({offset, units});
                    next = offset + markSpacing;
                }
                units += utf8::utf16Units(code);
            }
            afterCr = code == U'\r';
            return true;
        });
    return units;
}

void Utf16Index::mark(const TextStore& store) {
    if (m_marked) {
        return;
    }
    // The mark {0, 0} stays first: edited() never erases it (keep is at least 1), and every lookup
    // can fall back on it.
    m_marks.assign(1, Mark{0, 0});
    m_units = countFrom(store, m_marks.front(), store.size(), &m_marks);
    m_marked = true;
}

void Utf16Index::edited(const TextStore& store, std::size_t at, std::size_t removed, std::size_t inserted) {
    if (!m_marked) {
        return;
    }
    // A mark stays where the edit cannot reach it: before it by the length of a UTF-8 sequence (whose lead
    // byte could take continuation bytes from the edit) or past it by as much (a CR and its LF are closer).
    constexpr std::size_t reach = 4;
    const std::size_t oldEnd = at + removed;
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    const auto firstFrom = [&](std::size_t offset) {
        return static_cast<std::size_t>(
            std::lower_bound(m_marks.begin(), m_marks.end(), offset,
                             [](const Mark& m, std::size_t value) { return m.offset < value; }) -
            m_marks.begin());
    };
    // keep is the first mark the edit can reach; moved is the first one far enough past the
    // removed bytes to need only a shift. E.g. marks at 0, 4096, 8192 and an edit at 5000 that
    // removes 10 bytes for 3: keep and moved are both 2, units are recounted from 4096 to 8185,
    // and mark 8192 moves to 8185 with its units corrected.
    const std::size_t keep = std::max<std::size_t>(1, firstFrom(at >= reach ? at - reach + 1 : 0));
    const std::size_t moved = firstFrom(oldEnd + reach);
    std::vector<Mark> made;
    if (moved < m_marks.size()) {
        const Mark& first = m_marks[moved];
        // The recount stops at the first shifted mark's new offset, so its new units can be set
        // against the units it had.
        const std::size_t now = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first.offset) + shift);
        const std::size_t units = countFrom(store, m_marks[keep - 1], now, &made);
        const std::size_t oldUnits = first.units;
        for (std::size_t i = moved; i < m_marks.size(); ++i) {
            m_marks[i].offset =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_marks[i].offset) + shift);
            // Every later mark changes by the same difference in units that the recounted stretch
            // shows.
            m_marks[i].units = m_marks[i].units - oldUnits + units;
        }
        m_units = m_units - oldUnits + units;
    } else {
        // No mark lies past the edit, so counting to the end gives the total directly.
        m_units = countFrom(store, m_marks[keep - 1], store.size(), &made);
    }
    // The marks between keep and moved give way to those the recount made, and the vector stays
    // sorted by offset.
    m_marks.erase(m_marks.begin() + static_cast<std::ptrdiff_t>(keep),
                  m_marks.begin() + static_cast<std::ptrdiff_t>(moved));
    m_marks.insert(m_marks.begin() + static_cast<std::ptrdiff_t>(keep), made.begin(), made.end());
}

const Utf16Index::Mark& Utf16Index::markAtOrBefore(std::size_t offset) const {
    auto found = std::upper_bound(m_marks.begin(), m_marks.end(), offset,
                                  [](std::size_t value, const Mark& m) { return value < m.offset; });
    return found == m_marks.begin() ? m_marks.front() : *(found - 1);
}

std::size_t Utf16Index::unitCount(const TextStore& store) {
    mark(store);
    return m_units;
}

std::size_t Utf16Index::unitsBefore(const TextStore& store, std::size_t offset) {
    mark(store);
    offset = std::min(offset, store.size());
    if (m_marks.empty()) {
        return 0;
    }
    const Mark& from = markAtOrBefore(offset);
    std::size_t units = from.units;
    const bool one = m_breaks == Breaks::One;
    bool afterCr = from.offset > 0 && store.at(from.offset - 1) == '\r';
    text::walkCharacters(store, from.offset, offset, m_scratch, [&](std::size_t, char32_t code, std::size_t) {
        if (!(one && afterCr && code == U'\n')) {
            units += utf8::utf16Units(code);
        }
        afterCr = code == U'\r';
        return true;
    });
    // Under Breaks::One a CR LF is one unit. An offset between its bytes has counted the CR, so
    // that unit is taken back and the offset counts as where the break begins.
    if (one && offset > 0 && offset < store.size() && store.at(offset) == '\n' &&
        store.at(offset - 1) == '\r') {
        --units; // inside a CR LF: counted to its CR
    }
    return units;
}

std::size_t Utf16Index::offsetOf(const TextStore& store, std::size_t target) {
    mark(store);
    // A target at or past the unit count gives the text's end.
    target = std::min(target, m_units);
    if (m_marks.empty() || target == m_units) {
        return store.size();
    }
    auto found = std::upper_bound(m_marks.begin(), m_marks.end(), target,
                                  [](std::size_t value, const Mark& m) { return value < m.units; });
    const Mark& from = found == m_marks.begin() ? m_marks.front() : *(found - 1);
    std::size_t units = from.units;
    const bool one = m_breaks == Breaks::One;
    bool afterCr = from.offset > 0 && store.at(from.offset - 1) == '\r';
    const std::size_t at = text::walkCharacters(
        store, from.offset, store.size(), m_scratch, [&](std::size_t, char32_t code, std::size_t) {
            const bool joined = afterCr && code == U'\n';
            const std::size_t next = units + (one && joined ? 0 : utf8::utf16Units(code));
            // The walk stops at the character whose units would pass target, so a surrogate pair's
            // second unit maps to its character's start.
            if (next > target) {
                return false;
            }
            afterCr = code == U'\r';
            units = next;
            return true;
        });
    // A unit of a CR LF's LF stands for the whole line break.
    if (at < store.size() && at > 0 && store.at(at) == '\n' && store.at(at - 1) == '\r') {
        return at - 1;
    }
    return at;
}

std::u16string Utf16Index::text(const TextStore& store, std::size_t from, std::size_t to) {
    std::u16string result;
    to = std::min(to, store.size());
    if (from >= to) {
        return result;
    }
    result.reserve(to - from);
    const bool one = m_breaks == Breaks::One;
    bool afterCr = from > 0 && store.at(from - 1) == '\r';
    text::walkCharacters(store, from, to, m_scratch, [&](std::size_t, char32_t code, std::size_t) {
        // Under Breaks::One each CR, alone or before an LF, becomes "\n", and an LF right after a
        // CR is dropped.
        if (one && code == U'\r') {
            result.push_back(u'\n');
        } else if (!(one && afterCr && code == U'\n')) {
            utf8::appendUtf16(result, code);
        }
        afterCr = code == U'\r';
        return true;
    });
    return result;
}
