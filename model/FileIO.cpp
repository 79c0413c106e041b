/*
 * Loads files whole into memory and collects score files in a growing buffer that can be passed on
 * to an open file while it fills. For a streamed save the order is StreamTo, the writes, then
 * FinishStream, which puts out the rest and reports any earlier failure; flushing and closing that
 * file are left to the caller. Writers share one spare buffer under a mutex, so a later save can
 * start with memory already in place.
 */
#include "model/FileIO.h"

#include "model/MemoryPool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A large buffer is asked to stand on large pages before it is first
// written, so that filling it does not fault every 4 KB.
template <typename Buffer> void AdviseLargePages(Buffer* buffer, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    // Any stretch of 4 MB holds at least one whole, aligned 2 MB page wherever it starts; a
    // shorter one may hold none.
    if (size < 2 * kLargePage)
        return;
    if (buffer->capacity() >= size)
        return;
    buffer->reserve(size);
    const auto start = reinterpret_cast<std::uintptr_t>(buffer->data());
    // Rounds the start up and the end down to whole pages, so no neighbouring memory is advised: a
    // 5 MB buffer starting 1 MB past a boundary gives the 4 MB from 2 to 6.
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (start + size) & ~(kLargePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)size;
#endif
}
// The largest buffer a finished writer gave back.
std::mutex gSpareMutex;
std::vector<std::uint8_t>& SpareWriterBuffer()
{
    static std::vector<std::uint8_t> spare;
    return spare;
}
} // namespace

ScoreFileWriter::ScoreFileWriter()
{
    std::lock_guard<std::mutex> lock(gSpareMutex);
    // The spare is left empty by the swap, so a second writer alive at the same time starts with a
    // buffer of its own.
    bytes.swap(SpareWriterBuffer());
}

ScoreFileWriter::~ScoreFileWriter()
{
    std::lock_guard<std::mutex> lock(gSpareMutex);
    std::vector<std::uint8_t>& spare = SpareWriterBuffer();
    if (bytes.capacity() > spare.capacity())
    {
        bytes.clear();
        spare.swap(bytes);
    }
}

int gFileErrorDetail = 0;
int gFileErrorLine = 0;
std::uint8_t gFileIOActive = 0;
std::uint8_t gSavingDocument = 0;
std::uint8_t gEmergencySaveFlag = 0;

// On a mismatch the four bytes are still consumed. With fewer than four left, nothing is consumed
// and *matches is not touched.
bool ScoreFileReader::Tag(const char* tag, bool* matches)
{
    char read[4];
    if (!Bytes(read, 4))
        return false;
    *matches = true;
    for (int i = 0; i < 4; ++i)
        if (std::toupper(static_cast<unsigned char>(read[i])) !=
            std::toupper(static_cast<unsigned char>(tag[i])))
            *matches = false;
    return true;
}

std::size_t ScoreFileWriter::WriteBytes(const void* data, std::size_t count)
{
    // A write that crosses the limit is cut, not refused: with limit 10 and 8 bytes held, 4 more
    // store 2 and return 2, which Bytes reports as false.
    const std::size_t room = limit > bytes.size() ? limit - bytes.size() : 0;
    const std::size_t n = count < room ? count : room;
    if (n == 0)
        return 0;
    const std::size_t at = bytes.size();
    // Grows in large steps: most writes are one to four bytes.
    if (n > bytes.capacity() - at)
        Reserve(std::max({2 * bytes.capacity(), at + n, kFirstReserve}));
    // Appended, not zero-filled first.
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + n);
    // HasRoom subtracts the size from streamMark, so the mark must not fall behind; Drain moves it
    // ahead again, or to SIZE_MAX after a failure.
    if (bytes.size() >= streamMark)
        Drain();
    return n;
}

// Bytes collected before the call are sent too, since streamed starts at 0. Drain uses buffer
// offsets as file offsets, so the file should be empty and at its start. The descriptor stays the
// caller's to close.
void ScoreFileWriter::StreamTo(int fd)
{
    streamFd = fd;
    streamError = 0;
    streamed = 0;
    streamMark = bytes.size() + kStreamPiece;
}

