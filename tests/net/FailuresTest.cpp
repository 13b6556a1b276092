/*
 * Checks the failure classes and the texts the network code builds: a protocol failure keeps its
 * status line, code and whole body; each class reports its own name; and socket error codes, parse
 * errors and the client's bounds give fixed messages.
 */
#include "net/Failures.h"

#include <gtest/gtest.h>

TEST(Failures, ProtocolFailureCarriesStatusLineCodeAndBody) {
    try {
        // The length 6 keeps the NUL and the "!" after it, so the size check below shows that the
        // body is not cut at the zero byte.
        throw EIdHTTPProtocolException(404, "HTTP/1.1 404 Not Found", std::string("gone\0!", 6));
    } catch (const EIdException& failure) {
        // what() gives the status line, not the body.
        EXPECT_STREQ(failure.what(), "HTTP/1.1 404 Not Found");
        // A dynamic_cast on a reference throws std::bad_cast when the type differs, so a wrong
        // class fails the test by an escaped exception.
        const auto& protocol = dynamic_cast<const EIdHTTPProtocolException&>(failure);
        EXPECT_EQ(protocol.ErrorCode(), 404);
        EXPECT_EQ(protocol.ErrorMessage().size(), 6u);
    }
}

TEST(Failures, EveryKindNamesItsOwnClass) {
    const struct {
        // A reference member lets one array hold objects of different derived classes without
        // slicing them to the base.
        const EIdException& failure;
        const char* name;
    } rows[] = {
        {EIdException("m"), "EIdException"},
        {EIdHTTPProtocolException(404, "m", ""), "EIdHTTPProtocolException"},
        {EIdSocketError(10061, "m"), "EIdSocketError"},
        {EIdConnClosedGracefully("m"), "EIdConnClosedGracefully"},
        {EIdReadTimeout("m"), "EIdReadTimeout"},
        {EIdReadLnMaxLineLengthExceeded("m"), "EIdReadLnMaxLineLengthExceeded"},
        {EIdIOHandlerPropInvalid("m"), "EIdIOHandlerPropInvalid"},
        {EIdUnknownProtocol("m"), "EIdUnknownProtocol"},
        {EIdInvalidSocket("m"), "EIdInvalidSocket"},
        {EIdCouldNotBindSocket("m"), "EIdCouldNotBindSocket"},
        {EIdWS2StubError("m"), "EIdWS2StubError"},
        {EIdStackInitializationFailed("m"), "EIdStackInitializationFailed"},
        {EConvertError("m"), "EConvertError"},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(row.failure.ClassName(), row.name);
        // typeid of a reference to a polymorphic class gives the dynamic type, so ClassName has to
        // agree with the class the object really is.
        EXPECT_EQ(demangledName(typeid(row.failure)), row.name) << "the name is the class's own";
    }
}

// Each message is "Socket Error # <code>" and CRLF, then that code's text. Codes with no text,
// such as 11002 and 4, get the prefix alone. The trailing space after 10035's text and the missing
// period after 10066's text are part of the expected strings.
TEST(Failures, SocketErrorMessages) {
    const struct {
        int code;
        const char* message;
    } rows[] = {
        {10061, "Socket Error # 10061\r\nConnection refused."},
        {10060, "Socket Error # 10060\r\nConnection timed out."},
        {11001, "Socket Error # 11001\r\nHost not found."},
        {10035, "Socket Error # 10035\r\nOperation would block. "},
        {10066, "Socket Error # 10066\r\nDirectory not empty"},
        {11002, "Socket Error # 11002\r\n"},
        {4, "Socket Error # 4\r\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(socketErrorMessage(row.code), row.message);
        try {
            // The thrown failure must carry the same code and the same text that
            // socketErrorMessage gives.
            raiseSocketError(row.code);
        } catch (const EIdSocketError& failure) {
            EXPECT_EQ(failure.LastError(), row.code);
            EXPECT_EQ(failure.Message(), row.message);
        }
    }
}

TEST(Failures, FormattedTexts) {
    EXPECT_EQ(invalidIntegerMessage("8o"), "'8o' is not a valid integer value");
    EXPECT_EQ(libraryLoadFailureMessage("WS2_32.DLL", "The specified module could not be found."),
              "Error on loading Winsock2 library (WS2_32.DLL): The specified module could not be found.");
    // With an empty reason the colon and the reason are left out, so the text ends at the closing
    // parenthesis.
    EXPECT_EQ(libraryLoadFailureMessage("WS2_32.DLL", ""), "Error on loading Winsock2 library (WS2_32.DLL)");
    // Our bounds' messages quote the limits as a person reads them.
    EXPECT_EQ(headerBlockTooLargeMessage(), "The server's response header is larger than 300 KiB.");
    EXPECT_EQ(tooManyInterimResponsesMessage(), "The server sent more than 20 interim responses.");
    EXPECT_EQ(bodyTooLargeMessage(), "The page is larger than 1 GiB.");
}
