/*
 * Tests PageBuffer, a byte buffer written through room() and commit() up to a fixed limit. Small
 * pages stay on the heap, and larger or announced-large ones move to one page-memory reservation,
 * whose address then stays put. finish() caps the limit at the size and gives back memory past the
 * bytes. The static reservationsAlive() counter shows where a page lives and when its memory is
 * released, including across moves. An observer sees every append and truncation with absolute
 * offsets.
 */
#include "base/PageBuffer.h"

#include "base/PageMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::size_t huge = PageMemory::hugePageSize;

// The byte at offset of every page these tests fill: no two neighbouring blocks look alike.
char patternAt(std::size_t offset) {
    // The first term repeats every 256 bytes. The second shifts that cycle by one after each 4093
    // bytes, so equal positions in different blocks of that length hold different bytes.
    return static_cast<char>((offset * 7 + offset / 4093) & 0xFF);
}

std::size_t roundedToPages(std::size_t size) {
    const std::size_t page = PageMemory::pageSize();
    // Rounds up to a whole page: with a 4096-byte page, 1 gives 4096 and 4097 gives 8192.
    return (size + page - 1) / page * page;
}

// Fills page to size in reads of at most block bytes, the way the body reader does.
void fill(PageBuffer& page, std::size_t size, std::size_t block) {
    while (page.size() < size) {
        // room() may hand back fewer bytes than asked, so the copy below is bounded by its size
        // too.
        const std::span<char> room = page.room(std::min(block, size - page.size()));
        // An empty room means the limit stopped growth early. ASSERT only returns from fill, so
        // the caller's checks still run.
        ASSERT_FALSE(room.empty());
        const std::size_t count = std::min({block, size - page.size(), room.size()});
        for (std::size_t i = 0; i < count; ++i)
            room[i] = patternAt(page.size() + i);
        page.commit(count);
    }
}

bool holdsPattern(const PageBuffer& page) {
    for (std::size_t i = 0; i < page.size(); ++i)
        if (page.data()[i] != patternAt(i))
            return false;
    return true;
}

} // namespace

// Each case writes size bytes under limit, optionally announcing expected first, then checks where
// the bytes lived and what finish() kept.
TEST(PageBuffer, GrowsInPlaceAndGivesBackWhatIsPastItsBytes) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::size_t expected; // the announced length, 0 when none
        std::size_t size;     // bytes written
        bool inPageMemory;    // where the finished page lives
    } cases[] = {
        {"nothing written", 1 * MiB, 0, 0, false},
        {"one byte of an unknown length", 1024 * MiB, 0, 1, false},
        {"a small page stays on the heap", 1024 * MiB, 0, PageBuffer::heapLimit, false},
        {"one byte more moves it to page memory", 1024 * MiB, 0, PageBuffer::heapLimit + 1, true},
        {"past the first huge page", 1024 * MiB, 0, huge + 1, true},
        {"an announced large length goes to page memory at once", 3 * MiB + 5, 3 * MiB + 5, 3 * MiB + 5,
         true},
        {"an announced small length is one heap block", 100, 100, 100, false},
        {"a length that came short", 10 * MiB, 10 * MiB, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is process-wide, so each case is measured against its own starting value.
        const std::size_t reservationsBefore = PageBuffer::reservationsAlive();
        {
            PageBuffer page(c.limit, c.expected);
            EXPECT_EQ(page.heldBytes(), 0u);
            const char* firstInPages = nullptr;
            while (page.size() < c.size) {
                // Growing 32 KiB at a time lets the address check below run between growths.
                fill(page, std::min(c.size, page.size() + 32 * KiB), 32 * KiB);
                // Once in page memory the bytes never move again.
                if (PageBuffer::reservationsAlive() > reservationsBefore && !firstInPages)
                    firstInPages = page.data();
                if (firstInPages) {
                    ASSERT_EQ(page.data(), firstInPages);
                }
            }
            page.finish();
            EXPECT_EQ(page.size(), c.size);
            EXPECT_TRUE(holdsPattern(page));
            // A page in page memory holds exactly one reservation, however many times it grew.
            EXPECT_EQ(PageBuffer::reservationsAlive() - reservationsBefore, c.inPageMemory ? 1u : 0u);
            // Proves finish() released what was reserved beyond the written bytes.
            EXPECT_LE(page.heldBytes(), roundedToPages(c.size));
            EXPECT_EQ(page.limit(), c.size) << "a finished page grows no more";
            EXPECT_TRUE(page.room(1).empty());
        }
        EXPECT_EQ(PageBuffer::reservationsAlive(), reservationsBefore) << "the page's memory went with it";
    }
}

// Each limit sits on one side of a boundary: the heap limit, one byte past it, and a few bytes
// past a huge page.
TEST(PageBuffer, TakesExactlyItsLimit) {
    for (const std::size_t limit :
         {std::size_t(1), PageBuffer::heapLimit, PageBuffer::heapLimit + 1, huge + 3}) {
        SCOPED_TRACE(limit);
        PageBuffer page(limit);
        fill(page, limit, 32 * KiB);
        EXPECT_EQ(page.size(), limit);
        EXPECT_TRUE(page.room(1).empty());
        // An append that would pass the limit throws and writes nothing; the next two checks
        // confirm the bytes are unchanged.
        EXPECT_THROW(page.append("x"), std::length_error);
        EXPECT_EQ(page.size(), limit);
        EXPECT_TRUE(holdsPattern(page));
    }
    // A default page has a zero limit: any byte is too many, but an empty append is accepted.
    PageBuffer none;
    EXPECT_TRUE(none.room(1).empty());
    EXPECT_THROW(none.append("x"), std::length_error);
    EXPECT_NO_THROW(none.append(""));
}

