/*
 * Keeps the text as a piece table: an ordered tree of pieces, each a stretch of either the loaded
 * page or a buffer that added bytes are appended to, with a sorted index of line starts for each
 * buffer so that lines are counted without scanning bytes. The tree is a treap held in one vector
 * and addressed by index, node 0 standing for no node with all totals zero. Each node caches its
 * piece's break count, whether it begins with LF or ends with CR, and its subtree's totals; pull()
 * rebuilds these after every link change so that a CR LF split across pieces counts once. Edits
 * reserve every node and index slot they may need first, then split the tree at their offsets,
 * merge pieces in or out, and call relineAfter() to keep the longest line current. A finger caches
 * the last piece located, with its start and the lines before it, and each edit resets it before
 * restructuring.
 */
#include "text/TextStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The starts of lines after the first in bytes (standing at base in the text), found with memchr so that a
// large page takes two quick passes. A CR at the very end is a line break of its own.
std::vector<std::uint64_t> lineStartsOf(std::string_view bytes, std::uint64_t base) {
    // Each start is the offset just after a break's last byte. With base 10, "a\r\nb\rc" gives 13
    // from the LF and 15 from the lone CR; the CR before the LF adds none.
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
        // A CR that is the last byte counts here even if a later insert puts an LF after it;
        // insert() then drops this start.
        if (cr + 1 == end || cr[1] != '\n') {
            lone.push_back(base + static_cast<std::uint64_t>(cr - data) + 1);
        }
        p = cr + 1;
    }
    if (!lone.empty()) {
        // Both lists ascend, so one merge keeps the result sorted, as countUpTo's binary search
        // needs.
        std::vector<std::uint64_t> all(starts.size() + lone.size());
        std::merge(starts.begin(), starts.end(), lone.begin(), lone.end(), all.begin());
        starts = std::move(all);
    }
    return starts;
}

// How many of the ascending starts are at or before offset.
template <typename Start>
std::size_t countUpTo(const std::vector<Start>& starts, std::size_t offset) noexcept {
    // A start equal to offset counts, so a start at a piece's first byte belongs to the break
    // before that piece.
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
}

} // namespace

TextStore::TextStore(PageBuffer page) {
    LineStarts found = LineScanner::scan(page.view());
    *this = TextStore(std::move(page), std::move(found));
}

TextStore::TextStore(PageBuffer page, LineStarts found)
    : m_page(std::move(page)), m_size(m_page.size()), m_longestLine(found.longestLine),
      m_longestLength(found.longestLength) {
    adoptPageLines(std::move(found.starts));
}

std::size_t TextStore::startsUpTo(const Piece& piece, std::size_t offset) const noexcept {
    return piece.added ? countUpTo(m_addedStarts, offset) : countUpTo(m_pageStarts, offset);
}

void TextStore::adoptPageLines(std::vector<LineStarts::Start> starts) {
    m_pageStarts = std::move(starts);
    // An empty page gets no node, since setPiece reads a piece's first and last byte.
    if (m_size > 0) {
        reserveNodes(1);
        m_root = makeNode(Piece{false, 0, m_size}, 0);
    }
}

std::size_t TextStore::breaksIn(const Piece& piece) const noexcept {
    const std::string_view buffer = bufferOf(piece);
    const std::size_t end = piece.start + piece.length;
    // Breaks whose start lies in (piece.start, end]. Example: a piece over "a\nb" at buffer offset
    // 4, with the LF's start at 6, counts 1.
    std::size_t count = startsUpTo(piece, end) - startsUpTo(piece, piece.start);
    // The buffer's own index puts this CR's break after the LF that follows it there.
    if (buffer[end - 1] == '\r' && end < buffer.size() && buffer[end] == '\n') {
        ++count;
    }
    return count;
}

void TextStore::setFinger(NodeId id, std::size_t start, std::size_t lines) const noexcept {
    const Node& node = m_nodes[id];
    // A CR at the piece's end counts only where the bytes after it are known not to begin with LF; a piece
    // without a right subtree does not know them.
    const bool uncounted = node.lastIsCr && (node.right == 0 || m_nodes[node.right].totalFirstIsLf);
    m_finger = Finger{id, start, lines, node.breaks - static_cast<std::size_t>(uncounted)};
}

std::size_t TextStore::fingerStartsBefore() const noexcept {
    // Computed on first use and kept in the finger.
    if (m_finger.startsBefore == notCounted) {
        const Piece& piece = m_nodes[m_finger.node].piece;
        m_finger.startsBefore = startsUpTo(piece, piece.start);
    }
    return m_finger.startsBefore;
}

