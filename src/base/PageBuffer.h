#pragma once
// A page's bytes, written once where they arrive and handed on by moving, never by copying.

#include "base/PageObserver.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

class PageBuffer {
public:
    // How many bytes a page may keep on the heap; a larger one lives in reserved page memory.
    static constexpr std::size_t heapLimit = std::size_t(64) << 10;

    // An empty page that holds no memory and takes no bytes.
    PageBuffer() noexcept = default;
    // An empty page that may take up to limit bytes. expected is the length that the page announced (0:
    // not known); it only decides where the bytes go. No memory is taken until a byte is written.
    explicit PageBuffer(std::size_t limit, std::size_t expected = 0) noexcept;
    // A finished page holding a copy of bytes.
    static PageBuffer copyOf(std::string_view bytes);

    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    ~PageBuffer();

    // The bytes; never null, even for a page that holds no memory, so C functions may take it as it is.
    const char* data() const noexcept { return m_data ? m_data : ""; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    // The most the page may still grow to.
    std::size_t limit() const noexcept { return m_limit; }
    std::string_view view() const noexcept { return {data(), m_size}; }
    operator std::string_view() const noexcept { return view(); }

    // Writable room just past the bytes, at least min(wanted, limit() - size()) bytes of it, unfilled (the
    // system's zeroes or old bytes). Growing never moves the bytes a page held in page memory; a page
    // outgrowing the heap moves there once. Throws std::bad_alloc when no memory can be had.
    std::span<char> room(std::size_t wanted);
    // Makes count bytes written at the start of room() part of the page.
    void commit(std::size_t count) noexcept;
    // Copies bytes onto the end; throws std::length_error past the limit, std::bad_alloc as room() does.
    void append(std::string_view bytes);
    // Drops every byte from size on (size <= size()).
    void truncate(std::size_t size) noexcept;
    // Ends the page: the memory past its bytes goes back to the system, and it grows no more.
    void finish() noexcept;

    // From now on observer is told of every byte that commit() or append() adds and of every truncate(); it
    // is told first of the length the page expects and of the bytes it holds already. It goes where the page
    // goes, and with it.
    void observe(std::unique_ptr<PageObserver> observer) noexcept;
    // The page's observer (nullptr: none).
    PageObserver* observer() const noexcept { return m_observer.get(); }
    // Hands the observer over: the page tells it nothing more.
    std::unique_ptr<PageObserver> takeObserver() noexcept { return std::move(m_observer); }

    // The memory the page may hold: its bytes and the rest of the last page they touch (after finish(), its
    // bytes to the next ordinary page); address space reserved ahead and never written is not counted.
    std::size_t heldBytes() const noexcept;
    // How many page memory reservations are alive in the process (every page's memory goes back with it).
    static std::size_t reservationsAlive() noexcept;

    friend bool operator==(const PageBuffer& a, const PageBuffer& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const PageBuffer& a, std::string_view b) noexcept { return a.view() == b; }

private:
    enum class Storage { None, Heap, Pages };
    void moveToPages();
    void releaseMemory() noexcept;

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0; // writable bytes at m_data
    std::size_t m_limit = 0;
    std::size_t m_expected = 0;
    std::size_t m_reserved = 0;  // bytes of page memory reserved at m_data
    std::size_t m_committed = 0; // of them, made writable
    Storage m_storage = Storage::None;
    std::unique_ptr<PageObserver> m_observer;
};
