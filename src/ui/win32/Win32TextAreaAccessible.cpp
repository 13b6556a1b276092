#include "ui/win32/Win32TextAreaAccessible.h"

#include "ui/win32/Win32TextArea.h"

#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

// The value as UTF-16, kept once a tool has asked for it and patched by each edit after it: a tool that reads
// the value after every key then costs the copy it is handed, not a conversion of the page. The units lie
// around a gap where the last edit was, so that typing in one place moves none of them.
class ValueUnits {
public:
    bool held() const noexcept { return m_held; }
    std::size_t size() const noexcept { return m_units.size() - (m_gapEnd - m_gapStart); }
    // Takes units, with the gap at `at` (where the caret is: the next edit is likely there).
    void assign(std::u16string_view units, std::size_t at) {
        at = std::min(at, units.size());
        const std::size_t gap = roomBeside(units.size());
        std::vector<char16_t> made;
        made.reserve(units.size() + gap);
        made.insert(made.end(), units.begin(), units.begin() + static_cast<std::ptrdiff_t>(at));
        made.resize(at + gap);
        made.insert(made.end(), units.begin() + static_cast<std::ptrdiff_t>(at), units.end());
        m_units.swap(made);
        m_gapStart = at;
        m_gapEnd = at + gap;
        m_held = true;
    }
    void drop() noexcept {
        m_units = {};
        m_gapStart = m_gapEnd = 0;
        m_held = false;
    }
    // Puts inserted in place of the removed units at `at` (at + removed <= size()).
    void replace(std::size_t at, std::size_t removed, std::u16string_view inserted) {
        moveGap(at);
        m_gapEnd += removed;
        if (m_gapEnd - m_gapStart < inserted.size()) {
            grow(inserted.size());
        }
        std::copy(inserted.begin(), inserted.end(),
                  m_units.begin() + static_cast<std::ptrdiff_t>(m_gapStart));
        m_gapStart += inserted.size();
    }
    // The first count units (count <= size()) into out.
    void copyTo(char16_t* out, std::size_t count) const {
        const std::size_t before = std::min(count, m_gapStart);
        std::copy_n(m_units.begin(), before, out);
        std::copy_n(m_units.begin() + static_cast<std::ptrdiff_t>(m_gapEnd), count - before, out + before);
    }

private:
    void moveGap(std::size_t at) {
        const auto units = m_units.begin();
        const auto offset = [&](std::size_t index) { return units + static_cast<std::ptrdiff_t>(index); };
        if (at < m_gapStart) {
            std::copy_backward(offset(at), offset(m_gapStart), offset(m_gapEnd));
            m_gapEnd -= m_gapStart - at;
            m_gapStart = at;
        } else if (at > m_gapStart) {
            const std::size_t moved = at - m_gapStart;
            std::copy(offset(m_gapEnd), offset(m_gapEnd + moved), offset(m_gapStart));
            m_gapStart += moved;
            m_gapEnd += moved;
        }
    }
    // A gap for a share of the text, so that a new one is rarely needed.
    static std::size_t roomBeside(std::size_t units) noexcept {
        return std::max<std::size_t>(4096, units / 16);
    }
    void grow(std::size_t needed) {
        const std::size_t gap = needed + roomBeside(size());
        std::vector<char16_t> grown(size() + gap);
        const auto units = m_units.begin();
        std::copy(units, units + static_cast<std::ptrdiff_t>(m_gapStart), grown.begin());
        std::copy(units + static_cast<std::ptrdiff_t>(m_gapEnd), m_units.end(),
                  grown.begin() + static_cast<std::ptrdiff_t>(m_gapStart + gap));
        m_units.swap(grown);
        m_gapEnd = m_gapStart + gap;
    }

    std::vector<char16_t> m_units;
    std::size_t m_gapStart = 0;
    std::size_t m_gapEnd = 0;
    bool m_held = false;
};

// Whether the characters at a boundary of an edit may have been read differently before it: bytes that start
// no character may now join the ones beyond the boundary into one, and a CR and an LF into one line break.
bool joins(std::string_view bytes, std::size_t boundary) {
    if (boundary == 0 || boundary >= bytes.size()) {
        return false;
    }
    const auto before = static_cast<unsigned char>(bytes[boundary - 1]);
    const auto after = static_cast<unsigned char>(bytes[boundary]);
    return (before >= 0x80 && after >= 0x80 && after < 0xC0) || (before == '\r' && after == '\n');
}