std::size_t TextStore::fingerBreakEnd(std::size_t count) const noexcept {
    const Piece& piece = m_nodes[m_finger.node].piece;
    // The count-th break of the piece (counting from 1) is the buffer's start at this index: with
    // startsBefore 3 and count 2, index 4.
    const std::size_t index = fingerStartsBefore() + count - 1;
    if (index < startCount(piece)) {
        const std::size_t start = startAt(piece, index);
        // A start past the piece's end belongs to a CR ending the piece whose LF lies beyond it in
        // the buffer.
        if (start <= piece.start + piece.length) {
            return start - piece.start;
        }
    }
    return piece.length; // the CR at its end
}

const TextStore::Finger& TextStore::fingerAt(std::size_t offset) const noexcept {
    // Fast path: offset lies in the piece the finger already holds.
    if (m_finger.node != 0 && offset >= m_finger.start &&
        offset - m_finger.start < m_nodes[m_finger.node].piece.length) {
        return m_finger;
    }
    std::size_t start = 0;
    std::size_t lines = 0;
    NodeId tree = m_root;
    while (tree != 0) {
        const Node& node = m_nodes[tree];
        const Node& left = m_nodes[node.left];
        if (offset < start + left.totalLength) {
            tree = node.left;
            continue;
        }
        start += left.totalLength;
        // The left subtree's breaks, less one when its last CR and this piece's first LF form one
        // CR LF.
        lines += left.totalBreaks - static_cast<std::size_t>(left.totalLastIsCr && node.firstIsLf);
        if (offset < start + node.piece.length) {
            setFinger(tree, start, lines);
            break;
        }
        // Past a subtree's last piece lies only what is past the text, for offset is within the subtree:
        // its last CR, when it has one, is the text's last byte and a break.
        start += node.piece.length;
        lines += node.breaks - static_cast<std::size_t>(node.lastIsCr && m_nodes[node.right].totalFirstIsLf);
        tree = node.right;
    }
    return m_finger;
}

std::uint32_t TextStore::nextPriority() noexcept {
    // xorshift32: the shape of the tree needs only that priorities look random, and the same edits give the
    // same tree on every run.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return m_random;
}

void TextStore::reserveNodes(std::size_t count) {
    if (count <= m_freeCount) {
        return;
    }
    // Free nodes are used first; only the shortfall grows the vector, and ids must fit in NodeId.
    const std::size_t needed = m_nodes.size() + (count - m_freeCount);
    if (needed > std::numeric_limits<NodeId>::max()) {
        throw std::bad_alloc();
    }
    if (needed > m_nodes.capacity()) {
        // Reserving here lets makeNode's emplace_back run without allocating, so splits and merges
        // in the middle of an edit never throw.
        m_nodes.reserve(std::max(needed, 2 * m_nodes.capacity()));
    }
}

TextStore::NodeId TextStore::makeNode(const Piece& piece, std::uint32_t priority) noexcept {
    NodeId id = m_free;
    if (id != 0) {
        // Free nodes are chained through left; the node is cleared so no old link or total
        // survives.
        m_free = m_nodes[id].left;
        --m_freeCount;
        m_nodes[id] = Node{};
    } else {
        id = static_cast<NodeId>(m_nodes.size());
        m_nodes.emplace_back(); // within the room that reserveNodes() made
    }
    m_nodes[id].priority = priority;
    setPiece(id, piece);
    return id;
}

void TextStore::setPiece(NodeId id, const Piece& piece) noexcept {
    Node& node = m_nodes[id];
    node.piece = piece;
    // front() and back() need piece.length of at least 1; split and insertPieces never make an
    // empty piece.
    const std::string_view bytes = pieceBytes(piece);
    node.breaks = breaksIn(piece);
    node.firstIsLf = bytes.front() == '\n';
    node.lastIsCr = bytes.back() == '\r';
    pull(id);
}

void TextStore::pull(NodeId id) noexcept {
    Node& node = m_nodes[id];
    const Node& left = m_nodes[node.left];
    const Node& right = m_nodes[node.right];
    node.totalLength = left.totalLength + node.piece.length + right.totalLength;
    // A CR LF across a seam is counted by both sides and taken back once here. Example: left ends
    // "a\r", this piece is "\nb": 1 + 1 - 1 = 1.
    node.totalBreaks = left.totalBreaks + node.breaks + right.totalBreaks -
                       static_cast<std::size_t>(left.totalLastIsCr && node.firstIsLf) -
                       static_cast<std::size_t>(node.lastIsCr && right.totalFirstIsLf);
    node.totalFirstIsLf = node.left != 0 ? left.totalFirstIsLf : node.firstIsLf;
    node.totalLastIsCr = node.right != 0 ? right.totalLastIsCr : node.lastIsCr;
}

