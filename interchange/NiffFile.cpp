/*
 * Reads and writes chunk files of the RIFX kind, converting between big-endian packed fields on
 * disk and aligned native records in memory. On reading, BeginParse checks the header and
 * ReadNextRecord then takes one record per call, passing fields and tags to bound handlers and
 * counting down the bytes each open list still has. On writing, one chunk at a time is gathered in
 * chunkBuffer, flushed to a memory image, and the image reaches the disk in FinishFile. Both
 * directions share chunkBuffer and the global chunk and tag tables, so handlers and record sizes
 * hold for all NiffFile objects at once.
 */
#include "interchange/NiffFile.h"

#include "interchange/InterchangeMessages.h"
#include "interchange/InterchangeState.h"
#include "model/UserServices.h"
#include "win/files.h"
#include "win/messages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char kNiffNoUsefulData[] = "The NIFF file does not contain any useful data.";
const char kNiffNoRifx[] = "Required record type (RIFX) not found in NIFF file.";
const char kNiffNoMemory[] = "Not enough memory to continue importing NIFF file.";
const char kNiffIncompleteChunkFound[] = "Incomplete record (chunk) found in NIFF file.";
const char kNiffIncompleteChunk[] = "Incomplete record (chunk) encountered in NIFF file.";
const char kNiffIncompleteTag[] = "Incomplete record (ptag) encountered in NIFF file.";
const char kNiffUnknownTag[] = "Incomplete or unknown record (ptag) encountered in NIFF file.";

