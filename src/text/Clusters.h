#pragma once
// The text's user-perceived characters (extended grapheme clusters) over a TextStore, for the caret's moves:
// a line break (LF, CR LF or a CR alone) is one, and none reaches across a line break. Each function reads
// the line a stretch at a time around offset, never the whole line, and copies nothing but a stretch that
// spans pieces of an edited text.

#include "text/TextStore.h"

#include <cstddef>

namespace text {

// The first cluster boundary after offset; size() at the end. After a line's last cluster, its line break
// follows, and after that the next line's start.
std::size_t nextClusterBoundary(const TextStore& store, std::size_t offset) noexcept;
// The last cluster boundary before offset; 0 at the start. Before a line's start lies its line break, so
// the previous line's end.
std::size_t previousClusterBoundary(const TextStore& store, std::size_t offset) noexcept;
// offset when it is a cluster boundary, or else the boundary before it (offset past size() is size()).
std::size_t clusterBoundaryAtOrBefore(const TextStore& store, std::size_t offset) noexcept;

} // namespace text