// The first offset bytes go to the first tree, the rest to the second; an offset inside a piece
// cuts it in two, taking one reserved node.
std::pair<TextStore::NodeId, TextStore::NodeId> TextStore::split(NodeId tree, std::size_t offset) noexcept {
    if (tree == 0) {
        return {0, 0};
    }
    const std::size_t leftLength = m_nodes[m_nodes[tree].left].totalLength;
    // An offset equal to the left subtree's length cuts just before this node, which goes whole to
    // the right.
    if (offset <= leftLength) {
        const auto [before, after] = split(m_nodes[tree].left, offset);
        m_nodes[tree].left = after;
        pull(tree);
        return {before, tree};
    }
    offset -= leftLength;
    const Piece piece = m_nodes[tree].piece;
    if (offset < piece.length) {
        // The tail keeps the node's priority, which is at least its new right child's.
        const NodeId tail =
            makeNode(Piece{piece.added, piece.start + offset, piece.length - offset}, m_nodes[tree].priority);
        m_nodes[tail].right = m_nodes[tree].right;
        pull(tail);
        m_nodes[tree].right = 0;
        setPiece(tree, Piece{piece.added, piece.start, offset});
        return {tree, tail};
    }
    const auto [before, after] = split(m_nodes[tree].right, offset - piece.length);
    m_nodes[tree].right = before;
    pull(tree);
    return {tree, after};
}

// Every byte of left precedes every byte of right; the higher priority becomes the root, keeping
// the tree a heap on priority.
TextStore::NodeId TextStore::merge(NodeId left, NodeId right) noexcept {
    if (left == 0 || right == 0) {
        return left != 0 ? left : right;
    }
    if (m_nodes[left].priority >= m_nodes[right].priority) {
        m_nodes[left].right = merge(m_nodes[left].right, right);
        pull(left);
        return left;
    }
    m_nodes[right].left = merge(left, m_nodes[right].left);
    pull(right);
    return right;
}

// Lengthens the last piece by extra only when it is an added piece ending exactly at addedEnd,
// where the new bytes follow it in the buffer; otherwise returns false and changes nothing.
bool TextStore::growLast(NodeId tree, std::size_t addedEnd, std::size_t extra) noexcept {
    if (tree == 0) {
        return false;
    }
    if (m_nodes[tree].right != 0) {
        if (!growLast(m_nodes[tree].right, addedEnd, extra)) {
            return false;
        }
        pull(tree);
        return true;
    }
    Piece piece = m_nodes[tree].piece;
    if (!piece.added || piece.start + piece.length != addedEnd) {
        return false;
    }
    piece.length += extra;
    setPiece(tree, piece);
    return true;
}

// In order, so the pieces read back as the text; push_back may throw, which erase() recovers from.
void TextStore::collectPieces(NodeId tree, std::vector<Piece>& pieces) const {
    if (tree != 0) {
        collectPieces(m_nodes[tree].left, pieces);
        pieces.push_back(m_nodes[tree].piece);
        collectPieces(m_nodes[tree].right, pieces);
    }
}

void TextStore::freeTree(NodeId tree) noexcept {
    if (tree != 0) {
        freeTree(m_nodes[tree].left);
        freeTree(m_nodes[tree].right);
        m_nodes[tree].left = m_free;
        m_free = tree;
        ++m_freeCount;
    }
}

std::size_t TextStore::lineStart(std::size_t line) const noexcept {
    if (line == 0) {
        return 0;
    }
    if (line >= lineCount()) {
        return m_size;
    }
    // Fast path: the break that begins this line lies in the finger's piece, since line -
    // finger.lines is between 1 and its counted breaks.
    if (m_finger.node != 0 && line > m_finger.lines && line - m_finger.lines <= m_finger.breaks) {
        return m_finger.start + fingerBreakEnd(line - m_finger.lines);
    }
    // The line-th break's end. The counts above a subtree already tell that the break is in it, so a CR at
    // its very end, whose break depends on the bytes after the subtree, never needs resolving.
    std::size_t count = line;
    std::size_t offset = 0;
    NodeId tree = m_root;
    while (tree != 0) {
        const Node& node = m_nodes[tree];
        const Node& left = m_nodes[node.left];
        const std::size_t leftBreaks =
            left.totalBreaks - static_cast<std::size_t>(left.totalLastIsCr && node.firstIsLf);
        if (count <= leftBreaks) {
            tree = node.left;
            continue;
        }
        count -= leftBreaks;
        offset += left.totalLength;
        const bool afterIsLf = m_nodes[node.right].totalFirstIsLf;
        // A CR ending this piece is no break of its own when the right subtree begins with LF; the
        // pair is counted at the LF.
        const std::size_t ownBreaks = node.breaks - static_cast<std::size_t>(node.lastIsCr && afterIsLf);
        if (count <= ownBreaks) {
            setFinger(tree, offset, line - count);
            return offset + fingerBreakEnd(count);
        }
        count -= ownBreaks;
        offset += node.piece.length;
        tree = node.right;
    }
    return m_size;
}

