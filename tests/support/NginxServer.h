#pragma once
// A real nginx for tests: runs in the foreground on a free 127.0.0.1 port, serving a fresh temporary
// directory, with its configuration, logs and pid file in a temporary prefix that goes with it.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class NginxServer {
public:
    // Starts /usr/sbin/nginx and waits until it accepts connections (bounded); throws std::runtime_error with
    // nginx's error log when it does not come up.
    NginxServer();
    // Stops nginx (SIGTERM, then SIGKILL after a bounded wait) and removes the prefix with everything in it.
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "/") const;

    // Writes `bytes` to the file at `path` under the served directory, making directories on the way.
    void writeFile(const std::string& path, std::string_view bytes) const;

    // The access log so far, a line per request: "<connection> <requests on it> <status> <request line>",
    // where <connection> is nginx's serial number of the connection.
    std::vector<std::string> accessLog() const;
    // Waits until the access log holds at least `count` lines, at most `limit`; true when it does.
    bool waitForAccessLog(std::size_t count, std::chrono::milliseconds limit) const;

private:
    bool start();
    void stop();

    std::filesystem::path m_prefix;
    int m_port = 0;
    int m_pid = -1;
};