namespace
{

// Not a chunk of the file: this name is put into chunkBuffer when a list runs out or parsing
// stops, so that code looking at the buffer finds no stale chunk name.
constexpr char kEndOfList[4] = {'e', 'o', 'l', ' '};
constexpr std::uint32_t kSlack = 256;
constexpr std::uint32_t kTagBufferSize = 514;
// Room for the converted fixed part of any chunk (at most nine fields).
constexpr std::uint32_t kFixedRoom = 8 * kNiffMaxChunkFields;

// Bytes a field takes in the file. A RATIONAL is two 16-bit halves, a string offset is as wide as
// the caller says, and the other types carry their width in the low four bits of the enum value.
int FileWidth(NiffFieldType type, int offsetWidth)
{
    switch (type) {
    case NiffFieldType::RATIONAL:
        return 4;
    case NiffFieldType::STROFFSET:
        return offsetWidth;
    default:
        return static_cast<int>(static_cast<std::uint8_t>(type) & 0x0F);
    }
}

int NiffFileNativeWidth(NiffFieldType type)
{
    return FileWidth(type, 4);
}

// Even-width fields other than CHAR8 start at an even offset in a native record. Reader and packer
// must both use this rule, or they would disagree on where a field stands.
bool Aligned(NiffFieldType type)
{
    return type != NiffFieldType::CHAR8 && NiffFileNativeWidth(type) % 2 == 0;
}

// Chunk bodies are padded to an even size: 5 gives 6 and 6 stays 6. The 64-bit type keeps a length
// of 0xFFFFFFFF from wrapping to 0.
std::uint64_t RoundEven(std::uint64_t n)
{
    return (n + 1) & ~std::uint64_t{1};
}

std::uint32_t BigEndian(const std::uint8_t* p, int width)
{
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

void PutBigEndian(std::uint8_t* p, std::uint32_t v, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

// A converted field's value from its native bytes.
std::uint32_t NativeValue(const std::uint8_t* p, int width)
{
    switch (width) {
    case 1:
        return *p;
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Copies through memcpy because a four-byte field may stand at an offset that is only a multiple
// of two.
void StoreNative(std::uint8_t* p, std::uint32_t v, int width)
{
    if (width == 1) {
        *p = static_cast<std::uint8_t>(v);
    } else if (width == 2) {
        const auto s = static_cast<std::uint16_t>(v);
        std::memcpy(p, &s, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

void ShowNiffMessage(const char* message)
{
    char caption[128];
    if (gImportingMusicXml)
        std::snprintf(caption, sizeof caption, "%s", kMusicXmlImportCaption);
    else
        LoadInterchangeString(kStrImportNiffCaption, caption, sizeof caption);
    User().Message(message, caption, win::MB_OK);
}

// The import's text and caption stand in for whichever of the two the writer has not set; without
// a text of its own, its caption is not used either.
void ShowWriteMemoryMessage(const NiffFile* file)
{
    if (!file->writeMemoryText) {
        ShowNiffMessage(kNiffNoMemory);
        return;
    }
    char caption[128];
    LoadInterchangeString(file->writeMemoryCaption ? file->writeMemoryCaption
                                                   : kStrImportNiffCaption,
                          caption, sizeof caption);
    User().Message(file->writeMemoryText, caption, win::MB_OK);
}

} // namespace

// Holds only while the length field is in native order: after ReadNextRecord has converted it, or
// before FlushChunk turns it big-endian.
std::uint32_t NiffChunkContext::Length() const
{
    std::uint32_t v;
    std::memcpy(&v, buffer + 4, 4);
    return v;
}

// Binary search, so the table must stay sorted by the bytes of its names. A name not found gives
// kNiffChunkCount, which is one past the table and has to be tested before indexing.
int FindNiffChunk(const char* fourcc)
{
    int low = 0;
    int high = kNiffChunkCount - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = std::memcmp(NiffChunkTable[mid].fourcc, fourcc, 4);
        if (c == 0)
            return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return kNiffChunkCount;
}

// Ids 1 to 48 are their own index, 255 takes the last entry, and other ids give -1.
int NiffTagIndex(int id)
{
    if (id >= 1 && id <= 48)
        return id;
    if (id == 255)
        return kNiffTagCount - 1;
    return -1;
}

// Size up to the end of the last field, with no padding behind it. A one-byte field followed by a
// RATIONAL gives 1, rounded up to 2, plus 4, which makes 6.
int NiffNativeSize(const NiffFieldType* types, int maxFields)
{
    int offset = 0;
    for (int i = 0; i < maxFields && types[i] != NiffFieldType::END; ++i) {
        if (Aligned(types[i]))
            offset = (offset + 1) & ~1;
        offset += NiffFileNativeWidth(types[i]);
    }
    return offset;
}

// The tables are global, so constructing an object also drops handlers bound for another one. Bind
// handlers after construction.
NiffFile::NiffFile()
{
    ClearBindings();
}

// Closes the file without writing the memory image: output that has not gone through FinishFile is
// lost. The strings and the kept image are freed here because FreeBuffers leaves them alone.
NiffFile::~NiffFile()
{
    if (file)
        std::fclose(file);
    FreeBuffers();
    std::free(strings);
    std::free(kept);
}

int NiffFile::InvokeTagHandler(NiffTagContext*, NiffTagHandler, void*)
{
    return 0;
}

// Runs no handler. ReadNextRecord takes a result other than 1 as a stop, so with this version a
// bound chunk handler ends the parse at its first chunk.
int NiffFile::InvokeChunkHandler(NiffChunkContext*, NiffChunkHandler, void*)
{
    return 0;
}

// A chunk without a handler counts as handled. The context's pointer is set anew for the call
// because the buffer moves when it grows. A handler for a chunk without fixed fields gets null
// data and has to read the context's buffer.
int NiffFile::DispatchChunk(int chunkIndex, NiffChunkHandler handler)
{
    if (!handler)
        return 1;
    const bool hasFields = chunkIndex >= 0 && chunkIndex < kNiffChunkCount &&
                           NiffChunkTable[chunkIndex].fields[0] != NiffFieldType::END;
    chunkContext.buffer = chunkBuffer;
    return InvokeChunkHandler(&chunkContext, handler, hasFields ? chunkBuffer + 8 : nullptr);
}

// Sets both handlers together, so a null one removes an earlier binding. An unknown name changes
// nothing.
void NiffFile::BindChunkHandlers(const char* fourcc, NiffChunkHandler start, NiffChunkHandler end)
{
    const int index = fourcc ? FindNiffChunk(fourcc) : kNiffChunkCount;
    if (index == kNiffChunkCount)
        return;
    NiffChunkTable[index].start = start;
    NiffChunkTable[index].end = end;
}

void NiffFile::BindTagHandler(int id, NiffTagHandler handler)
{
    const int index = NiffTagIndex(id);
    if (index >= 0)
        NiffTagTable[index].handler = handler;
}

void NiffFile::ClearBindings()
{
    for (NiffChunkRecord& r : NiffChunkTable)
        r.start = r.end = nullptr;
    for (NiffTagRecord& r : NiffTagTable)
        r.handler = nullptr;
}

// ---- reading ----------------------------------------------------------------

namespace
{
// The bytes are borrowed, not copied: they must outlive their registration and any stream opened
// on them.
struct HeldBytes
{
    std::string path;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

HeldBytes& Held()
{
    static HeldBytes held;
    return held;
}
} // namespace

// There is one held entry for the whole process, and each call replaces it. Null or empty bytes
// clear it, after which OpenForReading goes to the disk.
void NiffFile::ReadFromBytes(const std::string& nativePath, const std::uint8_t* bytes,
                             std::size_t size)
{
    Held() = bytes && size > 0 ? HeldBytes{nativePath, bytes, size} : HeldBytes{};
}

// Tries the held bytes first, for an exactly equal path, then a memory copy of the disk file, and
// falls back to the disk stream itself when that copy can't be made. The caller gets a stream at
// its start, or null when the file can't be opened.
std::FILE* NiffFile::OpenForReading(const std::string& nativePath)
{
    const HeldBytes& held = Held();
    if (held.bytes && held.path == nativePath)
        if (std::FILE* memory =
                fmemopen(const_cast<std::uint8_t*>(held.bytes), held.size, "rb"))
            return memory;
    std::FILE* disk = std::fopen(nativePath.c_str(), "rb");
    if (!disk)
        return nullptr;
    // The reader seeks and asks for its place at every record: it reads from
    // a copy in memory, where that costs no system call.
    long size = -1;
    // If seeking fails, size stays -1, no memory stream is made and the disk stream is returned.
    if (std::fseek(disk, 0, SEEK_END) == 0)
        size = std::ftell(disk);
    std::rewind(disk);
    // One byte more: a memory stream ends what it holds with a zero byte.
    std::FILE* memory =
        size > 0 ? fmemopen(nullptr, static_cast<std::size_t>(size) + 1, "w+b") : nullptr;
    if (!memory)
        return disk;
    char block[1 << 16];
    std::size_t got = 0;
    long copied = 0;
    while ((got = std::fread(block, 1, sizeof block, disk)) > 0 &&
           std::fwrite(block, 1, got, memory) == got)
        copied += static_cast<long>(got);
    // Only a complete copy may replace the file. A short read or write, or a file that changed its
    // length meanwhile, leaves the disk stream in use.
    const bool whole = copied == size && std::ferror(disk) == 0;
    std::fclose(whole ? disk : memory);
    if (!whole) {
        std::rewind(disk);
        return disk;
    }
    std::rewind(memory);
    return memory;
}

// Clears the pointers in both contexts along with the buffers they point to. A memory image that
// is to survive must be moved out of written first, as FinishFile does.
void NiffFile::FreeBuffers()
{
    std::free(written);
    written = nullptr;
    writtenSize = writtenCapacity = writeAt = 0;
    std::free(chunkBuffer);
    std::free(tagBuffer);
    chunkBuffer = tagBuffer = nullptr;
    chunkCapacity = tagCapacity = 0;
    chunkContext.buffer = nullptr;
    tagContext.buffer = nullptr;
}

// Leaves the file open and listDepth as it was; BeginParse sets the depth back before the next
// parse.
void NiffFile::ResetReader()
{
    FreeBuffers();
    recordPosition = 0;
    std::memset(levelRemainders, 0, sizeof levelRemainders);
    ClearBindings();
}

void NiffFile::CloseReader()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    ResetReader();
}

// Only grows, keeps the old contents and zeroes the new part. The buffer may move, so pointers
// taken into it earlier must be worked out again. On failure the old buffer remains usable.
bool NiffFile::GrowChunkBuffer(std::uint64_t size)
{
    if (size <= chunkCapacity)
        return true;
    if (size > UINT32_MAX)
        return false;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(chunkBuffer, size));
    if (!grown)
        return false;
    std::memset(grown + chunkCapacity, 0, size - chunkCapacity);
    chunkBuffer = grown;
    chunkCapacity = static_cast<std::uint32_t>(size);
    chunkContext.buffer = chunkBuffer;
    return true;
}

bool NiffFile::EnsureTagBuffer()
{
    if (tagBuffer)
        return true;
    tagBuffer = static_cast<std::uint8_t*>(std::calloc(1, kTagBufferSize));
    if (!tagBuffer)
        return false;
    tagCapacity = kTagBufferSize;
    tagContext.buffer = tagBuffer;
    return true;
}

bool NiffFile::ReadRaw(void* destination, std::size_t count)
{
    // The file is this reader's alone: it needs no lock.
    return file && ::fread_unlocked(destination, 1, count, file) == count;
}

// Relies on the fileSize measured by BeginParse. A stream without a known position counts as
// having nothing left.
std::uint64_t NiffFile::BytesLeft()
{
    if (!file)
        return 0;
    const long at = std::ftell(file);
    if (at < 0 || static_cast<std::uint64_t>(at) >= fileSize)
        return 0;
    return fileSize - static_cast<std::uint64_t>(at);
}

// Seeking past the end of a file can succeed, so the distance is checked first. When it is too
// long, the stream is left at its end and later reads fail.
bool NiffFile::SkipRaw(std::uint64_t count)
{
    if (count == 0)
        return true;
    if (count > BytesLeft()) {
        std::fseek(file, 0, SEEK_END);
        return false;
    }
    return std::fseek(file, static_cast<long>(count), SEEK_CUR) == 0;
}

// The file ends where the format allows no end: the caller keeps what the
// handlers built, and learns of it through CutShort.
int NiffFile::EndSilently()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    cutShort = 1;
    if (chunkBuffer)
        std::memcpy(chunkBuffer, kEndOfList, 4);
    return 0;
}

// Keeps and shows only the first message of a parse; later calls just clean up. With closeAndClear
// the file, buffers and handlers go, otherwise the file stays open and the buffer is marked as the
// end of a list. The result is 0 so that callers can return it directly.
int NiffFile::Fail(const char* message, bool closeAndClear)
{
    if (!parseFailure) {
        parseFailure = message;
        if (!quietFailures)
            ShowNiffMessage(message);
    }
    if (closeAndClear) {
        if (file)
            std::fclose(file);
        file = nullptr;
        FreeBuffers();
        ClearBindings();
    } else if (chunkBuffer) {
        std::memcpy(chunkBuffer, kEndOfList, 4);
    }
    return 0;
}

// Reads fields with two positions: count in the packed file data and offset in the aligned native
// record. A one-byte field and a RATIONAL with maxBytes 5 end at count 5 and offset 6; with
// maxBytes 3 only the first is read and 1 is returned. The caller clears the record beforehand and
// skips the unread rest. A short read closes the file and gives -1.
int NiffFile::ReadFields(std::uint8_t* destination, const NiffFieldType* types, int maxFields,
                         int maxBytes)
{
    int offset = 0;
    int count = 0;
    for (int i = 0; i < maxFields && types[i] != NiffFieldType::END; ++i) {
        const NiffFieldType type = types[i];
        const int width = FileWidth(type, stringOffsetWidth);
        // A field that would run past the record is not read.
        if (count + width > maxBytes)
            break;
        if (Aligned(type))
            offset = (offset + 1) & ~1;
        std::uint8_t raw[8];
        if (!ReadRaw(raw, static_cast<std::size_t>(width))) {
            if (file)
                std::fclose(file);
            file = nullptr;
            return -1;
        }
        std::uint8_t* out = destination + offset;
        switch (type) {
        case NiffFieldType::CHAR8:
        case NiffFieldType::FOURCC:
            std::memcpy(out, raw, static_cast<std::size_t>(width));
            break;
        case NiffFieldType::RATIONAL:
            StoreNative(out, BigEndian(raw, 2), 2);
            StoreNative(out + 2, BigEndian(raw + 2, 2), 2);
            break;
        case NiffFieldType::STROFFSET:
            // Two-byte and four-byte offsets both become four bytes here, so handlers see one
            // record layout whatever the file uses.
            StoreNative(out, BigEndian(raw, width), 4);
            break;
        default:
            StoreNative(out, BigEndian(raw, width), width);
            break;
        }
        offset += NiffFileNativeWidth(type);
        count += width;
        if (count >= maxBytes)
            break;
    }
    return count;
}

// Takes entries of eight bytes, a name and a big-endian size, and stores the sizes in the global
// table. They limit how many bytes ReadNextRecord reads as fixed fields, for chunks that come
// later in the file. An incomplete last entry is ignored.
int NiffFile::ApplyChunkLengthTable()
{
    const std::uint32_t length = chunkContext.Length();
    const std::uint8_t* body = chunkBuffer + 8;
    for (std::uint32_t i = 0; i + 8 <= length; i += 8) {
        const char* fourcc = reinterpret_cast<const char*>(body + i);
        const auto size = static_cast<std::int32_t>(BigEndian(body + i + 4, 4));
        const int index = FindNiffChunk(fourcc);
        // A chunk with a fixed part keeps one, and a free-form one stays
        // free-form: the handlers rely on the kind of data they are given.
        if (index == kNiffChunkCount || size < 0 || NiffChunkTable[index].size < 0)
            continue;
        NiffChunkTable[index].size = size;
        // The size of this one record decides the width of string offsets throughout: 10 gives two
        // bytes, 14 gives four.
        if (std::memcmp(fourcc, "part", 4) == 0)
            stringOffsetWidth = size < 14 ? 2 : 4;
    }
    return 1;
}

// Works through what the chunk's padded body holds behind its fixed part. A tag is an id byte, a
// length byte and a payload padded to even, so a length of 3 uses up 2 + 4 = 6 bytes. A 0 stops
// the parse. The results of tag handlers are not looked at.
int NiffFile::ReadTags(std::int64_t remaining)
{
    while (remaining >= 2) {
        if (!EnsureTagBuffer())
            return Fail(kNiffNoMemory, true);
        tagContext.buffer = tagBuffer;
        if (!ReadRaw(tagBuffer, 1))
            return Fail(kNiffIncompleteTag, false);
        if (!ReadRaw(tagBuffer + 1, 1))
            return EndSilently();
        const int id = tagBuffer[0];
        const int length = tagBuffer[1];
        const int padded = (length + 1) & ~1;
        // A tag that runs past its chunk ends the chunk as incomplete.
        if (2 + padded > remaining)
            return Fail(kNiffIncompleteChunk, true);
        const int index = NiffTagIndex(id);
        remaining -= 2 + padded;
        if (padded == 0) {
            if (index >= 0 && NiffTagTable[index].handler)
                InvokeTagHandler(&tagContext, NiffTagTable[index].handler, tagBuffer + 2);
            continue;
        }
        // An unknown tag is stepped over by its length and the rest of the chunk is still read.
        if (index < 0) {
            if (!SkipRaw(static_cast<std::uint64_t>(padded)))
                return Fail(kNiffUnknownTag, true);
            continue;
        }
        // Fields that a short tag leaves out then read as zero instead of as values of the tag
        // before.
        std::memset(tagBuffer + 2, 0, kTagBufferSize - 2);
        const int consumed =
            ReadFields(tagBuffer + 2, NiffTagTable[index].fields, kNiffMaxTagFields, length);
        if (consumed < 0)
            return EndSilently();
        // Passes over fields the table does not know and the padding byte: a length of 3 with one
        // two-byte field read leaves 4 - 2 = 2 bytes.
        if (!SkipRaw(static_cast<std::uint64_t>(padded - consumed)))
            return EndSilently();
        if (NiffTagTable[index].handler)
            InvokeTagHandler(&tagContext, NiffTagTable[index].handler, tagBuffer + 2);
    }
    if (remaining > 0 && !SkipRaw(static_cast<std::uint64_t>(remaining)))
        return EndSilently();
    return 1;
}

// Returns 1 while there may be more to read and 0 at the end, on a failure or when a chunk handler
// asks to stop. A list is entered by one call and left by another, which reads nothing from the
// file and puts the end-of-list name into the buffer.
int NiffFile::ReadNextRecord()
{
    if (file) {
        const long at = std::ftell(file);
        recordPosition = at < 0 ? 0 : static_cast<std::uint32_t>(at);
    }
    // Twelve bytes hold a list header: name, length and list type. Chunks that need more enlarge
    // the buffer below.
    if (!chunkBuffer) {
        if (!GrowChunkBuffer(12))
            return Fail(kNiffNoMemory, true);
    } else if (levelRemainders[listDepth] == 0) {
        // Leaves one level per call, so lists that end at the same place are reported one after
        // the other. Leaving the outermost list brings the depth to 0 and ends the parse.
        if (listDepth > 0)
            --listDepth;
        std::memcpy(chunkBuffer, kEndOfList, 4);
        return listDepth > 0;
    }
    if (!file) {
        std::memcpy(chunkBuffer, kEndOfList, 4);
        return 0;
    }
    if (!ReadRaw(chunkBuffer, 4))
        return EndSilently();
    std::uint8_t lengthBytes[4];
    if (!ReadRaw(lengthBytes, 4))
        return Fail(kNiffIncompleteChunkFound, false);
    const std::uint32_t length = BigEndian(lengthBytes, 4);
    std::memcpy(chunkBuffer + 4, &length, 4);
    const std::uint64_t body = RoundEven(length);
    const auto padded = static_cast<std::int64_t>(8 + body);
    std::int64_t& remainder = levelRemainders[listDepth];
    // The whole record, header and padding included, is charged to the enclosing list before its
    // contents are read, so nothing is charged again when an inner list ends. A record longer than
    // its list brings the remainder to 0, which ends that list.
    remainder = remainder < padded ? 0 : remainder - padded;

    if (std::memcmp(chunkBuffer, "RIFX", 4) == 0 || std::memcmp(chunkBuffer, "LIST", 4) == 0) {
        if (listDepth + 1 >= kNiffMaxLevels)
            return Fail(kNiffIncompleteChunk, true);
        if (!ReadRaw(chunkBuffer + 8, 4))
            return EndSilently();
        ++listDepth;
        // The list's length covers the four type bytes just read. A length of 30 leaves 26 for its
        // records, and a length of 4 is an empty list that ends on the next call.
        levelRemainders[listDepth] =
            length < 4 ? 0 : static_cast<std::int64_t>(RoundEven(length - 4));
        return 1;
    }

    const int index = FindNiffChunk(reinterpret_cast<const char*>(chunkBuffer));
    // Unknown chunks are skipped and parsing goes on, with their name and length still in the
    // buffer.
    if (index == kNiffChunkCount) {
        if (!SkipRaw(body))
            return Fail(kNiffIncompleteChunk, true);
        return 1;
    }
    const NiffChunkRecord& record = NiffChunkTable[index];
    // A negative size marks a free-form chunk, whose whole body is read unconverted.
    if (record.size < 0) {
        // The buffer never grows past what the file still holds.
        if (body > BytesLeft())
            return Fail(kNiffIncompleteChunk, true);
        if (!GrowChunkBuffer(8 + body + kSlack))
            return Fail(kNiffNoMemory, true);
        if (!ReadRaw(chunkBuffer + 8, body))
            return Fail(kNiffIncompleteChunk, true);
        if (std::memcmp(record.fourcc, "clt ", 4) == 0)
            return ApplyChunkLengthTable();
        // A free-form chunk has no tags, so its start and end handlers run back to back on the
        // same data.
        if (DispatchChunk(index, record.start) != 1)
            return 0;
        return DispatchChunk(index, record.end) == 1;
    }

    // Only the converted fixed part goes into this buffer; tags pass through tagBuffer. The room
    // needed therefore doesn't depend on the length the file gives.
    if (!GrowChunkBuffer(8 + kFixedRoom + kSlack))
        return Fail(kNiffNoMemory, true);
    std::memset(chunkBuffer + 8, 0, kFixedRoom);
    // The fixed part ends at the table's size or the chunk's own length, whichever is smaller.
    // Bytes of the body beyond it are read as tags.
    const int maxBytes = static_cast<int>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(record.size), std::min<std::uint64_t>(length, INT_MAX)));
    const int consumed = ReadFields(chunkBuffer + 8, record.fields, kNiffMaxChunkFields, maxBytes);
    if (consumed < 0)
        return EndSilently();
    // The order is start handler, tag handlers, end handler, so a handler can gather the tags
    // between start and end. A refusal by the start handler stops the parse before the tags are
    // read.
    if (DispatchChunk(index, record.start) != 1)
        return 0;
    if (!ReadTags(static_cast<std::int64_t>(body) - consumed))
        return 0;
    return DispatchChunk(index, NiffChunkTable[index].end) == 1;
}

// The file must be open and the handlers bound before this call. It resets the state of an earlier
// parse, measures the file for BytesLeft and reads just the outermost header, which has to be
// RIFX. On failure the file is closed and the handlers are cleared.
int NiffFile::BeginParse()
{
    parseFailure = nullptr;
    cutShort = 0;
    listDepth = 0;
    std::memset(levelRemainders, 0, sizeof levelRemainders);
    if (!file) {
        Fail(kNiffNoUsefulData, true);
        return 0;
    }
    std::rewind(file);
    fileSize = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        fileSize = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }
    std::rewind(file);
    // The count must start above zero: with a chunk buffer left from before, ReadNextRecord would
    // take zero for the end of a list and read nothing.
    levelRemainders[0] = 14;
    const int read = ReadNextRecord();
    // Some failures leave the file open. Passing the same message again shows nothing new but
    // closes and frees what is left.
    if (parseFailure) {
        Fail(parseFailure, true);
        return 0;
    }
    if (!read || !chunkBuffer) {
        Fail(kNiffNoUsefulData, true);
        return 0;
    }
    if (std::memcmp(chunkBuffer, "RIFX", 4) != 0) {
        Fail(kNiffNoRifx, true);
        return 0;
    }
    return 1;
}

// Drops buffers and handlers but leaves the file open; CloseReader closes it.
void NiffFile::EndParse()
{
    ResetReader();
}

// Returns 1 once the header has been accepted, even if a later record ended the parse. What went
// wrong then is told by parseFailure and cutShort.
int NiffFile::ParseFile()
{
    if (!BeginParse())
        return 0;
    while (ReadNextRecord()) {
    }
    EndParse();
    return 1;
}

// Gives an empty string for a missing table, an offset outside it or text with no closing zero
// inside it. The pointer leads into the table and lasts only until the table is reallocated.
const char* NiffFile::GetString(std::int32_t offset) const
{
    if (!strings || offset < 0 || static_cast<std::uint32_t>(offset) >= stringSize)
        return "";
    const char* text = reinterpret_cast<const char*>(strings) + offset;
    if (!std::memchr(text, 0, stringSize - static_cast<std::uint32_t>(offset)))
        return "";
    return text;
}

// ---- writing ----------------------------------------------------------------

int NiffFile::PackedSize(const NiffFieldType* types, int maxFields, int maxBytes)
{
    int count = 0;
    for (int i = 0; i < maxFields && types[i] != NiffFieldType::END; ++i) {
        // Written files have four-byte string offsets, whatever width the last file read had.
        const int width = FileWidth(types[i], 4);
        if (count + width > maxBytes)
            break;
        count += width;
        if (count >= maxBytes)
            break;
    }
    return count;
}

// The reverse of ReadFields: takes an aligned native record and writes its fields without gaps.
// The six native bytes of a time slice, with the type at 0 and the fraction at 2 to 5, become five
// bytes in the file.
int NiffFile::PackFields(const void* native, std::uint8_t* destination,
                         const NiffFieldType* types, int maxFields, int maxBytes)
{
    const auto* in = static_cast<const std::uint8_t*>(native);
    int offset = 0;
    int count = 0;
    for (int i = 0; i < maxFields && types[i] != NiffFieldType::END; ++i) {
        const NiffFieldType type = types[i];
        const int width = FileWidth(type, 4);
        if (count + width > maxBytes)
            break;
        if (Aligned(type))
            offset = (offset + 1) & ~1;
        const std::uint8_t* field = in + offset;
        std::uint8_t* out = destination + count;
        switch (type) {
        case NiffFieldType::CHAR8:
        case NiffFieldType::FOURCC:
            std::memcpy(out, field, static_cast<std::size_t>(width));
            break;
        case NiffFieldType::RATIONAL:
            PutBigEndian(out, NativeValue(field, 2), 2);
            PutBigEndian(out + 2, NativeValue(field + 2, 2), 2);
            break;
        default:
            PutBigEndian(out, NativeValue(field, width), width);
            break;
        }
        offset += NiffFileNativeWidth(type);
        count += width;
        if (count >= maxBytes)
            break;
    }
    return count;
}

// Opens and so empties the target file at once, but the content stays in memory until FinishFile.
// Handlers are dropped, since a reader and a writer share the tables and buffers.
bool NiffFile::CreateFile(const char* path)
{
    if (file)
        std::fclose(file);
    file = nullptr;
    ResetReader();
    if (!GrowChunkBuffer(12) || !EnsureTagBuffer()) {
        FreeBuffers();
        return false;
    }
    const std::string native = path ? win::FindExistingPath(path) : std::string();
    file = path ? std::fopen(native.c_str(), "wb") : nullptr;
    if (!file) {
        NoteFileError(errno);
        FreeBuffers();
        return false;
    }
    // Sizes a file's chunk length table changed go back to the built-in ones.
    for (NiffChunkRecord& r : NiffChunkTable)
        if (r.size >= 0)
            r.size = PackedSize(r.fields, kNiffMaxChunkFields, INT_MAX);
    writtenSize = writeAt = 0;
    writerDepth = 0;
    // Level 0 is the outermost form at offset 0. Its count starts at 4 for the form type, which
    // belongs to the length; the length in the header is only a placeholder until EndList patches
    // it.
    writerListStarts[0] = 0;
    writerListCounts[0] = 4;
    chunkPending = 0;
    static constexpr std::uint8_t kFormHeader[12] = {'R', 'I', 'F', 'X', 4, 0, 0, 0,
                                                     'N', 'I', 'F', 'F'};
    return WriteBytes(kFormHeader, sizeof kFormHeader) != 0;
}

// Largest size in bytes the output may reach; the maximum value means no limit. Passing it fails
// in the same way as running out of memory.
std::uint64_t gNiffWriteLimit = UINT64_MAX;

// Writes at writeAt, which may lie inside the image when a length is patched, while writtenSize
// keeps the furthest end. Capacity at least doubles and starts at 65536 bytes. A failure closes
// the file, so later writes fail too and FinishFile returns 0.
int NiffFile::WriteBytes(const void* bytes, std::size_t count)
{
    if (!file)
        return 0;
    const bool fits = gNiffWriteLimit == UINT64_MAX || writeAt + count <= gNiffWriteLimit;
    const std::size_t end = writeAt + count;
    if (fits && end > writtenCapacity) {
        const std::size_t capacity = std::max({end, writtenCapacity * 2, std::size_t{1} << 16});
        if (auto* grown = static_cast<std::uint8_t*>(std::realloc(written, capacity))) {
            written = grown;
            writtenCapacity = capacity;
        }
    }
    if (!fits || end > writtenCapacity) {
        std::fclose(file);
        file = nullptr;
        return 0;
    }
    std::memcpy(written + writeAt, bytes, count);
    writeAt = end;
    writtenSize = std::max(writtenSize, end);
    return 1;
}

// Turns the length big-endian and appends the chunk to the image. The padding byte is left out of
// the chunk's own length but counts for the list around it: a length of 5 writes 14 bytes and adds
// 14 to the list. Nothing may be added to the chunk afterwards, which chunkPending guards.
int NiffFile::FlushChunk()
{
    if (!chunkPending)
        return 1;
    chunkPending = 0;
    std::uint32_t length;
    std::memcpy(&length, chunkBuffer + 4, 4);
    const std::uint32_t total = 8 + length + (length & 1);
    if (!GrowChunkBuffer(std::uint64_t{total}))
        return 0;
    if (length & 1)
        chunkBuffer[8 + length] = 0;
    PutBigEndian(chunkBuffer + 4, length, 4);
    if (!WriteBytes(chunkBuffer, total))
        return 0;
    if (writerDepth >= 0)
        writerListCounts[writerDepth] += total;
    return 1;
}

// Flushes the previous chunk first, so callers may start chunks one after another. The new chunk
// stays open for tags or data until the next flush. The fixed record must have the aligned native
// layout; a null one gives an empty body.
int NiffFile::BeginChunk(const char* fourcc, const void* fixed)
{
    if (chunkPending && !FlushChunk())
        return 0;
    if (!file || !fourcc)
        return 0;
    const int index = FindNiffChunk(fourcc);
    if (index == kNiffChunkCount)
        return 0;
    const NiffChunkRecord& record = NiffChunkTable[index];
    std::uint32_t length = 0;
    const int packed = record.size >= 0 && fixed
                           ? PackedSize(record.fields, kNiffMaxChunkFields, INT_MAX)
                           : 0;
    // Adding 9 and clearing the lowest bit rounds header plus fields up to even, so the padding
    // byte has room: 5 packed bytes give 14.
    if (!GrowChunkBuffer(((9u + static_cast<std::uint32_t>(packed)) & ~1u) + kSlack)) {
        ShowWriteMemoryMessage(this);
        return 0;
    }
    std::memcpy(chunkBuffer, record.fourcc, 4);
    if (packed > 0)
        length = static_cast<std::uint32_t>(
            PackFields(fixed, chunkBuffer + 8, record.fields, kNiffMaxChunkFields, packed));
    std::memcpy(chunkBuffer + 4, &length, 4);
    chunkPending = 1;
    return 1;
}

// Adds to the open chunk and fails without one. A null record writes a tag of length 0.
int NiffFile::WriteTag(int id, const void* fields)
{
    id &= 0xFF;
    const int index = NiffTagIndex(id);
    if (index < 0 || !chunkPending)
        return 0;
    const NiffTagRecord& record = NiffTagTable[index];
    const int tagLength = fields ? PackedSize(record.fields, kNiffMaxTagFields, 256) : 0;
    std::uint32_t length;
    std::memcpy(&length, chunkBuffer + 4, 4);
    // Room for the chunk so far, two tag header bytes and the padded fields: a length of 4 and a
    // tag of 3 give 18, which is 8 + 4 + 2 + 3 + 1.
    if (!GrowChunkBuffer(((std::uint64_t{length} + 11 + static_cast<std::uint32_t>(tagLength)) &
                          ~std::uint64_t{1}) +
                         kSlack)) {
        ShowWriteMemoryMessage(this);
        return 0;
    }
    // Worked out only after growing, since growing may move the buffer.
    std::uint8_t* out = chunkBuffer + 8 + length;
    out[0] = static_cast<std::uint8_t>(id);
    out[1] = static_cast<std::uint8_t>(tagLength);
    if (tagLength > 0)
        PackFields(fields, out + 2, record.fields, kNiffMaxTagFields, tagLength);
    // The padding byte counts in the chunk's length but not in the tag's: a tag length of 3 adds 6
    // bytes.
    std::uint32_t added = 2 + static_cast<std::uint32_t>(tagLength);
    if (tagLength & 1)
        out[added++] = 0;
    length += added;
    std::memcpy(chunkBuffer + 4, &length, 4);
    return 1;
}

// Adds bytes as they are, without padding, so pieces follow each other directly. A null pointer is
// accepted only with a count of 0.
int NiffFile::AppendChunkData(const void* bytes, std::uint32_t count)
{
    if (!chunkPending || (count && !bytes))
        return 0;
    std::uint32_t length;
    std::memcpy(&length, chunkBuffer + 4, 4);
    if (!GrowChunkBuffer(((std::uint64_t{length} + 9 + count) & ~std::uint64_t{1}) + kSlack)) {
        ShowWriteMemoryMessage(this);
        return 0;
    }
    if (count)
        std::memcpy(chunkBuffer + 8 + length, bytes, count);
    length += count;
    std::memcpy(chunkBuffer + 4, &length, 4);
    return 1;
}

// Stores the closing zero as part of the text: "ab" has length 3 and takes four bytes with
// padding. Null is written as empty text. The result is 1 in all cases and does not tell whether
// anything was written.
int NiffFile::WriteTextChunk(const char* fourcc, const char* text)
{
    if (!fourcc || FindNiffChunk(fourcc) == kNiffChunkCount)
        return 1;
    const char* body = text ? text : "";
    if (BeginChunk(fourcc, nullptr))
        if (AppendChunkData(body, static_cast<std::uint32_t>(std::strlen(body) + 1)))
            FlushChunk();
    return 1;
}

// Lists the sizes of the whole table as they stand after CreateFile. Negative sizes of free-form
// chunks are written too, and ApplyChunkLengthTable passes over them when reading.
int NiffFile::WriteChunkLengthTable()
{
    if (!BeginChunk("clt ", nullptr))
        return 0;
    for (const NiffChunkRecord& r : NiffChunkTable) {
        std::uint8_t entry[8];
        std::memcpy(entry, r.fourcc, 4);
        PutBigEndian(entry + 4, static_cast<std::uint32_t>(r.size), 4);
        if (!AppendChunkData(entry, 8))
            return 0;
    }
    return FlushChunk();
}

int NiffFile::BeginList(const char* type)
{
    if (chunkPending && !FlushChunk())
        return 0;
    if (!file || !type || writerDepth < 0 || writerDepth + 1 >= kNiffMaxLevels)
        return 0;
    // Taken after the flush, because the pending chunk moves writeAt. EndList needs the exact
    // place of this header to patch the length.
    const std::size_t at = writeAt;
    std::uint8_t header[12] = {'L', 'I', 'S', 'T', 4, 0, 0, 0};
    std::memcpy(header + 8, type, 4);
    if (!WriteBytes(header, sizeof header))
        return 0;
    ++writerDepth;
    writerListStarts[writerDepth] = static_cast<std::uint32_t>(at);
    writerListCounts[writerDepth] = 4;
    return 1;
}

// Closes the innermost list by going back to its length field. Closing level 0 completes the outer
// form and leaves writerDepth at -1, after which no list can be opened.
int NiffFile::EndList()
{
    if (chunkPending && !FlushChunk())
        return 0;
    if (!file || writerDepth < 0)
        return 0;
    std::uint8_t count[4];
    PutBigEndian(count, writerListCounts[writerDepth], 4);
    writeAt = std::size_t{writerListStarts[writerDepth]} + 4;
    const int patched = WriteBytes(count, 4);
    // Back to the end of the image; otherwise the next chunk would overwrite the start of the
    // list.
    writeAt = writtenSize;
    if (!patched)
        return 0;
    // The enclosing list also holds this list's name and length field. A list with one chunk of 14
    // bytes has a count of 4 + 14 = 18 and adds 26.
    if (writerDepth > 0)
        writerListCounts[writerDepth - 1] += writerListCounts[writerDepth] + 8;
    --writerDepth;
    return 1;
}

// Closes the lists still open, then writes the image to the file in one go. A 1 means that each
// step worked, including the close. Buffers and handlers are gone afterwards in either case.
int NiffFile::FinishFile()
{
    if (!file)
        return 0;
    int ok = FlushChunk();
    // EndList fails here only through WriteBytes, which closes the file, so the loop can't run
    // forever.
    while (file && writerDepth >= 0)
        if (!EndList())
            ok = 0;
    if (file && std::fwrite(written, 1, writtenSize, file) != writtenSize)
        ok = 0;
    // The close is checked as well, since buffered bytes may fail to reach the disk only then.
    if (!file || std::fclose(file) != 0)
        ok = 0;
    file = nullptr;
    writerDepth = 0;
    std::free(kept);
    kept = nullptr;
    keptSize = 0;
    // Ownership of the image passes to kept. Clearing written keeps FreeBuffers from freeing it.
    if (ok && keepWritten)
    {
        kept = written;
        keptSize = writtenSize;
        written = nullptr;
    }
    FreeBuffers();
    ClearBindings();
    return ok;
}

// Writes ticks as a fraction of 4096, halved to lowest terms: 3072 gives 3/4, 6144 gives 3/2 and 0
// gives 0/1. Both halves are stored in 16 bits, so the reduced numerator has to fit. The chunk
// stays open so that tags such as the placement can follow.
int NiffFile::WriteTimeSlice(std::uint8_t type, std::int32_t ticks)
{
    std::int32_t numerator = ticks;
    std::int32_t denominator = ticks == 0 ? 1 : 4096;
    while (numerator % 2 == 0 && denominator % 2 == 0) {
        numerator /= 2;
        denominator /= 2;
    }
    std::uint8_t record[6] = {};
    record[0] = type;
    StoreNative(record + 2, static_cast<std::uint32_t>(numerator), 2);
    StoreNative(record + 4, static_cast<std::uint32_t>(denominator), 2);
    return BeginChunk("tmsl", record);
}

int NiffFile::WritePlacementTag(std::int16_t x, std::int16_t y)
{
    std::int16_t record[2] = {x, y};
    return WriteTag(1, record);
}

// Packs the tag's fields straight from the native bytes of the value, so it suits tags whose
// record takes at most four bytes. On a little-endian machine a narrower field gets the low part.
int NiffFile::WriteValueTag(int id, std::uint32_t value)
{
    return WriteTag(id, &value);
}

int NiffFile::WriteEmptyTag(int id)
{
    return WriteTag(id, nullptr);
}

// The record is two single bytes followed by a 16-bit number in native order. The flag adds tag 21
// while the chunk is still open, before the flush.
int NiffFile::WriteBarline(std::uint8_t type, int flag)
{
    std::uint8_t record[4] = {type, 1, 0, 0};
    StoreNative(record + 2, 1, 2);
    if (!BeginChunk("barl", record))
        return 0;
    if (flag)
        WriteValueTag(21, 1);
    return FlushChunk();
}

int NiffFile::WriteRepeat(std::int16_t value16, std::uint8_t value8)
{
    std::uint8_t record[3] = {};
    StoreNative(record, static_cast<std::uint16_t>(value16), 2);
    record[2] = value8;
    if (!BeginChunk("rept", record))
        return 0;
    return FlushChunk();
}

// ---- string table -------------------------------------------------------------

std::int32_t NiffFile::FindStringFrom(const char* text, std::int32_t offset) const
{
    // The offset must be the start of a string; the walk goes from string to string until an empty
    // one and gives -1 without a match. Tables built by AddStringEx have an empty string at 0, so
    // a search through them starts at 1.
    if (!text || !*text || !strings || offset < 0)
        return -1;
    const char* table = reinterpret_cast<const char*>(strings);
    std::uint32_t at = static_cast<std::uint32_t>(offset);
    while (at < stringSize && table[at] != 0) {
        const std::size_t n = strnlen(table + at, stringSize - at);
        if (at + n == stringSize)
            return -1;
        if (std::strcmp(table + at, text) == 0)
            return static_cast<std::int32_t>(at);
        at += static_cast<std::uint32_t>(n) + 1;
    }
    return -1;
}

// Byte 0 stays zero, so offset 0 can mean no string; it is returned for empty text and on failure.
// Strings follow from 1, with one more zero behind the last. Adding "ab" to an empty table gives
// offset 1 and size 5, and "c" then lands at 4. Unless duplicates are allowed, an equal string's
// offset is returned.
std::int32_t NiffFile::AddStringEx(const char* text, bool allowDuplicate)
{
    if (!text || !*text)
        return 0;
    if (!strings) {
        strings = static_cast<std::uint8_t*>(std::calloc(1, 2));
        if (!strings)
            return 0;
        stringSize = 2;
    }
    const char* table = reinterpret_cast<const char*>(strings);
    std::uint32_t at = 1;
    while (at < stringSize && table[at] != 0) {
        const std::size_t n = strnlen(table + at, stringSize - at);
        if (!allowDuplicate && at + n < stringSize && std::strcmp(table + at, text) == 0)
            return static_cast<std::int32_t>(at);
        at += static_cast<std::uint32_t>(n) + 1;
    }
    if (at >= stringSize)
        at = stringSize - 1;
    const std::size_t length = std::strlen(text);
    // The two extra bytes are the string's own closing zero and the empty string that ends the
    // table.
    const std::uint64_t size = std::uint64_t{at} + length + 2;
    if (size > INT32_MAX)
        return 0;
    // The table may move here: pointers from GetString become stale, and the text to add must not
    // lie in the table itself.
    auto* grown = static_cast<std::uint8_t*>(std::realloc(strings, size));
    if (!grown)
        return 0;
    strings = grown;
    stringSize = static_cast<std::uint32_t>(size);
    std::memcpy(strings + at, text, length + 1);
    strings[at + length + 1] = 0;
    return static_cast<std::int32_t>(at);
}