std::size_t TextStore::lineOf(std::size_t offset) const noexcept {
    if (offset >= m_size) {
        return lineCount() - 1;
    }
    const Finger& finger = fingerAt(offset);
    const Piece& piece = m_nodes[finger.node].piece;
    return finger.lines + startsUpTo(piece, piece.start + (offset - finger.start)) - fingerStartsBefore();
}

std::size_t TextStore::lineEnd(std::size_t line) const noexcept {
    if (line + 1 >= lineCount()) {
        return m_size;
    }
    const std::size_t start = lineStart(line);
    std::size_t end = lineStart(line + 1) - 1;
    if (end > start && at(end) == '\n' && at(end - 1) == '\r') {
        --end;
    }
    return end;
}

char TextStore::at(std::size_t offset) const noexcept {
    if (offset >= m_size) {
        return '\0';
    }
    const Finger& finger = fingerAt(offset);
    const Piece& piece = m_nodes[finger.node].piece;
    return bufferOf(piece)[piece.start + (offset - finger.start)];
}

template <typename Visit>
bool TextStore::visitPieces(NodeId tree, std::size_t from, std::size_t to, Visit& visit) const {
    // from and to are within the subtree; each piece's bytes between them go to visit in order, until it
    // returns false.
    while (tree != 0 && from < to) {
        const Node& node = m_nodes[tree];
        const std::size_t leftLength = m_nodes[node.left].totalLength;
        if (from < leftLength && !visitPieces(node.left, from, std::min(to, leftLength), visit)) {
            return false;
        }
        const std::size_t pieceEnd = leftLength + node.piece.length;
        if (from < pieceEnd && to > leftLength) {
            const std::size_t begin = std::max(from, leftLength);
            if (!visit(pieceBytes(node.piece).substr(begin - leftLength, std::min(to, pieceEnd) - begin))) {
                return false;
            }
        }
        if (to <= pieceEnd) {
            return true;
        }
        // In the right subtree offsets shift by what lies before it; a from already passed becomes
        // 0.
        from = from > pieceEnd ? from - pieceEnd : 0;
        to -= pieceEnd;
        tree = node.right;
    }
    return true;
}

std::string_view TextStore::bytes(std::size_t from, std::size_t to, std::string& scratch) const {
    to = std::min(to, m_size);
    if (from >= to) {
        return {};
    }
    const Finger& finger = fingerAt(from);
    const Piece& piece = m_nodes[finger.node].piece;
    const std::size_t within = from - finger.start;
    // Within one piece the view points into its buffer and scratch is untouched; otherwise it
    // views scratch, valid until scratch changes.
    if (within + (to - from) <= piece.length) {
        return pieceBytes(piece).substr(within, to - from);
    }
    scratch.clear();
    scratch.reserve(to - from);
    auto append = [&scratch](std::string_view part) {
        scratch.append(part);
        return true;
    };
    visitPieces(m_root, from, to, append);
    return scratch;
}

std::string TextStore::text() const {
    std::string whole;
    return std::string(bytes(0, m_size, whole));
}

bool TextStore::operator==(std::string_view other) const noexcept {
    // Equal lengths first, so each piece's substr below stays within other.
    if (other.size() != m_size) {
        return false;
    }
    std::size_t offset = 0;
    bool same = true;
    auto compare = [&](std::string_view part) {
        same = part == other.substr(offset, part.size());
        offset += part.size();
        return same;
    };
    visitPieces(m_root, 0, m_size, compare);
    return same;
}

TextStore::LinesBefore TextStore::linesBefore(std::size_t from, std::size_t to) const noexcept {
    // Taken before the tree changes, for relineAfter to compare with the lines after.
    return LinesBefore{lineCount(), lineOf(from), lineOf(to)};
}

