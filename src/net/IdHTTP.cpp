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

// The wait for each read of a failed response's body.
constexpr std::chrono::milliseconds failedBodyWait{2000};

// A byte that would end the request line early, or split it, if it went out.
bool holdsControlBreak(const std::string& address) {
    return address.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

std::size_t positiveOr(int value, std::size_t fallback) {
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
}

} // namespace

struct TIdHTTP::State {
    Location location;
    // The kept connection and the server it goes to.
    std::unique_ptr<SocketConnection> connection;
    std::string connectionHost;
    int connectionPort = 0;
    std::optional<CookieStore> cookies;

    void closeConnection() { connection.reset(); }
};

TIdHTTP::TIdHTTP() : m_state(std::make_unique<State>()) {
    startSocketLayer();
}
TIdHTTP::~TIdHTTP() = default;

std::string TIdHTTP::Get(const std::string& address) {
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
    if (!state.connection) {
        const auto literal = literalHostAddress(location.host);
        const Ipv4Address peer = literal ? *literal : lookUpHost(location.host);
        state.connection = SocketConnection::connect(peer, location.port, ConnectTimeout);
        state.connectionHost = location.host;
        state.connectionPort = location.port;
    }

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
    settings.failedBodyWait = failedBodyWait;

    ConnectionAfter after = ConnectionAfter::Close;
    try {
        state.connection->write(buildRequest(lines), wait);
        std::string page = readResponse(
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
        if (after == ConnectionAfter::Close)
            state.closeConnection();
        throw;
    }
}
