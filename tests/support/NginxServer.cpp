/*
 * Runs a real nginx as a child process for tests. The constructor makes a private temporary
 * prefix. start then picks a free loopback port, writes a configuration naming it, spawns nginx in
 * the foreground and polls until the port accepts connections or the child exits. The port is only
 * known to be free at the moment it was probed, so start can fail, and the constructor retries
 * before throwing with the collected logs. writeFile, accessLog and waitForAccessLog work on files
 * inside the prefix while nginx runs; stop and the destructor end the child and remove the prefix.
 */
#include "support/NginxServer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so nginx inherits the test's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr auto kStartLimit = 10s;
constexpr auto kStopLimit = 5s;
// The start, stop and access-log loops all sleep this long between checks, so a 10s start limit
// allows roughly 1000 probes.
constexpr auto kPollStep = 10ms;
// A port picked free may be taken again before nginx binds it; try a few.
constexpr int kStartAttempts = 5;

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Reads the file as raw bytes; a file that does not exist yet yields an empty string, so the
// constructor's error message and accessLog work before nginx has created its logs.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed open leaves the stream failed just as a failed write does, so the single check after
// writing covers both.
void writeText(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Every path is relative to the prefix that nginx is started with.
std::string configuration(int port) {
    // Only the port varies. The log format records $connection and $connection_requests so tests
    // can tell which requests shared a connection, and the raised keepalive limits keep a client's
    // connection open between requests.
    return R"(worker_processes 1;
pid nginx.pid;
error_log error.log;
events { worker_connections 64; }
http {
    log_format fixture '$connection $connection_requests $status "$request"';
    access_log access.log fixture;
    client_body_temp_path tmp/body;
    proxy_temp_path tmp/proxy;
    fastcgi_temp_path tmp/fastcgi;
    uwsgi_temp_path tmp/uwsgi;
    scgi_temp_path tmp/scgi;
    default_type application/octet-stream;
    keepalive_requests 10000;
    keepalive_timeout 60s;
    server {
        listen 127.0.0.1:)" +
           std::to_string(port) + R"(;
        server_name localhost;
        root www;
    }
}
)";
}

} // namespace

NginxServer::NginxServer() {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why a mutable string's data() is
    // passed.
    std::string pattern = (fs::temp_directory_path() / "tamblewick-nginx-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_prefix = pattern;
    // nginx's workers drop root for "nobody", which must still read the served files.
    fs::permissions(m_prefix, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // A throwing constructor gets no destructor call, so every failure from here on, including
    // running out of attempts, removes the prefix itself before rethrowing.
    try {
        fs::create_directories(m_prefix / "www");
        fs::create_directories(m_prefix / "tmp");
        // Each attempt picks a new port and rewrites nginx.conf; start returns false both when
        // nginx exited and when it never accepted within kStartLimit.
        for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
            if (start())
                return;
        }
        // output.log is opened for append, so it holds the output of every attempt, while
        // error.log holds whatever nginx left in it.
        throw std::runtime_error("nginx did not start: " + readFile(m_prefix / "error.log") +
                                 readFile(m_prefix / "output.log"));
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(m_prefix, ignored);
        throw;
    }
}

// nginx is stopped first so it no longer writes into the prefix while it is removed; removal
// errors are ignored because a destructor must not throw.
NginxServer::~NginxServer() {
    stop();
    std::error_code ignored;
    fs::remove_all(m_prefix, ignored);
}

bool NginxServer::start() {
    m_port = freeLoopbackPort();
    writeText(m_prefix / "nginx.conf", configuration(m_port));
    // The trailing slash matters because nginx resolves the configuration's relative paths against
    // this prefix.
    const std::string prefix = m_prefix.string() + "/";
    const std::string conf = m_prefix.string() + "/nginx.conf";
    const std::string errorLog = m_prefix.string() + "/error.log";
    const std::string output = m_prefix.string() + "/output.log";
    // "daemon off;" keeps nginx in the foreground, so the spawned pid is the process that waitpid
    // and kill address; -e sends start-up errors to error.log.
    std::vector<std::string> arguments = {kNginx, "-p",     prefix, "-c",         conf,
                                          "-e",   errorLog, "-g",   "daemon off;"};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // In the child, fd 0 is /dev/null, fd 1 is output.log and fd 2 is a copy of fd 1, so both of
    // nginx's outputs collect in one file.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failure = ::posix_spawn(&pid, kNginx, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // A spawn failure throws instead of returning false, so the constructor does not retry it.
    if (failure != 0)
        throw std::runtime_error(std::string("cannot run ") + kNginx);
    m_pid = pid;

    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The child was reaped here, meaning nginx exited during start-up; m_pid is reset so stop
        // never signals a pid that has already been reaped.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        if (accepts(m_port))
            return true;
        std::this_thread::sleep_for(kPollStep);
    }
    // nginx is still running but never accepted; it is stopped so the next attempt starts from a
    // clean state.
    stop();
    return false;
}

// Sends SIGTERM and polls for up to kStopLimit, then sends SIGKILL and waits blocking. m_pid is -1
// afterwards, so a second call returns at once.
void NginxServer::stop() {
    if (m_pid < 0)
        return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    m_pid = -1;
}

std::string NginxServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void NginxServer::writeFile(const std::string& path, std::string_view bytes) const {
    // relative_path strips the root, so "/dir/a.txt" becomes www/dir/a.txt rather than an absolute
    // path.
    const fs::path file = m_prefix / "www" / fs::path(path).relative_path();
    fs::create_directories(file.parent_path());
    writeText(file, bytes);
    // The mode 0644 lets the unprivileged nginx workers read the file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
}

// Each call rereads the whole file and splits it on '\n'.
std::vector<std::string> NginxServer::accessLog() const {
    std::vector<std::string> lines;
    std::istringstream log(readFile(m_prefix / "access.log"));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

// The count is checked before the deadline, so a log that is already long enough returns true even
// with a zero limit.
bool NginxServer::waitForAccessLog(std::size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (accessLog().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}