// The window's text field: tools read it across processes, so it is reference-counted and outlives the
// window if a tool still holds it (then it answers RPC_E_DISCONNECTED).
class Accessible final : public IAccessible {
public:
    explicit Accessible(Win32TextArea& area) : m_area(&area), m_window(area.Handle()) {}
    void disconnect() noexcept {
        m_area = nullptr;
        m_value.drop();
    }

    // The text changed: the value kept takes the edit, or is read again when next asked.
    void changed(const TextChange& change) noexcept {
        if (!m_value.held()) {
            return;
        }
        if (!change.edited || change.newPage) {
            m_value.drop(); // an undo, a redo, a new page
            return;
        }
        try {
            patch(change);
        } catch (const std::bad_alloc&) {
            m_value.drop();
        }
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) ||
            IsEqualIID(id, IID_IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch: the object is reached through its vtable only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) {
            *count = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (parent == nullptr) {
            return E_POINTER;
        }
        *parent = nullptr;
        if (m_area == nullptr) {
            return RPC_E_DISCONNECTED;
        }
        // The window's frame object, as the system's client objects have.
        return AccessibleObjectFromWindow(m_window, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                          reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        return m_area == nullptr ? RPC_E_DISCONNECTED : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
        if (child == nullptr) {
            return E_POINTER;
        }
        *child = nullptr;
        return E_INVALIDARG; // the text has no children
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return none(child, name); // a label beside the field would name it; the window's text is its value
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (HRESULT checked = check(child, value); checked != S_OK) {
            return checked;
        }
        // Read when first asked: a page of many megabytes is converted only for a tool that wants it. The
        // answer itself is the whole text, a copy the size of the page (an MSAA value has no parts).
        try {
            if (!m_value.held()) {
                TextController& view = m_area->core();
                m_value.assign(view.utf16(0, view.store().size()),
                               view.unitsBefore(view.editor().position()));
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        const auto length = static_cast<UINT>(std::min<std::size_t>(m_value.size(), 0x7FFFFFFF));
        *value = SysAllocStringLen(nullptr, length);
        if (*value == nullptr) {
            return length == 0 ? S_OK : E_OUTOFMEMORY;
        }
        m_value.copyTo(reinterpret_cast<char16_t*>(*value), length);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return none(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (HRESULT checked = check(child, role); checked != S_OK) {
            return checked;
        }
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_TEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (HRESULT checked = check(child, state); checked != S_OK) {
            return checked;
        }
        LONG flags = STATE_SYSTEM_FOCUSABLE;
        if (GetFocus() == m_window) {
            flags |= STATE_SYSTEM_FOCUSED;
        }
        if (m_area->core().rules().readOnly) {
            flags |= STATE_SYSTEM_READONLY;
        }
        if (!IsWindowVisible(m_window)) {
            flags |= STATE_SYSTEM_INVISIBLE;
        }
        if (!IsWindowEnabled(m_window)) {
            flags |= STATE_SYSTEM_UNAVAILABLE;
        }
        state->vt = VT_I4;
        state->lVal = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override { return none(child, text); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file != nullptr) {
            *file = nullptr;
        }
        if (topic != nullptr) {
            *topic = 0;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        return none(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (focus == nullptr) {
            return E_POINTER;
        }
        VariantInit(focus);
        if (m_area == nullptr) {
            return RPC_E_DISCONNECTED;
        }
        if (GetFocus() != m_window) {
            return S_FALSE;
        }
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (selection == nullptr) {
            return E_POINTER;
        }
        VariantInit(selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
        return none(child, text);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        if (!isSelf(child)) {
            return E_INVALIDARG;
        }
        if (m_area == nullptr) {
            return RPC_E_DISCONNECTED;
        }
        if ((flags & SELFLAG_TAKEFOCUS) != 0) {
            SetFocus(m_window);
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
            return E_POINTER;
        }
        *left = *top = *width = *height = 0;
        if (!isSelf(child)) {
            return E_INVALIDARG;
        }
        if (m_area == nullptr) {
            return RPC_E_DISCONNECTED;
        }
        RECT client{};
        GetClientRect(m_window, &client);
        POINT origin{0, 0};
        ClientToScreen(m_window, &origin);
        *left = origin.x;
        *top = origin.y;
        *width = client.right;
        *height = client.bottom;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override {
        if (end == nullptr) {
            return E_POINTER;
        }
        VariantInit(end);
        return S_FALSE; // no children, and siblings are the frame's to give
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (hit == nullptr) {
            return E_POINTER;
        }
        VariantInit(hit);
        if (m_area == nullptr) {
            return RPC_E_DISCONNECTED;
        }
        POINT point{x, y};
        RECT client{};
        GetClientRect(m_window, &client);
        if (!ScreenToClient(m_window, &point) || !PtInRect(&client, point)) {
            return S_FALSE;
        }
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        if (!isSelf(child)) {
            return E_INVALIDARG;
        }
        if (m_area == nullptr) {
            return RPC_E_DISCONNECTED;
        }
        TextController& view = m_area->core();
        if (view.rules().readOnly) {
            return E_ACCESSDENIED;
        }
        try {
            // The whole text, as one edit the user can undo.
            m_area->show(view.replace(0, view.store().size(),
                                      win32::narrow({value != nullptr ? value : L"", SysStringLen(value)})));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    ~Accessible() = default;

    void patch(const TextChange& change) {
        TextController& view = m_area->core();
        const TextStore& store = view.store();
        const std::size_t at = change.editAt;
        const std::size_t end = at + change.editInserted;
        // The edit with a byte either side, to see whether its characters stand apart from their neighbours.
        const std::size_t from = at > 0 ? at - 1 : 0;
        std::string scratch;
        const std::string_view around = store.bytes(from, std::min(store.size(), end + 1), scratch);
        if (end > store.size() || joins(around, at - from) || joins(around, end - from)) {
            m_value.drop();
            return;
        }
        const std::size_t start = view.unitsBefore(at);
        const std::u16string inserted = view.utf16(at, end);
        const std::size_t count = view.unitCount();
        // The units outside the edit are the same before it and after it.
        if (count < inserted.size() || count - inserted.size() > m_value.size() ||
            start > count - inserted.size()) {
            m_value.drop();
            return;
        }
        m_value.replace(start, m_value.size() - (count - inserted.size()), inserted);
    }

    static bool isSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
    template <typename Out> HRESULT check(const VARIANT& child, Out* out) const {
        if (out == nullptr) {
            return E_POINTER;
        }
        if constexpr (std::is_same_v<Out, VARIANT>) {
            VariantInit(out);
        } else {
            *out = nullptr;
        }
        if (!isSelf(child)) {
            return E_INVALIDARG;
        }
        return m_area == nullptr ? RPC_E_DISCONNECTED : S_OK;
    }
    HRESULT none(const VARIANT& child, BSTR* out) const {
        const HRESULT checked = check(child, out);
        return checked == S_OK ? S_FALSE : checked;
    }

    std::atomic<ULONG> m_references{1};
    Win32TextArea* m_area;
    HWND m_window;
    ValueUnits m_value;
};

void notify(DWORD event, HWND window) noexcept {
    if (window != nullptr) {
        NotifyWinEvent(event, window, OBJID_CLIENT, CHILDID_SELF);
    }
}

} // namespace

namespace textAccessibility {

LRESULT answer(Win32TextArea& area, IAccessible*& object, WPARAM wParam, LPARAM lParam) {
    if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT)) {
        return DefWindowProcW(area.Handle(), WM_GETOBJECT, wParam, lParam);
    }
    // The object is handed over through COM, which this thread joins once (as a single-threaded apartment,
    // the window thread's kind) and stays in.
    thread_local const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)joined;
    if (object == nullptr) {
        object = new Accessible(area);
    }
    return LresultFromObject(IID_IAccessible, wParam, object);
}

void disconnect(IAccessible*& object) noexcept {
    if (object != nullptr) {
        static_cast<Accessible*>(object)->disconnect();
        object->Release();
        object = nullptr;
    }
}

void valueChanged(IAccessible* object, HWND window, const TextChange& change) noexcept {
    if (object != nullptr) {
        static_cast<Accessible*>(object)->changed(change);
    }
    notify(EVENT_OBJECT_VALUECHANGE, window);
}

void selectionChanged(HWND window) noexcept {
    notify(EVENT_OBJECT_TEXTSELECTIONCHANGED, window);
}

} // namespace textAccessibility
