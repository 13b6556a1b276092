#pragma once
// The text of the text area: the page as it arrived, never copied, with the user's edits laid over it as
// pieces, and the index of its lines. A line ends at LF, CR LF or a CR alone.

#include "base/PageBuffer.h"
#include "text/LineIndex.h"
#include "text/LineScanner.h"

#include <cstddef>
#include <string>
#include <string_view>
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
    // The page as it is (the caller has cut it where it should end). Throws std::bad_alloc.
    explicit TextStore(PageBuffer page);
    // The page as it is, with the lines found of exactly its bytes (while it arrived, say). Throws
    // std::bad_alloc.
    TextStore(PageBuffer page, LineStarts found);

    std::size_t size() const noexcept { return m_size; }
    // The page as it was given, before any edit.
    const PageBuffer& page() const noexcept { return m_page; }

    std::size_t lineCount() const noexcept { return m_lines.lineCount(); }
    std::size_t lineStart(std::size_t line) const noexcept {
        return static_cast<std::size_t>(m_lines.start(line));
    }
    // Where line's text ends: at its line break, or at the end of the text.
    std::size_t lineEnd(std::size_t line) const noexcept;
    // The line that holds offset (offset <= size()).
    std::size_t lineOf(std::size_t offset) const noexcept { return m_lines.lineOf(offset); }
    // A line that has as many bytes as any (kept when an edit shortens it).
    std::size_t longestLine() const noexcept { return m_longestLine; }

    char at(std::size_t offset) const noexcept;
    // The bytes from `from` to `to`: straight from the store when they lie in one piece, otherwise copied
    // into scratch.
    std::string_view bytes(std::size_t from, std::size_t to, std::string& scratch) const;
    std::string text() const;
    bool operator==(std::string_view other) const noexcept;

    // Edits; erase() returns the pieces it took out, for undo. Each throws std::bad_alloc when memory runs
    // out.
    void insert(std::size_t at, std::string_view bytes);
    std::vector<Piece> erase(std::size_t from, std::size_t to);
    // Puts back pieces that erase() returned.
    void insertPieces(std::size_t at, const std::vector<Piece>& pieces);

private:
    std::string_view pieceBytes(const Piece& piece) const noexcept;
    // The index of the piece that holds offset (offset < size()).
    std::size_t pieceAt(std::size_t offset) const noexcept;
    // Makes a piece begin at offset; returns its index (the number of pieces at the end).
    std::size_t splitAt(std::size_t offset);
    void recountFrom(std::size_t piece) noexcept;
    // After the text from `from` to `oldTo` became newLength bytes: the line index and the longest line.
    void relineAfter(std::size_t from, std::size_t oldTo, std::size_t newLength);

    PageBuffer m_page;
    std::string m_added;
    std::vector<Piece> m_pieces;
    std::vector<std::size_t> m_ends; // where each piece ends in the text
    std::size_t m_size = 0;
    LineIndex m_lines;
    std::size_t m_longestLine = 0;
    std::size_t m_longestLength = 0;
};
