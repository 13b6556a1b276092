#pragma once
// The failure kinds a fetch raises. Each carries its message as raw 8-bit text (what() returns it).

#include "base/FailureText.h"

#include <exception>
#include <string>

class EIdException : public std::exception, public NamedFailure {
public:
    explicit EIdException(std::string message) : m_message(std::move(message)) {}
    const char* ClassName() const noexcept override { return "EIdException"; }
    // The message bytes; may be empty and may hold any byte but zero.
    const std::string& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// A failed status or a redirection: the status line as the message, with its code and body.
class EIdHTTPProtocolException : public EIdException {
public:
    EIdHTTPProtocolException(int errorCode, std::string statusLine, std::string errorMessage)
        : EIdException(std::move(statusLine)), m_errorCode(errorCode),
          m_errorMessage(std::move(errorMessage)) {}
    const char* ClassName() const noexcept override { return "EIdHTTPProtocolException"; }
    int ErrorCode() const noexcept { return m_errorCode; }
    // The body of the failed response.
    const std::string& ErrorMessage() const noexcept { return m_errorMessage; }

private:
    int m_errorCode;
    std::string m_errorMessage;
};

// A system socket or resolver error, carrying its error code in the numbering of the socket error table.
class EIdSocketError : public EIdException {
public:
    EIdSocketError(int lastError, std::string message)
        : EIdException(std::move(message)), m_lastError(lastError) {}
    const char* ClassName() const noexcept override { return "EIdSocketError"; }
    int LastError() const noexcept { return m_lastError; }

private:
    int m_lastError;
};

// The kinds that carry nothing but their message.
class EIdConnClosedGracefully : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdConnClosedGracefully"; }
};
class EIdReadTimeout : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdReadTimeout"; }
};
class EIdReadLnMaxLineLengthExceeded : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdReadLnMaxLineLengthExceeded"; }
};
class EIdIOHandlerPropInvalid : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdIOHandlerPropInvalid"; }
};
class EIdUnknownProtocol : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdUnknownProtocol"; }
};
class EIdInvalidSocket : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdInvalidSocket"; }
};
// Nothing here raises the next two on Linux: the client binds no local end, and the socket library is not
// loaded by name. They stay so that every kind a caller may tell apart exists on every platform.
class EIdCouldNotBindSocket : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdCouldNotBindSocket"; }
};
class EIdWS2StubError : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdWS2StubError"; }
};
class EIdStackInitializationFailed : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EIdStackInitializationFailed"; }
};
// A number that cannot be read, such as a port that is not a whole number.
class EConvertError : public EIdException {
public:
    using EIdException::EIdException;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

// The failure texts, in one place. The socket error table lives in Failures.cpp, the errno mapping of the
// POSIX socket layer in ErrnoCodes.cpp.
namespace FailureText {
inline constexpr const char* ConnClosedGracefully = "Connection Closed Gracefully.";
inline constexpr const char* ReadTimeout = "Read Timeout";
inline constexpr const char* MaxLineLengthExceeded = "Max line length exceeded.";
inline constexpr const char* UndefinedSituation = "Undefined situation";
inline constexpr const char* IOHandlerPropInvalid = "IOHandler value is not valid";
inline constexpr const char* InvalidSocket = "Cannot allocate socket.";
inline constexpr const char* CouldNotBindSocket =
    "Could not bind socket. Address and port are already in use.";
inline constexpr const char* StackInitializationFailed = "Winsock Initialization Error.";
// Our own bounds on what a server or the user can make the engine do.
inline constexpr const char* AddressHasControlCharacter =
    "The address holds a line break or a zero byte and cannot be sent.";
} // namespace FailureText

// Our bounds' messages, each quoting its limit: "The page is larger than 1 GiB." and the like.
std::string headerBlockTooLargeMessage();
std::string tooManyInterimResponsesMessage();
std::string bodyTooLargeMessage();

// "'text' is not a valid integer value".
std::string invalidIntegerMessage(const std::string& text);
// The message for a port number outside 1..65535, naming the port as written.
std::string portOutOfRangeMessage(const std::string& portText);
// "Error on loading Winsock2 library (library)", then ": " and systemText when that is not empty.
std::string libraryLoadFailureMessage(const std::string& library, const std::string& systemText);

// The text of a socket error code from the table; empty for a code the table lacks.
std::string socketErrorText(int code);
// "Socket Error # code\r\ntext".
std::string socketErrorMessage(int code);
// Throws EIdSocketError with the code and its message.
[[noreturn]] void raiseSocketError(int code);
