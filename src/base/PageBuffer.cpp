/*
 * Keeps a page's bytes in no memory, in a heap block of up to heapLimit bytes, or in reserved page
 * memory committed a huge page at a time. room() chooses and grows the storage, and commit()
 * accepts what was written there; append() does both. A page goes to page memory, moving at most
 * once, when its bytes or its announced length pass heapLimit. finish() sets the limit to the size
 * and returns spare memory; an observer is told of each byte added or dropped.
 */
#include "base/PageBuffer.h"

#include "base/PageMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// Live page-memory reservations: raised once a reservation's first commit succeeds, lowered when
// it is released.
std::atomic<std::size_t> reservations{0};

// Rounds up to a multiple of unit: 5000 by 4096 gives 8192.
std::size_t roundedUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

} // namespace

PageBuffer::PageBuffer(std::size_t limit, std::size_t expected) noexcept
    : m_limit(limit), m_expected(expected) {}

// Limit and announced length are both the byte count, so up to heapLimit bytes get an exact-size
// heap block.
PageBuffer PageBuffer::copyOf(std::string_view bytes) {
    PageBuffer page(bytes.size(), bytes.size());
    page.append(bytes);
    page.finish();
    return page;
}

// Leaves other with Storage::None, so its destructor frees nothing and the reservation stays
// counted once.
PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_limit(std::exchange(other.m_limit, 0)),
      m_expected(std::exchange(other.m_expected, 0)), m_reserved(std::exchange(other.m_reserved, 0)),
      m_committed(std::exchange(other.m_committed, 0)),
      m_storage(std::exchange(other.m_storage, Storage::None)), m_observer(std::move(other.m_observer)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        releaseMemory();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_limit = std::exchange(other.m_limit, 0);
        m_expected = std::exchange(other.m_expected, 0);
        m_reserved = std::exchange(other.m_reserved, 0);
        m_committed = std::exchange(other.m_committed, 0);
        m_storage = std::exchange(other.m_storage, Storage::None);
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

PageBuffer::~PageBuffer() {
    releaseMemory();
}

// Leaves m_size, m_limit and m_expected as they are.
void PageBuffer::releaseMemory() noexcept {
    if (m_storage == Storage::Heap) {
        std::free(m_data);
    } else if (m_storage == Storage::Pages) {
        PageMemory::release(m_data, m_reserved);
        reservations.fetch_sub(1, std::memory_order_relaxed);
    }
    m_data = nullptr;
    m_capacity = 0;
    m_reserved = 0;
    m_committed = 0;
    m_storage = Storage::None;
}

std::span<char> PageBuffer::room(std::size_t wanted) {
    const std::size_t want = std::min(wanted, m_limit - m_size);
    if (m_capacity - m_size < want) {
        // A small page stays on the heap, where freed blocks are used again without new page faults. One
        // whose announced length or bytes outgrow it goes to page memory for good.
        const bool small = m_size + want <= heapLimit && m_expected <= heapLimit;
        // Only an empty page starts on the heap, with min(limit, heapLimit) bytes. A heap page
        // runs short only when its limit exceeds heapLimit, and then it moves. With limit 1 MiB,
        // for example, it gets a 64 KiB block and moves once a write would pass 64 KiB.
        if (m_storage == Storage::None && small) {
            const std::size_t block = std::min(m_limit, heapLimit);
            m_data = static_cast<char*>(std::malloc(block));
            if (!m_data)
                throw std::bad_alloc();
            m_capacity = block;
            m_storage = Storage::Heap;
        } else {
            moveToPages();
        }
    }
    if (m_storage == Storage::Pages && m_committed - m_size < want) {
        // Committed a huge page at a time at least, so that a page arriving in reads of a few KiB asks
        // seldom.
        const std::size_t upTo = std::min(m_reserved, roundedUp(m_size + want, PageMemory::hugePageSize));
        if (!PageMemory::commit(m_data + m_committed, upTo - m_committed))
            throw std::bad_alloc();
        m_committed = upTo;
    }
    // The span may exceed the want: all of the heap block, or all the committed room.
    return {m_data + m_size,
            (m_storage == Storage::Pages ? std::min(m_capacity, m_committed) : m_capacity) - m_size};
}

void PageBuffer::moveToPages() {
    if (m_limit > std::numeric_limits<std::size_t>::max() - PageMemory::hugePageSize)
        throw std::bad_alloc();
    const std::size_t span = roundedUp(m_limit, PageMemory::hugePageSize);
    char* const pages = PageMemory::reserve(span);
    if (!pages)
        throw std::bad_alloc();
    // At least one huge page is committed even when the page is empty, never past the reservation.
    const std::size_t first =
        std::min(span, roundedUp(std::max(m_size, std::size_t(1)), PageMemory::hugePageSize));
    // A failed commit gives the reservation back before throwing, without counting it.
    if (!PageMemory::commit(pages, first)) {
        PageMemory::release(pages, span);
        throw std::bad_alloc();
    }
    reservations.fetch_add(1, std::memory_order_relaxed);
    if (m_size > 0)
        std::memcpy(pages, m_data, m_size);
    const std::size_t size = m_size;
    releaseMemory();
    m_data = pages;
    m_size = size;
    // Capacity is the limit, not the rounded span, so room() stops at the limit.
    m_capacity = m_limit;
    m_reserved = span;
    m_committed = first;
    m_storage = Storage::Pages;
}

void PageBuffer::commit(std::size_t count) noexcept {
    const std::size_t at = m_size;
    // Any count past the capacity is dropped; the observer hears only of bytes actually added, at
    // their offset.
    m_size += std::min(count, m_capacity - m_size);
    if (m_observer && m_size > at)
        m_observer->appended({m_data + at, m_size - at}, at);
}

void PageBuffer::append(std::string_view bytes) {
    // Empty bytes always pass this check; room() then gives at least bytes.size() bytes.
    if (bytes.size() > m_limit - m_size)
        throw std::length_error("PageBuffer: bytes past the page's limit");
    if (bytes.empty())
        return;
    const std::span<char> space = room(bytes.size());
    std::memcpy(space.data(), bytes.data(), bytes.size());
    m_size += bytes.size();
    if (m_observer)
        m_observer->appended({space.data(), bytes.size()}, m_size - bytes.size());
}

void PageBuffer::truncate(std::size_t size) noexcept {
    // Memory is kept; the observer receives all the bytes that remain.
    if (size >= m_size)
        return;
    m_size = size;
    if (m_observer)
        m_observer->truncated(view());
}

void PageBuffer::observe(std::unique_ptr<PageObserver> observer) noexcept {
    m_observer = std::move(observer);
    // A null observer just drops the old one; a new one hears the announced length, then the held
    // bytes from offset 0.
    if (!m_observer)
        return;
    m_observer->announced(m_expected);
    if (m_size > 0)
        m_observer->appended(view(), 0);
}

void PageBuffer::finish() noexcept {
    m_limit = m_size;
    m_expected = 0;
    if (m_size == 0) {
        releaseMemory();
        return;
    }
    // A failed realloc keeps the larger block and its capacity.
    if (m_storage == Storage::Heap && m_capacity > m_size) {
        // Shrinking a heap block splits it where it lies.
        if (void* shrunk = std::realloc(m_data, m_size)) {
            m_data = static_cast<char*>(shrunk);
            m_capacity = m_size;
        }
    } else if (m_storage == Storage::Pages) {
        // Keeps the bytes up to the next ordinary page. With 4 KiB pages, 3 MiB + 100 bytes in a 4
        // MiB reservation keep 3 MiB + 4 KiB, and release() later frees only that.
        const std::size_t kept = roundedUp(m_size, PageMemory::pageSize());
        PageMemory::decommit(m_data + kept, m_reserved - kept);
        m_reserved = kept;
        m_committed = std::min(m_committed, kept);
        m_capacity = m_size;
    }
}

// Counts the huge pages the bytes reach: 5 MiB in an 8 MiB reservation counts 6 MiB.
std::size_t PageBuffer::heldBytes() const noexcept {
    if (m_storage == Storage::Heap)
        return m_capacity;
    if (m_storage == Storage::Pages)
        return std::min(m_reserved, roundedUp(m_size, PageMemory::hugePageSize));
    return 0;
}

std::size_t PageBuffer::reservationsAlive() noexcept {
    return reservations.load(std::memory_order_relaxed);
}
