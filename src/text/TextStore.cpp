#include "text/TextStore.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// The starts of lines after the first in bytes (standing at base in the text), found with memchr so that a
// large page takes two quick passes. A CR at the very end is a line break of its own unless nextIsLf.
std::vector<std::uint64_t> lineStartsOf(std::string_view bytes, std::uint64_t base, bool nextIsLf) {
    std::vector<std::uint64_t> starts;
    const char* const data = bytes.data();
    const char* const end = data + bytes.size();
    for (const char* p = data; p < end;) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr) {
            break;
        }
        starts.push_back(base + static_cast<std::uint64_t>(lf - data) + 1);
        p = lf + 1;
    }
    std::vector<std::uint64_t> lone;
    for (const char* p = data; p < end;) {
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
        if (cr == nullptr) {
            break;
        }
        const bool pair = cr + 1 < end ? cr[1] == '\n' : nextIsLf;
        if (!pair) {
            lone.push_back(base + static_cast<std::uint64_t>(cr - data) + 1);
        }
        p = cr + 1;
    }
    if (!lone.empty()) {
        std::vector<std::uint64_t> all(starts.size() + lone.size());
        std::merge(starts.begin(), starts.end(), lone.begin(), lone.end(), all.begin());
        starts = std::move(all);
    }
    return starts;
}

} // namespace

TextStore::TextStore(PageBuffer page) {
    LineStarts found = LineScanner::scan(page.view());
    *this = TextStore(std::move(page), std::move(found));
}

TextStore::TextStore(PageBuffer page, LineStarts found)
    : m_page(std::move(page)), m_size(m_page.size()), m_longestLine(found.longestLine),
      m_longestLength(found.longestLength) {
    if (m_size > 0) {
        m_pieces.push_back(Piece{false, 0, m_size});
        m_ends.push_back(m_size);
    }
    m_lines.assign(std::move(found.starts));
}

std::size_t TextStore::lineEnd(std::size_t line) const noexcept {
    if (line + 1 >= lineCount()) {
        return m_size;
    }
    std::size_t end = lineStart(line + 1) - 1;
    if (at(end) == '\n' && end > lineStart(line) && at(end - 1) == '\r') {
        --end;
    }
    return end;
}

std::string_view TextStore::pieceBytes(const Piece& piece) const noexcept {
    const char* base = piece.added ? m_added.data() : m_page.data();
    return {base + piece.start, piece.length};
}

std::size_t TextStore::pieceAt(std::size_t offset) const noexcept {
    return static_cast<std::size_t>(std::upper_bound(m_ends.begin(), m_ends.end(), offset) - m_ends.begin());
}

char TextStore::at(std::size_t offset) const noexcept {
    const std::size_t index = pieceAt(offset);
    const std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
    return pieceBytes(m_pieces[index])[offset - begin];
}

std::string_view TextStore::bytes(std::size_t from, std::size_t to, std::string& scratch) const {
    if (from >= to) {
        return {};
    }
    std::size_t index = pieceAt(from);
    std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
    if (to <= m_ends[index]) {
        return pieceBytes(m_pieces[index]).substr(from - begin, to - from);
    }
    scratch.clear();
    scratch.reserve(to - from);
    for (std::size_t offset = from; offset < to; ++index) {
        begin = index == 0 ? 0 : m_ends[index - 1];
        const std::size_t stop = std::min(to, m_ends[index]);
        scratch.append(pieceBytes(m_pieces[index]).substr(offset - begin, stop - offset));
        offset = stop;
    }
    return scratch;
}

std::string TextStore::text() const {
    std::string whole;
    return std::string(bytes(0, m_size, whole));
}

bool TextStore::operator==(std::string_view other) const noexcept {
    if (other.size() != m_size) {
        return false;
    }
    std::size_t offset = 0;
    for (const Piece& piece : m_pieces) {
        if (pieceBytes(piece) != other.substr(offset, piece.length)) {
            return false;
        }
        offset += piece.length;
    }
    return true;
}

void TextStore::recountFrom(std::size_t piece) noexcept {
    m_ends.resize(m_pieces.size());
    std::size_t end = piece == 0 ? 0 : m_ends[piece - 1];
    for (std::size_t i = piece; i < m_pieces.size(); ++i) {
        end += m_pieces[i].length;
        m_ends[i] = end;
    }
}

