#pragma once
// Byte streams of the score file. The reader works on the whole file held
// in memory, so that every read is bounded by what is left of it; the
// writer collects the file in memory and puts it on disk in one piece.
#include "model/ModeFlags.h" // gFileIOActive, gSavingDocument
#include "model/ScoreStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The inner number of the last failed read step whose section gives the
// user a number of its own (a staff measure record fails as 2662); 0 when
// none. It goes to the error report, not to the message.
extern int gFileErrorDetail;

// The error number of the last failed read step, 0 before a load starts.
extern int gFileErrorLine;
// Set by the emergency save after a fatal error; a save or load running
// meanwhile gives up. Cleared when a file is opened.
extern std::uint8_t gEmergencySaveFlag;

class ScoreFileReader final : public ScoreStream
{
  public:
    ScoreFileReader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::size_t ReadBytes(void* out, std::size_t count) override
    {
        const std::size_t n = count < Remaining() ? count : Remaining();
        if (n)
            std::memcpy(out, data + position, n);
        position += n;
        return n;
    }
    std::size_t WriteBytes(const void*, std::size_t) override { return 0; }

    bool U8(std::uint8_t* value) { return Bytes(value, 1); }
    bool I8(std::int8_t* value)
    {
        std::uint8_t b;
        if (!U8(&b))
            return false;
        *value = static_cast<std::int8_t>(b);
        return true;
    }
    bool U16(std::uint16_t* value)
    {
        if (Remaining() < 2)
            return false;
        *value = static_cast<std::uint16_t>(data[position] | data[position + 1] << 8);
        position += 2;
        return true;
    }
    bool I16(std::int16_t* value)
    {
        std::uint16_t v;
        if (!U16(&v))
            return false;
        *value = static_cast<std::int16_t>(v);
        return true;
    }
    bool U32(std::uint32_t* value)
    {
        if (Remaining() < 4)
            return false;
        const std::uint8_t* b = data + position;
        *value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                 static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        position += 4;
        return true;
    }
    bool I32(std::int32_t* value)
    {
        std::uint32_t v;
        if (!U32(&v))
            return false;
        *value = static_cast<std::int32_t>(v);
        return true;
    }
    // Exactly count bytes, or nothing consumed.
    bool Bytes(void* out, std::size_t count)
    {
        if (count > Remaining())
            return false;
        if (count != 0)
            std::memcpy(out, data + position, count);
        position += count;
        return true;
    }
    // Passes over count bytes; false, with nothing consumed, when fewer are left.
    bool Skip(std::size_t count)
    {
        if (count > Remaining())
            return false;
        position += count;
        return true;
    }
    // A four-character section tag compared without regard to case; false
    // when the bytes cannot be read. *matches tells whether it is the tag.
    bool Tag(const char* tag, bool* matches);
    // Nothing left: where an optional section may start, that is success.
    bool AtEnd() const { return position >= size; }
    std::size_t Remaining() const { return size - position; }
    std::size_t Position() const { return position; }
    // The unread bytes, which Remaining counts.
    const std::uint8_t* Here() const { return data + position; }

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

class ScoreFileWriter final : public ScoreStream
{
  public:
    // A writer starts on the buffer the last one left (emptied), so that
    // save after save writes into memory that is already there.
    ScoreFileWriter();
    ~ScoreFileWriter();
    ScoreFileWriter(const ScoreFileWriter&) = delete;
    ScoreFileWriter& operator=(const ScoreFileWriter&) = delete;

    std::size_t ReadBytes(void*, std::size_t) override { return 0; }
    std::size_t WriteBytes(const void* bytes, std::size_t count) override;

    bool U8(std::uint8_t value)
    {
        if (!HasRoom(1))
            return WriteBytes(&value, 1) == 1;
        bytes.push_back(value);
        return true;
    }
    bool I8(std::int8_t value) { return U8(static_cast<std::uint8_t>(value)); }
    bool U16(std::uint16_t value)
    {
        // Byte by byte: a two-byte range insert costs a call and a copy.
        if (!HasRoom(2))
            return U16Slow(value);
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        return true;
    }
    bool I16(std::int16_t value) { return U16(static_cast<std::uint16_t>(value)); }
    bool U32(std::uint32_t value);
    bool I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
    bool Bytes(const void* data, std::size_t count)
    {
        // Most writes are a few bytes into room the buffer has already.
        if (HasRoom(count))
        {
            const auto* from = static_cast<const std::uint8_t*>(data);
            bytes.insert(bytes.end(), from, from + count);
            return true;
        }
        return WriteBytes(data, count) == count;
    }
    // Room for size bytes in one allocation, so that a file of about that
    // size is written without the buffer moving.
    void Reserve(std::size_t size);

    // From now on the bytes also go to the open file as they are made, a
    // large piece at a time, each piece sent on its way to the disk at
    // once, so that the flush after the last byte has little left to wait
    // for. The buffer still keeps every byte.
    void StreamTo(int fd);
    // Puts the bytes the file lacks there; false, with errno set, when a
    // write to the file failed, then or earlier. Streaming ends.
    bool FinishStream();

    std::vector<std::uint8_t> bytes;
    static constexpr std::size_t kFirstReserve = std::size_t{1} << 20;
    // Writes fail once the file would grow past this; tests use it to make
    // a write fail at a chosen byte.
    std::size_t limit = SIZE_MAX;

  private:
    // Room for count more bytes without growing, passing the limit or
    // filling the piece to be streamed.
    bool HasRoom(std::size_t count) const
    {
        const std::size_t at = bytes.size();
        return count <= bytes.capacity() - at && limit >= at && count <= limit - at &&
               count <= streamMark - at;
    }
    bool U16Slow(std::uint16_t value);
    void Drain();

    static constexpr std::size_t kStreamPiece = std::size_t{4} << 20;
    int streamFd = -1;
    int streamError = 0;
    std::size_t streamed = 0;
    // The size at which the next piece goes to the file; never below the
    // buffer's size, SIZE_MAX when not streaming.
    std::size_t streamMark = SIZE_MAX;
};

// A buffer of at least bytes bytes that need not be zero: a large one
// takes the memory a closed score or an earlier large buffer left (no fresh
// pages to clear); given back with GiveBackUnsetBuffer.
void* TakeUnsetBuffer(std::size_t bytes);
void GiveBackUnsetBuffer(void* buffer);
constexpr std::size_t kLargeUnsetBuffer = std::size_t{2} << 20;

// Leaves bytes a resize adds unset: a buffer read into need not be
// cleared first.
template <typename T> struct UnsetAllocator : std::allocator<T>
{
    template <typename U> struct rebind
    {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U> UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n < kLargeUnsetBuffer / sizeof(T))
            return std::allocator<T>::allocate(n);
        if (void* buffer = TakeUnsetBuffer(n * sizeof(T)))
            return static_cast<T*>(buffer);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n < kLargeUnsetBuffer / sizeof(T))
            std::allocator<T>::deallocate(p, n);
        else
            GiveBackUnsetBuffer(p);
    }
    template <typename U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
// A file's bytes as a load holds them.
using UnsetBytes = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

// The file's bytes, at most maxSize of them; false when it cannot be read
// or is larger, with errno telling why (EISDIR for a folder, EINVAL for
// anything else that is not a plain file, EFBIG for a larger file, EIO
// when it shrank while it was read). On failure the buffer's contents are
// unspecified.
bool ReadWholeFile(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>* out);
bool ReadWholeFile(const std::string& path, std::size_t maxSize, UnsetBytes* out);
// Creates or replaces the file with the bytes and flushes them to the disk.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
