#pragma once
// Work over a page done while it arrives, a stretch at a time while the stretch is still in the cache,
// rather than in a walk of the whole page once it is in.

#include <cstddef>
#include <string_view>

class PageObserver {
public:
    virtual ~PageObserver() = default;

    // The length that the page announced (0: not known), told before any byte.
    virtual void announced(std::size_t length) noexcept = 0;
    // bytes were added to the end of the page, where they start at offset at. Fails silently: an observer
    // that cannot keep up says so in its own result.
    virtual void appended(std::string_view bytes, std::size_t at) noexcept = 0;
    // The page was cut back to kept, its bytes from now on.
    virtual void truncated(std::string_view kept) noexcept = 0;
};
