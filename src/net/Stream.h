#pragma once
// The byte stream the request is written to and the response read from: a socket connection in the
// program, a scripted memory stream in tests.

#include <chrono>
#include <cstddef>
#include <string_view>

class Stream {
public:
    virtual ~Stream() = default;

    // Reads at most size bytes (size > 0) into buffer, waiting at most wait for the first of them (a wait of
    // zero or less waits without limit). Returns how many were read; 0 means the peer closed the stream.
    // Throws EIdReadTimeout when the wait runs out, EIdSocketError when the connection breaks.
    virtual std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds wait) = 0;

    // Writes all of bytes, waiting at most wait while the peer takes none; throws EIdSocketError on failure.
    virtual void write(std::string_view bytes, std::chrono::milliseconds wait) = 0;
};

// A stream to one server that the client may keep between fetches.
class Connection : public Stream {
public:
    // True when the idle connection has anything to report (bytes, a close or an error); does not wait.
    virtual bool readableWhileIdle() const = 0;
    // How many bytes have been read from the connection so far.
    virtual std::size_t bytesReceived() const = 0;
};
