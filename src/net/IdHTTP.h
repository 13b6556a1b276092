#pragma once
// The HTTP client: one plain HTTP/1.1 GET per call, with a connection, the current location and the cookies
// kept from one fetch to the next for the life of the object.

#include "base/PageBuffer.h"
#include "net/Failures.h"
#include "net/Limits.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class Connection;

enum class TIdHTTPProtocolVersion { pv1_0, pv1_1 };
enum class TIdMaxLineAction { maException, maSplit };

struct TIdHTTPOptions {
    bool hoInProcessAuth = false;
    bool hoKeepOrigProtocol = false;
    bool hoForceEncodeParams = true;
};

struct TIdProxyConnectionInfo {
    std::string ProxyServer;
    int ProxyPort = 0;
    bool BasicAuthentication = false;
};

struct TIdHTTPRequest {
    std::string Accept = "text/html, */*";
    std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    std::string ContentType = "text/html";
    long long ContentLength = -1;
    long long ContentRangeStart = 0;
    long long ContentRangeEnd = 0;
    bool BasicAuthentication = false;
};

class TIdHTTP {
public:
    // Starts the socket layer on first use in the process; throws EIdStackInitializationFailed or
    // EIdWS2StubError when that cannot be done.
    TIdHTTP();
    // Makes a connection to host and port, waiting at most timeout, or throws the connect's failure.
    using Connector = std::function<std::unique_ptr<Connection>(const std::string& host, int port,
                                                                std::chrono::milliseconds timeout)>;
    // As TIdHTTP(), but every connection comes from connector instead of the system's sockets (tests
    // play servers through it).
    explicit TIdHTTP(Connector connector);
    ~TIdHTTP();
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    // Fetches the address as typed and returns the response body byte for byte, as a finished page; throws
    // one of the EIdException kinds with its message on every failure.
    PageBuffer Get(const std::string& address);

    // Settings the fetch acts on; the defaults are the values the main window's layout stores. Of Request,
    // Accept, UserAgent and ContentType go out as header lines.
    TIdHTTPProtocolVersion ProtocolVersion = TIdHTTPProtocolVersion::pv1_1;
    bool AllowCookies = true;
    int ReadTimeout = 0;
    int MaxLineLength = Limits::maxLineLength;
    int RecvBufferSize = Limits::recvBufferSize;
    TIdHTTPRequest Request;

    // Settings that are stored with the layout but change nothing: a redirection is never followed
    // (HandleRedirects, RedirectMaximum), a GET encodes nothing (HTTPOptions), a longer line always fails
    // (MaxLineAction), there is no proxy (ProxyParams), and a GET sends no body, range or credentials
    // (Request.ContentLength, ContentRangeStart, ContentRangeEnd, BasicAuthentication).
    bool HandleRedirects = false;
    int RedirectMaximum = 15;
    TIdHTTPOptions HTTPOptions;
    TIdMaxLineAction MaxLineAction = TIdMaxLineAction::maException;
    TIdProxyConnectionInfo ProxyParams;

    // Our bounds on waits, so a stalled server cannot hold the caller for ever (zero or less: no bound). A
    // ReadTimeout above zero takes the place of IdleReadTimeout.
    std::chrono::milliseconds ConnectTimeout = Limits::connectTimeout;
    std::chrono::milliseconds IdleReadTimeout = Limits::idleReadTimeout;

    // Makes the observer of each page that Get receives (empty: none): it watches the page's bytes as they
    // arrive and goes with the page that Get returns. A failure drops it with its page.
    std::function<std::unique_ptr<PageObserver>()> MakePageObserver;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
