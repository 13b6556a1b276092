/*
 * Moves UTF-8 text to and from the clipboard as CF_UNICODETEXT. Two scoped guards hold the
 * clipboard open and a global block locked until the local that owns them ends, so each return and
 * throw closes or unlocks them. copy fills and unlocks its block before it opens the clipboard.
 */
#include "ui/win32/Win32TextAreaClipboard.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace {

// The clipboard, open while it lives.
class ClipboardAccess {
public:
    explicit ClipboardAccess(HWND owner) : m_open(OpenClipboard(owner) != 0) {}
    ~ClipboardAccess() {
        if (m_open) {
            CloseClipboard();
        }
    }
    ClipboardAccess(const ClipboardAccess&) = delete;
    ClipboardAccess& operator=(const ClipboardAccess&) = delete;
    bool isOpen() const { return m_open; }

private:
    bool m_open;
};

// Global memory, locked while it lives.
class LockedMemory {
public:
    explicit LockedMemory(HGLOBAL memory) : m_memory(memory), m_data(GlobalLock(memory)) {}
    ~LockedMemory() {
        if (m_data != nullptr) {
            GlobalUnlock(m_memory);
        }
    }
    LockedMemory(const LockedMemory&) = delete;
    LockedMemory& operator=(const LockedMemory&) = delete;
    void* data() const { return m_data; }

private:
    HGLOBAL m_memory;
    void* m_data;
};

} // namespace

namespace textAreaClipboard {

void copy(HWND owner, std::string_view text) {
    const std::wstring units = win32::wide(text);
    // Room for the units and the terminating zero that CF_UNICODETEXT needs, so an empty text
    // still takes one unit.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    {
        LockedMemory locked(memory);
        if (locked.data() == nullptr) {
            GlobalFree(memory);
            throw std::bad_alloc();
        }
        std::memcpy(locked.data(), units.c_str(), (units.size() + 1) * sizeof(wchar_t));
    }
    ClipboardAccess clipboard(owner);
    // Once SetClipboardData succeeds, the system owns the block. On any earlier failure, an
    // unopened clipboard included, the block is still ours to free.
    if (!clipboard.isOpen() || EmptyClipboard() == 0 || SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory); // the clipboard did not take it
    }
}

std::optional<std::string> text(HWND owner) {
    ClipboardAccess clipboard(owner);
    HANDLE data = clipboard.isOpen() ? GetClipboardData(CF_UNICODETEXT) : nullptr;
    if (data == nullptr) {
        return std::nullopt;
    }
    LockedMemory locked(data);
    if (locked.data() == nullptr) {
        return std::nullopt;
    }
    const auto* units = static_cast<const wchar_t*>(locked.data());
    // The block may be larger than the text and may lack a zero, so the length stops at the first
    // zero or the block's end: 12 bytes give at most 6 units.
    return win32::narrow({units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t))});
}

bool holdsText() noexcept {
    return IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
}

} // namespace textAreaClipboard
