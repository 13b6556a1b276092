#include "net/IdHTTP.h"

#include "net/Address.h"
#include "net/CookieStore.h"
#include "net/Request.h"
#include "net/Response.h"
#include "net/Socket.h"
#include "net/Text.h"

#include <algorithm>
#include <optional>

namespace {

// A byte that would end the request line early, or split it, if it went out.
bool holdsControlBreak(const std::string& address) {
    return address.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

// The codes of a connection that the peer closed or reset.
bool droppedByPeer(const EIdSocketError& failure) {
    constexpr int connectionAborted = 10053;
    constexpr int connectionReset = 10054;
    return failure.LastError() == connectionAborted || failure.LastError() == connectionReset;
}

std::size_t positiveOr(int value, std::size_t fallback) {
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
}

std::unique_ptr<Connection> connectSocket(const std::string& host, int port,
                                          std::chrono::milliseconds timeout) {
    const auto literal = literalHostAddress(host);
    const Ipv4Address peer = literal ? *literal : lookUpHost(host);
    return SocketConnection::connect(peer, port, timeout);
}

} // namespace

struct TIdHTTP::State {
    Location location;
    // The kept connection and the server it goes to.
    TIdHTTP::Connector connector;
    std::unique_ptr<Connection> connection;
    std::string connectionHost;
    int connectionPort = 0;
    std::optional<CookieStore> cookies;

    void closeConnection() { connection.reset(); }

    void connect(const Location& location, std::chrono::milliseconds timeout) {
        connection = connector(location.host, location.port, timeout);
        connectionHost = location.host;
        connectionPort = location.port;
    }
};

TIdHTTP::TIdHTTP() : TIdHTTP(connectSocket) {}
TIdHTTP::TIdHTTP(Connector connector) : m_state(std::make_unique<State>()) {
    startSocketLayer();
    m_state->connector = std::move(connector);
}
TIdHTTP::~TIdHTTP() = default;

PageBuffer TIdHTTP::Get(const std::string& address) {
    State& state = *m_state;
    if (holdsControlBreak(address))
        throw EIdException(FailureText::AddressHasControlCharacter);
    ResolvedAddress resolved = resolveAddress(address, state.location);
    state.location = resolved.location;
    const Location& location = state.location;

    const bool sameServer = state.connection && equalsIgnoringCase(state.connectionHost, location.host) &&
                            state.connectionPort == location.port;
    if (!sameServer || state.connection->readableWhileIdle())
        state.closeConnection();
    // Refused before any byte goes out, even on a kept connection: there is no TLS here.
    if (isSecure(location))
        throw EIdIOHandlerPropInvalid(FailureText::IOHandlerPropInvalid);
    const bool reused = static_cast<bool>(state.connection);
    if (!state.connection)
        state.connect(location, ConnectTimeout);

    RequestLines lines;
    lines.target = resolved.target;
    lines.protocolVersion = ProtocolVersion == TIdHTTPProtocolVersion::pv1_0 ? "1.0" : "1.1";
    lines.contentType = Request.ContentType;
    lines.host = hostLineValue(location);
    lines.accept = Request.Accept;
    lines.userAgent = Request.UserAgent;
    if (AllowCookies && state.cookies)
        lines.cookie = state.cookies->cookieLine(location.host, location.directoryPath);

    const std::chrono::milliseconds wait =
        ReadTimeout > 0 ? std::chrono::milliseconds(ReadTimeout) : IdleReadTimeout;
    ResponseSettings settings;
    settings.blockSize = positiveOr(RecvBufferSize, settings.blockSize);
    settings.maxLineLength = positiveOr(MaxLineLength, settings.maxLineLength);
    settings.wait = wait;
    settings.failedBodyWait = Limits::failedBodyWait;
    settings.pageObserver = MakePageObserver;

    std::size_t receivedAtFailure = 0;
    const auto exchange = [&] {
        ConnectionAfter after = ConnectionAfter::Close;
        try {
            state.connection->write(buildRequest(lines), wait);
            PageBuffer page = readResponse(
                *state.connection, settings,
                [&](const HeaderBlock& block) {
                    if (!AllowCookies)
                        return;
                    if (!state.cookies)
                        state.cookies.emplace();
                    state.cookies->takeHeaderBlock(block, location.host, location.directoryPath);
                },
                after);
            if (after == ConnectionAfter::Close)
                state.closeConnection();
            return page;
        } catch (...) {
            receivedAtFailure = state.connection->bytesReceived();
            if (after == ConnectionAfter::Close)
                state.closeConnection();
            throw;
        }
    };
    if (!reused)
        return exchange();

    // A server may drop a kept connection at any moment, even just as the request goes out, and the look
    // before reuse cannot see a close still on its way. When not one byte of an answer came back, the
    // request was not taken: it goes once more on a fresh connection, and what that one meets stands.
    const std::size_t receivedBefore = state.connection->bytesReceived();
    try {
        return exchange();
    } catch (const EIdConnClosedGracefully&) {
        if (receivedAtFailure != receivedBefore)
            throw;
    } catch (const EIdSocketError& failure) {
        if (receivedAtFailure != receivedBefore || !droppedByPeer(failure))
            throw;
    }
    state.closeConnection();
    state.connect(location, ConnectTimeout);
    return exchange();
}