void ScoreFileWriter::Drain()
{
    const std::size_t from = streamed;
    while (streamFd >= 0 && streamed < bytes.size())
    {
        const ssize_t n = ::write(streamFd, bytes.data() + streamed, bytes.size() - streamed);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so EIO stands for it; trying again could loop for
        // ever.
        if (n <= 0)
        {
            // The rest stays in the buffer only; FinishStream tells.
            streamError = n < 0 ? errno : EIO;
            streamFd = -1;
            streamMark = SIZE_MAX;
            return;
        }
        streamed += static_cast<std::size_t>(n);
    }
    if (streamFd < 0)
        return;
    // Only a start: a failure here shows again in the flush.
    if (streamed > from)
        ::sync_file_range(streamFd, static_cast<off_t>(from), static_cast<off_t>(streamed - from),
                          SYNC_FILE_RANGE_WRITE);
    streamMark = streamed + kStreamPiece;
}

bool ScoreFileWriter::FinishStream()
{
    if (streamFd >= 0)
        Drain();
    // Streaming is off from here, but streamError stays until the next StreamTo, so a repeated
    // call gives the same answer.
    streamFd = -1;
    streamMark = SIZE_MAX;
    if (streamError)
    {
        errno = streamError;
        return false;
    }
    return true;
}

void ScoreFileWriter::Reserve(std::size_t size)
{
    if (size > bytes.capacity())
        AdviseLargePages(&bytes, size);
    // Still needed for sizes under 4 MB and on systems without MADV_HUGEPAGE, where
    // AdviseLargePages reserves nothing.
    if (size > bytes.capacity())
        bytes.reserve(size);
}

bool ScoreFileWriter::U16Slow(std::uint16_t value)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return Bytes(b, 2);
}

bool ScoreFileWriter::U32(std::uint32_t value)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value >> 16),
                               static_cast<std::uint8_t>(value >> 24)};
    return Bytes(b, 4);
}

namespace
{
template <typename Buffer>
bool ReadWholeFileInto(const std::string& path, std::size_t maxSize, Buffer* out)
{
    // Non-blocking, so that a named pipe is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    int reason = 0;
    if (::fstat(fd, &info) != 0)
        reason = errno;
    else if (S_ISDIR(info.st_mode))
        reason = EISDIR;
    else if (!S_ISREG(info.st_mode))
        reason = EINVAL;
    else if (static_cast<std::uint64_t>(info.st_size) > maxSize)
        reason = EFBIG;
    if (!reason)
    {
        out->clear();
        AdviseLargePages(out, static_cast<std::size_t>(info.st_size));
        out->resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (!reason && done < out->size())
        {
            const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
            // An interrupted read matches no branch and is simply tried again.
            if (n < 0 && errno != EINTR)
                reason = errno;
            else if (n == 0)
                reason = EIO; // the file shrank while it was read
            else if (n > 0)
                done += static_cast<std::size_t>(n);
        }
        // No unread (and, in UnsetBytes, unset) bytes are left behind.
        if (reason)
            out->resize(done);
    }
    ::close(fd);
    // Set after the close, which could have changed errno; it is 0 on success.
    errno = reason;
    return reason == 0;
}
} // namespace

bool ReadWholeFile(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>* out)
{
    return ReadWholeFileInto(path, maxSize, out);
}

namespace
{
// Before each large buffer: how it was had (mapped bytes, 0 for the heap).
struct alignas(16) UnsetBufferHeader
{
    std::size_t mapped;
};
} // namespace

void* TakeUnsetBuffer(std::size_t bytes)
{
    const std::size_t whole = bytes + sizeof(UnsetBufferHeader);
    if (whole < bytes)
        return nullptr;
    std::size_t mapped = 0;
    void* memory = MemoryPool::TakeBufferMemory(whole, &mapped);
    if (!memory)
        memory = std::malloc(whole);
    if (!memory)
        return nullptr;
    auto* header = static_cast<UnsetBufferHeader*>(memory);
    header->mapped = mapped;
    return header + 1;
}

void GiveBackUnsetBuffer(void* buffer)
{
    if (!buffer)
        return;
    // Steps back to the header, so the pointer must be one that TakeUnsetBuffer returned; the
    // mapped size kept there decides where the memory goes.
    auto* header = static_cast<UnsetBufferHeader*>(buffer) - 1;
    if (header->mapped)
        MemoryPool::KeepBufferMemory(header, header->mapped);
    else
        std::free(header);
}

bool ReadWholeFile(const std::string& path, std::size_t maxSize, UnsetBytes* out)
{
    return ReadWholeFileInto(path, maxSize, out);
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The reason of the first call that failed is the one kept in errno.
    int failure = 0;
    std::size_t done = 0;
    while (!failure && done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            failure = errno;
        else if (n == 0)
            failure = EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    // The file is closed even after a failure, and a close that fails counts as a failed write
    // unless an earlier reason is already held.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (failure)
        errno = failure;
    return failure == 0;
}