std::size_t TextStore::splitAt(std::size_t offset) {
    if (offset >= m_size) {
        return m_pieces.size();
    }
    const std::size_t index = pieceAt(offset);
    const std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
    if (begin == offset) {
        return index;
    }
    const Piece whole = m_pieces[index];
    const std::size_t head = offset - begin;
    m_ends.reserve(m_pieces.size() + 1);
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                    Piece{whole.added, whole.start + head, whole.length - head});
    m_pieces[index].length = head;
    recountFrom(index);
    return index + 1;
}

void TextStore::insert(std::size_t at, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    const std::size_t addedBefore = m_added.size();
    m_added.append(bytes);
    try {
        const std::size_t index = splitAt(at);
        // Typing goes on where the last insert ended: that piece grows.
        if (index > 0 && m_pieces[index - 1].added &&
            m_pieces[index - 1].start + m_pieces[index - 1].length == addedBefore) {
            m_pieces[index - 1].length += bytes.size();
            m_size += bytes.size();
            recountFrom(index - 1);
        } else {
            m_ends.reserve(m_pieces.size() + 1);
            m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(index),
                            Piece{true, addedBefore, bytes.size()});
            m_size += bytes.size();
            recountFrom(index);
        }
    } catch (...) {
        m_added.resize(addedBefore);
        throw;
    }
    relineAfter(at, at, bytes.size());
}

std::vector<TextStore::Piece> TextStore::erase(std::size_t from, std::size_t to) {
    to = std::min(to, m_size);
    if (from >= to) {
        return {};
    }
    const std::size_t first = splitAt(from);
    const std::size_t last = splitAt(to);
    std::vector<Piece> removed(m_pieces.begin() + static_cast<std::ptrdiff_t>(first),
                               m_pieces.begin() + static_cast<std::ptrdiff_t>(last));
    m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(first),
                   m_pieces.begin() + static_cast<std::ptrdiff_t>(last));
    m_size -= to - from;
    recountFrom(first);
    relineAfter(from, to, 0);
    return removed;
}

void TextStore::insertPieces(std::size_t at, const std::vector<Piece>& pieces) {
    std::size_t length = 0;
    for (const Piece& piece : pieces) {
        length += piece.length;
    }
    if (length == 0) {
        return;
    }
    const std::size_t index = splitAt(at);
    m_ends.reserve(m_pieces.size() + pieces.size());
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(index), pieces.begin(), pieces.end());
    m_size += length;
    recountFrom(index);
    relineAfter(at, at, length);
}

void TextStore::relineAfter(std::size_t from, std::size_t oldTo, std::size_t newLength) {
    // A start s depends on the bytes at s - 1 and s, so the starts from `from` to from + newLength are new.
    const std::size_t scanFrom = from == 0 ? 0 : from - 1;
    const std::size_t scanTo = std::min(m_size, from + newLength);
    std::string scratch;
    const std::string_view window = bytes(scanFrom, scanTo, scratch);
    const bool nextIsLf = scanTo < m_size && at(scanTo) == '\n';
    std::vector<std::uint64_t> fresh = lineStartsOf(window, scanFrom, nextIsLf);
    const std::size_t linesBefore = lineCount();
    const std::size_t firstLine = lineOf(from);
    const std::size_t lastLineBefore = lineOf(oldTo);
    m_lines.replace(from, oldTo, newLength, fresh);
    const std::ptrdiff_t lineDelta =
        static_cast<std::ptrdiff_t>(lineCount()) - static_cast<std::ptrdiff_t>(linesBefore);
    const std::size_t lastLine = lineOf(from + newLength);
    // The longest line past the edit moves with the lines; one that the edit touched becomes the longest of
    // the lines the edit left there (kept, with its old length, when the edit only shortened it).
    const bool edited = m_longestLine >= firstLine && m_longestLine <= lastLineBefore;
    if (m_longestLine > lastLineBefore) {
        m_longestLine = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_longestLine) + lineDelta);
    }
    std::size_t best = firstLine;
    std::size_t bestLength = 0;
    for (std::size_t line = firstLine; line <= lastLine; ++line) {
        const std::size_t length = lineEnd(line) - lineStart(line);
        if (line == firstLine || length > bestLength) {
            best = line;
            bestLength = length;
        }
    }
    if (edited || bestLength > m_longestLength) {
        m_longestLine = best;
        m_longestLength = std::max(m_longestLength, bestLength);
    }
    m_longestLine = std::min(m_longestLine, lineCount() - 1);
}