void TextStore::insert(std::size_t at, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    at = std::min(at, m_size);
    const std::size_t addedBefore = m_added.size();
    // A CR that ended the added bytes and the LF that now follows it there are one break, after the LF.
    const bool joined = addedBefore > 0 && m_added.back() == '\r' && bytes.front() == '\n';
    // Starts are offsets into the added buffer, taken with base at its current end.
    const std::vector<std::uint64_t> fresh = lineStartsOf(bytes, addedBefore);
    // Every allocation happens before m_added grows: this reserve, the two nodes (a split tail and
    // the new piece) and fresh above.
    if (m_addedStarts.size() + fresh.size() > m_addedStarts.capacity()) {
        m_addedStarts.reserve(std::max(m_addedStarts.size() + fresh.size(), 2 * m_addedStarts.capacity()));
    }
    reserveNodes(2);
    const LinesBefore before = linesBefore(at, at);
    m_added.append(bytes); // the last step that may fail
    if (joined) {
        // The LF's start in fresh now marks that break. Example: added "x\r" has start 2;
        // appending "\ny" drops 2 and adds 3. A piece ending at that CR keeps its count, as
        // breaksIn then finds the LF after it.
        m_addedStarts.pop_back();
    }
    m_addedStarts.insert(m_addedStarts.end(), fresh.begin(), fresh.end());

    // The finger names nodes that split and merge are about to change.
    m_finger = {};
    auto [head, tail] = split(m_root, at);
    // Typing goes on where the last insert ended: that piece grows.
    if (!growLast(head, addedBefore, bytes.size())) {
        head = merge(head, makeNode(Piece{true, addedBefore, bytes.size()}, nextPriority()));
    }
    m_root = merge(head, tail);
    m_size += bytes.size();
    relineAfter(before, at, bytes.size());
}

std::vector<TextStore::Piece> TextStore::erase(std::size_t from, std::size_t to) {
    to = std::min(to, m_size);
    if (from >= to) {
        return {};
    }
    // Each of the two splits may cut a piece and take a node.
    reserveNodes(2);
    const LinesBefore before = linesBefore(from, to);
    m_finger = {};
    const auto [head, rest] = split(m_root, from);
    const auto [middle, tail] = split(rest, to - from);
    std::vector<Piece> removed;
    try {
        collectPieces(middle, removed);
    } catch (...) {
        // Merging the three parts back restores the text; a piece cut by the splits stays in two
        // nodes that read the same.
        m_root = merge(head, merge(middle, tail));
        throw;
    }
    // The removed pieces still name their bytes, so insertPieces() can put them back without
    // copying.
    freeTree(middle);
    m_root = merge(head, tail);
    m_size -= to - from;
    relineAfter(before, from, 0);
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
    at = std::min(at, m_size);
    // One node per piece plus one for a split tail.
    reserveNodes(pieces.size() + 1);
    const LinesBefore before = linesBefore(at, at);
    m_finger = {};
    auto [head, tail] = split(m_root, at);
    for (const Piece& piece : pieces) {
        if (piece.length > 0) {
            head = merge(head, makeNode(piece, nextPriority()));
        }
    }
    m_root = merge(head, tail);
    m_size += length;
    relineAfter(before, at, length);
}

void TextStore::relineAfter(const LinesBefore& before, std::size_t from, std::size_t newLength) noexcept {
    const std::ptrdiff_t lineDelta =
        static_cast<std::ptrdiff_t>(lineCount()) - static_cast<std::ptrdiff_t>(before.count);
    // The line holding the end of the inserted bytes, or for an erase the line that now joins both
    // sides.
    const std::size_t lastLine = lineOf(from + newLength);
    // The longest line past the edit moves with the lines; one that the edit touched becomes the longest of
    // the lines the edit left there (kept, with its old length, when the edit only shortened it).
    const bool edited = m_longestLine >= before.first && m_longestLine <= before.last;
    if (m_longestLine > before.last) {
        m_longestLine = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_longestLine) + lineDelta);
    }
    std::size_t best = before.first;
    std::size_t bestLength = 0;
    for (std::size_t line = before.first; line <= lastLine; ++line) {
        const std::size_t length = lineEnd(line) - lineStart(line);
        // The first line is always taken, so best names a line even when every length is 0.
        if (line == before.first || length > bestLength) {
            best = line;
            bestLength = length;
        }
    }
    if (edited || bestLength > m_longestLength) {
        m_longestLine = best;
        m_longestLength = std::max(m_longestLength, bestLength);
    }
    // An erase that removes lines can leave the index past the last line.
    m_longestLine = std::min(m_longestLine, lineCount() - 1);
}