TEST(PageBuffer, KeepsZeroBytesAndEveryByteValue) {
    // The s suffix keeps the zero byte; a plain literal would stop after "a".
    std::string bytes = "a\0b\r\n\xff"s;
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    const PageBuffer page = PageBuffer::copyOf(bytes);
    EXPECT_EQ(page.size(), bytes.size());
    EXPECT_EQ(page, bytes);
    EXPECT_EQ(PageBuffer::copyOf(""), "");

    PageBuffer cut = PageBuffer::copyOf(bytes);
    // truncate shortens without moving, and finish after it still leaves the kept prefix.
    cut.truncate(1);
    cut.finish();
    EXPECT_EQ(cut, "a");
}

// Moves must hand over the same bytes and reservation rather than copying them.
TEST(PageBuffer, MovesWithoutCopying) {
    const std::size_t reservationsBefore = PageBuffer::reservationsAlive();
    PageBuffer large(4 * MiB, 4 * MiB);
    fill(large, 3 * MiB, 32 * KiB);
    const char* bytes = large.data();

    PageBuffer moved(std::move(large));
    EXPECT_EQ(moved.data(), bytes);
    EXPECT_EQ(moved.size(), 3 * MiB);
    EXPECT_TRUE(large.empty());       // NOLINT(bugprone-use-after-move): a moved-from page is empty
    EXPECT_EQ(large.heldBytes(), 0u); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(PageBuffer::reservationsAlive() - reservationsBefore, 1u);

    PageBuffer other = PageBuffer::copyOf("small");
    // Assigning over a heap page leaves the pattern and address of the moved page intact.
    other = std::move(moved);
    EXPECT_EQ(other.data(), bytes);
    EXPECT_TRUE(holdsPattern(other));

    PageBuffer second(4 * MiB, 4 * MiB);
    fill(second, huge + 1, 32 * KiB);
    EXPECT_EQ(PageBuffer::reservationsAlive() - reservationsBefore, 2u);
    // The target's own reservation is released on assignment, dropping the count from 2 to 1.
    other = std::move(second);
    EXPECT_EQ(PageBuffer::reservationsAlive() - reservationsBefore, 1u) << "the page replaced went back";
    // Assigning an empty page releases the last reservation.
    other = PageBuffer();
    EXPECT_EQ(PageBuffer::reservationsAlive(), reservationsBefore);
}

namespace {

// Writes down what a page tells it, one line per call.
class RecordingObserver final : public PageObserver {
public:
    // The log is held by reference and must outlive the observer.
    explicit RecordingObserver(std::vector<std::string>& log) : m_log(log) {}
    void announced(std::size_t length) noexcept override {
        m_log.push_back("announced " + std::to_string(length));
    }
    void appended(std::string_view bytes, std::size_t at) noexcept override {
        // Only the first three bytes are kept, so the 64 KiB run logs as "xxx".
        m_log.push_back("appended " + std::to_string(bytes.size()) + " at " + std::to_string(at) + ": " +
                        std::string(bytes.substr(0, 3)));
    }
    void truncated(std::string_view kept) noexcept override { m_log.push_back("kept " + std::string(kept)); }

private:
    std::vector<std::string>& m_log;
};

} // namespace

// "ab" is written before the observer joins and so is never logged, yet later offsets still count
// it. Attaching logs the announced 300 KiB as 307200.
TEST(PageBuffer, TellsItsObserverOfEveryByteWhereverThePageGoes) {
    std::vector<std::string> log;
    PageBuffer page(PageBuffer::heapLimit * 4, 300 * KiB);
    page.append("ab");
    page.observe(std::make_unique<RecordingObserver>(log));
    page.append("cd");
    const std::span<char> room = page.room(3);
    std::memcpy(room.data(), "efg", 3);
    page.commit(3);
    // A zero commit logs nothing.
    page.commit(0);
    // Past the heap: the bytes move to page memory, and their offsets stay.
    page.append(std::string(PageBuffer::heapLimit, 'x'));
    page.truncate(6);
    // 8 is past the current 6 bytes, so nothing changes and nothing is logged.
    page.truncate(8);
    // The observer travels with both the move construction and the move assignment.
    PageBuffer moved(std::move(page));
    moved.append("h");
    PageBuffer assigned;
    assigned = std::move(moved);
    assigned.append("i");
    // Once taken, the observer no longer hears of appends, so "j" is missing from the log.
    const std::unique_ptr<PageObserver> taken = assigned.takeObserver();
    assigned.append("j");
    EXPECT_EQ(assigned.view(), "abcdefhij");
    EXPECT_EQ(log, (std::vector<std::string>{"announced 307200", "appended 2 at 0: ab", "appended 2 at 2: cd",
                                             "appended 3 at 4: efg", "appended 65536 at 7: xxx",
                                             "kept abcdef", "appended 1 at 6: h", "appended 1 at 7: i"}));
}
