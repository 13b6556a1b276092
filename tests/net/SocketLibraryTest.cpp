/*
 * Checks that startSocketLibrary loads the socket library under the name "WS2_32.DLL" and starts
 * it only once loading succeeded. Each row of a table scripts a ScriptedLibrary's load result and
 * start result. When startup fails, the row says which EIdException kind must be thrown and the
 * exact text it must carry; when it succeeds, no exception is expected. The load-failure rows
 * cover a code with system text, a zero code and a code with no text, so the message is built from
 * a code only when its text is not empty.
 */
#include "net/SocketLibrary.h"

#include "net/Failures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <typeinfo>

namespace {

// A socket library whose loading and start-up fail as a row says.
class ScriptedLibrary final : public SocketLibrary {
public:
    std::optional<unsigned long> loadError;
    bool starts = true;
    std::string loadedName;
    bool started = false;

    // Records the requested name so each row can check it, then hands back the scripted error; an
    // empty optional means the load succeeded.
    std::optional<unsigned long> load(const std::string& name) override {
        loadedName = name;
        return loadError;
    }
    std::string systemText(unsigned long code) override {
        // Only code 126 has system text here; every other code, 0 and 5 included, gets an empty
        // string, so the rows can show both message forms.
        return code == 126 ? "The specified module could not be found." : "";
    }
    bool start() override {
        started = true;
        return starts;
    }
};

TEST(SocketLibrary, LoadingAndStartingFailWithTheirOwnKindAndText) {
    struct Case {
        const char* name;
        std::optional<unsigned long> loadError;
        bool starts;
        const char* kind; // nullptr: no failure
        const char* message;
    } const cases[] = {
        {"loaded and started", std::nullopt, true, nullptr, ""},
        {"not loaded, with the system's text", 126ul, true, "EIdWS2StubError",
         "Error on loading Winsock2 library (WS2_32.DLL): The specified module could not be found."},
        {"not loaded, without a code", 0ul, true, "EIdWS2StubError",
         "Error on loading Winsock2 library (WS2_32.DLL)"},
        {"not loaded, a code without text", 5ul, true, "EIdWS2StubError",
         "Error on loading Winsock2 library (WS2_32.DLL)"},
        {"loaded but not started", std::nullopt, false, "EIdStackInitializationFailed",
         "Winsock Initialization Error."},
    };
    // A fresh library per row, so neither loadedName nor started carries over from an earlier row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLibrary library;
        library.loadError = c.loadError;
        library.starts = c.starts;
        if (c.kind == nullptr) {
            EXPECT_NO_THROW(startSocketLibrary(library));
            EXPECT_TRUE(library.started);
        } else {
            try {
                startSocketLibrary(library);
                // Reached only when startSocketLibrary returned, which a row expecting a failure
                // must not allow.
                ADD_FAILURE() << "no failure";
            } catch (const EIdException& failure) {
                EXPECT_STREQ(failure.ClassName(), c.kind);
                EXPECT_STREQ(failure.what(), c.message);
            }
            // A row with a load error expects start never to be called, even though it scripts
            // starts = true; a row that loads but fails to start expects it called.
            EXPECT_EQ(library.started, !c.loadError.has_value()) << "started only once loaded";
        }
        // Every row, failing ones included, must have asked for the library by this exact name.
        EXPECT_EQ(library.loadedName, "WS2_32.DLL");
    }
}

} // namespace
