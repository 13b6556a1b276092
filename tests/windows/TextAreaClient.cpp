// A tool in a process of its own, as a screen reader reads a window: asks the window it is given for its
// MSAA object and sends it edit-field messages, and writes each answer as a line of the file it is given.
//   text_area_client.exe WINDOW OUTPUT QUERY...
// WINDOW is the handle in decimal. Each QUERY writes one line:
//   accessible           role ROLE state STATE location LEFT TOP WIDTH HEIGHT value UNIT UNIT ...
//   message:M:W:L        what SendMessageW(WINDOW, M, W, L) returns (numbers in decimal)
//   round-trip:UNIT      EM_POSFROMCHAR of UNIT, then EM_CHARFROMPOS of that point: X Y CHARACTER LINE
//   point:X:Y            EM_CHARFROMPOS of the point: CHARACTER LINE
//   selection            EM_GETSEL into two DWORDs: START END
//   rectangle            EM_GETRECT: LEFT TOP RIGHT BOTTOM
// A query that fails writes "failed" and what failed.

#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1) {
        parts.push_back(text.substr(from, colon - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

long long number(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 0);
}

std::string accessible(HWND window) {
    IAccessible* object = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                     IID_IAccessible, reinterpret_cast<void**>(&object));
    if (FAILED(found) || object == nullptr) {
        return "failed AccessibleObjectFromWindow " + std::to_string(static_cast<unsigned long>(found));
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    VARIANT state{};
    LONG left = 0, top = 0, width = 0, height = 0;
    BSTR value = nullptr;
    std::string line;
    if (FAILED(object->get_accRole(self, &role)) || FAILED(object->get_accState(self, &state)) ||
        FAILED(object->accLocation(&left, &top, &width, &height, self)) ||
        FAILED(object->get_accValue(self, &value))) {
        line = "failed IAccessible";
    } else {
        line = "role " + std::to_string(role.lVal) + " state " + std::to_string(state.lVal) + " location " +
               std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(width) + " " +
               std::to_string(height) + " value";
        for (UINT i = 0; i < SysStringLen(value); ++i) {
            line += " " + std::to_string(static_cast<unsigned>(value[i]));
        }
    }
    SysFreeString(value);
    object->Release();
    return line;
}

std::string answer(HWND window, const std::string& query) {
    const std::vector<std::string> parts = split(query);
    const auto send = [window](UINT message, WPARAM wParam, LPARAM lParam) {
        return SendMessageW(window, message, wParam, lParam);
    };
    if (parts[0] == "accessible") {
        return accessible(window);
    }
    if (parts[0] == "message" && parts.size() == 4) {
        return std::to_string(static_cast<long long>(send(static_cast<UINT>(number(parts[1])),
                                                          static_cast<WPARAM>(number(parts[2])),
                                                          static_cast<LPARAM>(number(parts[3])))));
    }
    const auto charFromPos = [&](int x, int y) {
        const auto at = static_cast<DWORD>(send(EM_CHARFROMPOS, 0, MAKELPARAM(x, y)));
        return std::to_string(LOWORD(at)) + " " + std::to_string(HIWORD(at));
    };
    if (parts[0] == "round-trip" && parts.size() == 2) {
        const auto at = static_cast<DWORD>(send(EM_POSFROMCHAR, static_cast<WPARAM>(number(parts[1])), 0));
        const int x = static_cast<short>(LOWORD(at));
        const int y = static_cast<short>(HIWORD(at));
        return std::to_string(x) + " " + std::to_string(y) + " " + charFromPos(x, y);
    }
    if (parts[0] == "point" && parts.size() == 3) {
        return charFromPos(static_cast<int>(number(parts[1])), static_cast<int>(number(parts[2])));
    }
    if (parts[0] == "selection") {
        DWORD start = 0, end = 0;
        send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::to_string(start) + " " + std::to_string(end);
    }
    if (parts[0] == "rectangle") {
        RECT area{-1, -1, -1, -1};
        send(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        return std::to_string(area.left) + " " + std::to_string(area.top) + " " + std::to_string(area.right) +
               " " + std::to_string(area.bottom);
    }
    return "failed unknown query " + query;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: text_area_client WINDOW OUTPUT QUERY...\n", stderr);
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const auto window = reinterpret_cast<HWND>(static_cast<INT_PTR>(number(argv[1])));
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        std::fprintf(out, "%s\n", answer(window, argv[i]).c_str());
    }
    std::fclose(out);
    CoUninitialize();
    return 0;
}
