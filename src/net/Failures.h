#pragma once
// The failure kinds a fetch raises. Each carries its message as raw 8-bit text (what() returns it).

#include <exception>
#include <string>

class EIdException : public std::exception {
public:
    explicit EIdException(std::string message) : m_message(std::move(message)) {}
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
        : EIdException(std::move(statusLine)), m_errorCode(errorCode), m_errorMessage(std::move(errorMessage)) {}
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
    EIdSocketError(int lastError, std::string message) : EIdException(std::move(message)), m_lastError(lastError) {}
    int LastError() const noexcept { return m_lastError; }

private:
    int m_lastError;
};

// The kinds that carry nothing but their message.
class EIdConnClosedGracefully : public EIdException {
public:
    using EIdException::EIdException;
};
class EIdReadTimeout : public EIdException {
public:
    using EIdException::EIdException;
};
class EIdReadLnMaxLineLengthExceeded : public EIdException {
public:
    using EIdException::EIdException;
};
class EIdIOHandlerPropInvalid : public EIdException {
public:
    using EIdException::EIdException;
};
class EIdUnknownProtocol : public EIdException {
public:
    using EIdException::EIdException;
};
class EIdInvalidSocket : public EIdException {
public:
    using EIdException::EIdException;
};
class EIdCouldNotBindSocket : public EIdException {
public:
    using EIdException::EIdException;
};
class EIdWS2StubError : public EIdException {
public:
    using EIdException::EIdException;
};
class EIdStackInitializationFailed : public EIdException {
public:
    using EIdException::EIdException;
};
// A number that cannot be read, such as a port that is not a whole number.
class EConvertError : public EIdException {
public:
    using EIdException::EIdException;
};
