#include "ui/win32/Win32TextAreaAccessible.h"

#include "ui/win32/Win32TextArea.h"

#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <type_traits>

namespace {

// The window's text field: tools read it across processes, so it is reference-counted and outlives the
// window if a tool still holds it (then it answers RPC_E_DISCONNECTED).
class Accessible final : public IAccessible {
public:
    explicit Accessible(Win32TextArea& area) : m_area(&area), m_window(area.Handle()) {}
    void disconnect() noexcept { m_area = nullptr; }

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
        // Built when asked: a page of many megabytes is read only by the tool that wants it.
        TextView& view = m_area->core();
        const std::u16string units = view.utf16(0, view.store().size());
        *value = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                                   static_cast<UINT>(std::min<std::size_t>(units.size(), 0x7FFFFFFF)));
        return *value != nullptr || units.empty() ? S_OK : E_OUTOFMEMORY;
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
        TextView& view = m_area->core();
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

void valueChanged(HWND window) noexcept {
    notify(EVENT_OBJECT_VALUECHANGE, window);
}

void selectionChanged(HWND window) noexcept {
    notify(EVENT_OBJECT_TEXTSELECTIONCHANGED, window);
}

} // namespace textAccessibility
