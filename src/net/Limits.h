#pragma once
// Every limit and default wait of the engine, each with its reason. A message that quotes a limit is built
// from it, so changing one is a change of one line here.

#include <chrono>
#include <cstddef>

namespace Limits {

inline constexpr std::size_t KiB = 1024;
inline constexpr std::size_t MiB = 1024 * KiB;
inline constexpr std::size_t GiB = 1024 * MiB;

// The largest block read from the connection in one go, and the block of the line reader's buffer.
inline constexpr int recvBufferSize = 32768;
// The longest status, header or chunk-size line, in bytes before its line feed.
inline constexpr int maxLineLength = 16384;
// What a header block (or a chunked body's trailer) may hold in all, line ends counted: many times any real
// server's, and small enough that a server cannot fill our memory with headers.
inline constexpr std::size_t headerBlockBytes = 300 * KiB;
// Interim responses taken before the final one: a server cannot keep a fetch going with them for ever.
inline constexpr int interimResponses = 20;
// The largest page a fetch returns: larger than any page people read, well within a 64-bit address space.
inline constexpr std::size_t pageBytes = 1 * GiB;
// What is kept of a failed response's body: it only travels with the failure and is never shown.
inline constexpr std::size_t failedBodyBytes = 1 * MiB;
// More hexadecimal digits than this make a chunk size past any page we would read.
inline constexpr std::size_t chunkSizeDigits = 15;

// A connect that has not completed by then fails as timed out.
inline constexpr std::chrono::milliseconds connectTimeout{30000};
// A server that sends nothing for this long ends the fetch, where ReadTimeout sets no wait of its own.
inline constexpr std::chrono::milliseconds idleReadTimeout{60000};
// Each wait for data of a failed response's body.
inline constexpr std::chrono::milliseconds failedBodyWait{2000};

} // namespace Limits
