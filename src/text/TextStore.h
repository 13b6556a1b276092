#pragma once
// The text of the text area: the page as it arrived, never copied, with the user's edits laid over it as
// pieces, and the index of its lines. A line ends at LF, CR LF or a CR alone. The pieces live in a balanced
// tree that also counts line breaks, so that an edit and a look-up cost O(log n) in the pieces and lines.

#include "base/PageBuffer.h"
#include "text/LineScanner.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TextStore {
public:
    // A stretch of the page or of the bytes the user added, which both stay as they are for the store's life.
    struct Piece {
        bool added = false;
        std::size_t start = 0;
        std::size_t length = 0;
    };

    TextStore() = default;
    // The page as it is (the caller has cut it where it should end). Throws std::bad_alloc, and
    // std::length_error for a page longer than LineScanner::textLimit.
    explicit TextStore(PageBuffer page);
    // The page as it is, with the lines found of exactly its bytes (while it arrived, say). Throws
    // std::bad_alloc.
    TextStore(PageBuffer page, LineStarts found);

    std::size_t size() const noexcept { return m_size; }
    // The page as it was given, before any edit.
    const PageBuffer& page() const noexcept { return m_page; }

    std::size_t lineCount() const noexcept { return m_nodes[m_root].totalBreaks + 1; }
    // Where line starts (the end of the text for a line past the last).
    std::size_t lineStart(std::size_t line) const noexcept;
    // Where line's text ends: at its line break, or at the end of the text.
    std::size_t lineEnd(std::size_t line) const noexcept;
    // The line that holds offset (offset <= size()).
    std::size_t lineOf(std::size_t offset) const noexcept;
    // A line that has as many bytes as any (kept when an edit shortens it).
    std::size_t longestLine() const noexcept { return m_longestLine; }

    char at(std::size_t offset) const noexcept;
    // The bytes from `from` to `to`: straight from the store when they lie in one piece, otherwise copied
    // into scratch.
    std::string_view bytes(std::size_t from, std::size_t to, std::string& scratch) const;
    std::string text() const;
    bool operator==(std::string_view other) const noexcept;

    // Edits; erase() returns the pieces it took out, for undo. Each throws std::bad_alloc when memory runs
    // out, and then leaves the text as it was.
    void insert(std::size_t at, std::string_view bytes);
    std::vector<Piece> erase(std::size_t from, std::size_t to);
    // Puts back pieces that erase() returned.
    void insertPieces(std::size_t at, const std::vector<Piece>& pieces);

private:
    using NodeId = std::uint32_t; // 0 is the empty tree
    // A piece and the totals of the subtree it heads. A break count takes a CR at the end for a line break:
    // where the bytes that follow begin with LF, the pair's LF is the break instead, and one is taken off.
    struct Node {
        Piece piece;
        std::size_t breaks = 0; // in the piece
        std::size_t totalLength = 0;
        std::size_t totalBreaks = 0;
        NodeId left = 0;
        NodeId right = 0;
        std::uint32_t priority = 0; // a parent's is at least its children's
        bool firstIsLf = false;
        bool lastIsCr = false;
        bool totalFirstIsLf = false;
        bool totalLastIsCr = false;
    };
    // The lines that an edit from `from` to `to` touches, counted before it.
    struct LinesBefore {
        std::size_t count = 0;
        std::size_t first = 0;
        std::size_t last = 0;
    };

    // Takes starts, the starts of the page's lines after the first (ascending), as the page's line index.
    void adoptPageLines(std::vector<LineStarts::Start> starts);

    std::string_view bufferOf(const Piece& piece) const noexcept {
        return piece.added ? std::string_view(m_added) : m_page.view();
    }
    // Of the line starts of piece's buffer: how many are at or before offset, and the index-th.
    std::size_t startsUpTo(const Piece& piece, std::size_t offset) const noexcept;
    std::size_t startCount(const Piece& piece) const noexcept {
        return piece.added ? m_addedStarts.size() : m_pageStarts.size();
    }
    std::size_t startAt(const Piece& piece, std::size_t index) const noexcept {
        return piece.added ? static_cast<std::size_t>(m_addedStarts[index]) : m_pageStarts[index];
    }
    std::string_view pieceBytes(const Piece& piece) const noexcept {
        return bufferOf(piece).substr(piece.start, piece.length);
    }
    std::size_t breaksIn(const Piece& piece) const noexcept;
    // The piece that a look-up found last, which the next one tries first: reads come mostly in order (a
    // line after the line above it, a byte after the one before). Any edit forgets it.
    struct Finger {
        NodeId node = 0;
        std::size_t start = 0;  // where its piece starts in the text
        std::size_t lines = 0;  // the line starts at or before that
        std::size_t breaks = 0; // the breaks of the piece that are certainly breaks
        // Of its buffer's line starts, those at or before the piece's start; counted when first asked.
        std::size_t startsBefore = notCounted;
    };
    static constexpr std::size_t notCounted = static_cast<std::size_t>(-1);
    void setFinger(NodeId id, std::size_t start, std::size_t lines) const noexcept;
    // The finger on the piece that holds offset (offset < size()).
    const Finger& fingerAt(std::size_t offset) const noexcept;
    std::size_t fingerStartsBefore() const noexcept;
    // Where the count-th line break of the finger's piece ends, from the piece's start.
    std::size_t fingerBreakEnd(std::size_t count) const noexcept;
    template <typename Visit>
    bool visitPieces(NodeId tree, std::size_t from, std::size_t to, Visit& visit) const;

    // Room for count more nodes, so that what follows cannot fail halfway.
    void reserveNodes(std::size_t count);
    std::uint32_t nextPriority() noexcept;
    NodeId makeNode(const Piece& piece, std::uint32_t priority) noexcept;
    void setPiece(NodeId id, const Piece& piece) noexcept;
    void pull(NodeId id) noexcept;
    // The first `offset` bytes of tree, and the rest; a piece across offset becomes two.
    std::pair<NodeId, NodeId> split(NodeId tree, std::size_t offset) noexcept;
    NodeId merge(NodeId left, NodeId right) noexcept;
    // Lengthens the last piece of tree by extra when it is the added bytes just before addedEnd.
    bool growLast(NodeId tree, std::size_t addedEnd, std::size_t extra) noexcept;
    void collectPieces(NodeId tree, std::vector<Piece>& pieces) const;
    void freeTree(NodeId tree) noexcept;

    LinesBefore linesBefore(std::size_t from, std::size_t to) const noexcept;
    // After the text from `from` to before.last's end became newLength bytes: the longest line.
    void relineAfter(const LinesBefore& before, std::size_t from, std::size_t newLength) noexcept;

    PageBuffer m_page;
    std::vector<LineStarts::Start> m_pageStarts; // of the page's lines after the first
    std::string m_added;
    // Of the lines after the first, were m_added a text: full offsets, for typing and pasting have no
    // bound.
    std::vector<std::uint64_t> m_addedStarts;
    std::vector<Node> m_nodes{Node{}}; // [0] stands for the empty tree; the free ones chain by left
    NodeId m_root = 0;
    NodeId m_free = 0;
    std::size_t m_freeCount = 0;
    std::uint32_t m_random = 0x9e3779b9u;
    std::size_t m_size = 0;
    std::size_t m_longestLine = 0;
    std::size_t m_longestLength = 0;
    mutable Finger m_finger;
};
