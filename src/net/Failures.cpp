/*
 * Builds the message texts for fetch failures and raises socket errors. The bound messages quote
 * Limits through sizeText, which picks the largest binary unit that divides the size exactly, and
 * socketErrorMessage pairs a code with its text from a fixed table before raiseSocketError throws
 * it as EIdSocketError.
 */
#include "net/Failures.h"

#include "net/Limits.h"

#include <string_view>
#include <utility>

namespace {

// One row of the code-to-text table; text refers to a string literal.
struct ErrorText {
    int code;
    std::string_view text;
};

// The socket error codes keep the numbering users and documentation know (10000 + the BSD number).
constexpr ErrorText socketErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {11001, "Host not found."},
};

} // namespace

namespace {

// A size as a person writes it: "1 GiB", "300 KiB", "512 bytes".
std::string sizeText(std::size_t bytes) {
    // Tries the largest unit first and takes it only when it divides exactly: a whole number of
    // GiB reads in GiB, a size of 1536 KiB stays in KiB, and 1000 or 0 reads in bytes.
    if (bytes >= Limits::GiB && bytes % Limits::GiB == 0)
        return std::to_string(bytes / Limits::GiB) + " GiB";
    if (bytes >= Limits::MiB && bytes % Limits::MiB == 0)
        return std::to_string(bytes / Limits::MiB) + " MiB";
    if (bytes >= Limits::KiB && bytes % Limits::KiB == 0)
        return std::to_string(bytes / Limits::KiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string headerBlockTooLargeMessage() {
    return "The server's response header is larger than " + sizeText(Limits::headerBlockBytes) + ".";
}

std::string tooManyInterimResponsesMessage() {
    // Counts are printed as plain numbers, not through sizeText.
    return "The server sent more than " + std::to_string(Limits::interimResponses) + " interim responses.";
}

std::string bodyTooLargeMessage() {
    return "The page is larger than " + sizeText(Limits::pageBytes) + ".";
}

std::string invalidIntegerMessage(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}

std::string portOutOfRangeMessage(const std::string& portText) {
    return "Port " + portText + " is outside the range 1 to 65535.";
}

// systemText follows a ": " only when it is non-empty; otherwise the message ends at the closing
// parenthesis.
std::string libraryLoadFailureMessage(const std::string& library, const std::string& systemText) {
    std::string message = "Error on loading Winsock2 library (" + library + ")";
    if (!systemText.empty())
        message += ": " + systemText;
    return message;
}

// Linear scan; a code not in the table, such as 11002, gives an empty string.
std::string socketErrorText(int code) {
    for (const auto& entry : socketErrorTexts)
        if (entry.code == code)
            return std::string(entry.text);
    return {};
}

// With an empty text the message ends just after the line break.
std::string socketErrorMessage(int code) {
    return "Socket Error # " + std::to_string(code) + "\r\n" + socketErrorText(code);
}

// Always throws; the exception's LastError() carries code.
void raiseSocketError(int code) {
    throw EIdSocketError(code, socketErrorMessage(code));
}
