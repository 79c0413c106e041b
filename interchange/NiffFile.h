#pragma once
// The NIFF codec: a table-driven reader and writer of the RIFX container with
// NIFF's chunks and tags. Only one NIFF file is read or written at a time: the
// chunk and tag tables, with their handler bindings and fixed sizes, are
// shared by every NiffFile.
#include <cstdint>
#include <cstdio>
#include <string>

enum class NiffFieldType : std::uint8_t
{
    END = 0x00,
    BYTE = 0x01,
    SIGNEDBYTE = 0x11,
    SHORT = 0x12,
    LONG = 0x14,
    RATIONAL = 0x16,
    FONTIDX = 0x82,
    STROFFSET = 0x84,
    FOURCC = 0x44,
    CHAR8 = 0x08,
};

class NiffFile;

// What a chunk handler reaches: the chunk buffer (FOURCC, native length,
// data from byte 8). It follows the buffer when the buffer moves.
struct NiffChunkContext
{
    NiffFile* file;
    std::uint8_t* buffer;

    const char* Fourcc() const { return reinterpret_cast<const char*>(buffer); }
    std::uint32_t Length() const;
    std::uint8_t* Data() const { return buffer + 8; }
};

// What a tag handler reaches: the tag buffer (id, length, converted fields).
struct NiffTagContext
{
    NiffFile* file;
    std::uint8_t* buffer;

    std::uint8_t Id() const { return buffer[0]; }
    std::uint8_t Length() const { return buffer[1]; }
    std::uint8_t* Data() const { return buffer + 2; }
};

// Handlers are member operations of the deriving reader, bound with
// static_cast to these types.
using NiffChunkHandler = int (NiffFile::*)(NiffChunkContext* context, void* data);
using NiffTagHandler = int (NiffFile::*)(NiffTagContext* context, void* data);

constexpr int kNiffChunkCount = 80;
constexpr int kNiffTagCount = 50;
constexpr int kNiffMaxChunkFields = 9;
constexpr int kNiffMaxTagFields = 7;
constexpr int kNiffMaxLevels = 16; // the form and 15 nested lists

struct NiffChunkRecord
{
    char fourcc[4];
    std::int32_t size; // fixed part in the file; -1 free-form, 0 tags only
    NiffFieldType fields[kNiffMaxChunkFields + 1];
    NiffChunkHandler start;
    NiffChunkHandler end;
};

struct NiffTagRecord
{
    std::uint8_t id;
    NiffFieldType fields[kNiffMaxTagFields + 1];
    NiffTagHandler handler;
};

extern NiffChunkRecord NiffChunkTable[kNiffChunkCount];
extern NiffTagRecord NiffTagTable[kNiffTagCount];

// Index of a FOURCC in NiffChunkTable, kNiffChunkCount when it is not there.
int FindNiffChunk(const char* fourcc);
// Index of a tag id in NiffTagTable, -1 for an id without a record.
int NiffTagIndex(int id);
// Bytes the fields take in memory once converted (STROFFSET as 4).
int NiffNativeSize(const NiffFieldType* types, int maxFields);

class NiffFile
{
  public:
    NiffFile();
    virtual ~NiffFile();
    NiffFile(const NiffFile&) = delete;
    NiffFile& operator=(const NiffFile&) = delete;

    virtual int InvokeTagHandler(NiffTagContext* context, NiffTagHandler handler, void* data);
    virtual int InvokeChunkHandler(NiffChunkContext* context, NiffChunkHandler handler,
                                   void* data);
    virtual int DispatchChunk(int chunkIndex, NiffChunkHandler handler);

    // ---- reading
    int ParseFile();
    // The steps of ParseFile around its record loop, for readers that watch
    // the records go by: BeginParse reads the form header (0 when the file is
    // unusable, message shown), EndParse frees the buffers and bindings.
    int BeginParse();
    void EndParse();
    int ReadNextRecord();
    int ReadFields(std::uint8_t* destination, const NiffFieldType* types, int maxFields,
                   int maxBytes);
    int ApplyChunkLengthTable();
    static void BindChunkHandlers(const char* fourcc, NiffChunkHandler start,
                                  NiffChunkHandler end);
    static void BindTagHandler(int id, NiffTagHandler handler);
    static void ClearBindings();
    void ResetReader();
    void CloseReader();
    const char* GetString(std::int32_t offset) const;

    // ---- writing
    bool CreateFile(const char* path);
    int BeginList(const char* type);
    int EndList();
    int BeginChunk(const char* fourcc, const void* fixed);
    int WriteTag(int id, const void* fields);
    int AppendChunkData(const void* bytes, std::uint32_t count);
    int FlushChunk();
    int WriteTextChunk(const char* fourcc, const char* text);
    int WriteChunkLengthTable();
    int WriteBytes(const void* bytes, std::size_t count);
    int FinishFile();
    int WriteTimeSlice(std::uint8_t type, std::int32_t ticks);
    int WritePlacementTag(std::int16_t x, std::int16_t y);
    int WriteValueTag(int id, std::uint32_t value);
    int WriteEmptyTag(int id);
    int WriteBarline(std::uint8_t type, int flag);
    int WriteRepeat(std::int16_t value16, std::uint8_t value8);

    // ---- string table
    std::int32_t AddString(const char* text) { return AddStringEx(text, false); }
    std::int32_t AddStringEx(const char* text, bool allowDuplicate);
    std::int32_t FindString(const char* text) const { return FindStringFrom(text, 1); }
    std::int32_t FindStringFrom(const char* text, std::int32_t offset) const;

    // The file at a native path opened for reading (from a copy in memory
    // where it can be made); null when it cannot be opened.
    static std::FILE* OpenForReading(const std::string& nativePath);
    // While set, the file at that native path is read from these bytes,
    // which the caller keeps unchanged and alive; null bytes forget it.
    static void ReadFromBytes(const std::string& nativePath, const std::uint8_t* bytes,
                              std::size_t size);
    static int PackedSize(const NiffFieldType* types, int maxFields, int maxBytes);
    static int PackFields(const void* native, std::uint8_t* destination,
                          const NiffFieldType* types, int maxFields, int maxBytes);

    // What the last parse told the caller besides its result: the message it
    // showed (null when none), and whether the file ended before the form did.
    const char* ParseFailure() const { return parseFailure; }
    bool CutShort() const { return cutShort != 0; }

    std::uint8_t* strings = nullptr;
    std::uint32_t stringSize = 0;
    std::FILE* file = nullptr;
    // Writing: the file's bytes are gathered here (list lengths are patched
    // in place) and written out when the file is finished.
    std::uint8_t* written = nullptr;
    std::size_t writtenSize = 0;
    std::size_t writtenCapacity = 0;
    std::size_t writeAt = 0;
    // With keepWritten set, a finished file's bytes stay here (freed with
    // the writer) besides going to the file.
    std::uint8_t keepWritten = 0;
    std::uint8_t* kept = nullptr;
    std::size_t keptSize = 0;
    std::uint8_t* chunkBuffer = nullptr;
    std::uint32_t chunkCapacity = 0;
    std::uint8_t* tagBuffer = nullptr;
    std::uint32_t tagCapacity = 0;
    std::uint32_t recordPosition = 0;
    std::int64_t levelRemainders[kNiffMaxLevels] = {};
    NiffChunkContext chunkContext{this, nullptr};
    NiffTagContext tagContext{this, nullptr};
    std::int8_t listDepth = 0;
    std::uint8_t stringOffsetWidth = 4;
    std::uint32_t writerListStarts[kNiffMaxLevels] = {};
    std::uint32_t writerListCounts[kNiffMaxLevels] = {};
    std::int32_t writerDepth = 0;
    std::uint8_t chunkPending = 0;
    // What the writer shows when memory runs out: text and caption string
    // id; null and 0 give the import's.
    const char* writeMemoryText = nullptr;
    int writeMemoryCaption = 0;
    // Set by a reader that reads a file twice: failures of the first read
    // are not shown (the second read shows them).
    std::uint8_t quietFailures = 0;

  private:
    bool GrowChunkBuffer(std::uint64_t size);
    bool EnsureTagBuffer();
    void FreeBuffers();
    bool ReadRaw(void* destination, std::size_t count);
    bool SkipRaw(std::uint64_t count);
    std::uint64_t BytesLeft();
    int EndSilently();
    int Fail(const char* message, bool closeAndClear);
    int ReadTags(std::int64_t remaining);

    const char* parseFailure = nullptr;
    std::uint8_t cutShort = 0;
    std::uint64_t fileSize = 0;
};

// The size a written file may reach before its writes fail as a full disk
// would make them fail; tests of failed writes lower it.
extern std::uint64_t gNiffWriteLimit;

// Messages of the codec.
extern const char kNiffNoUsefulData[];
extern const char kNiffNoRifx[];
extern const char kNiffNoMemory[];
extern const char kNiffIncompleteChunkFound[];
extern const char kNiffIncompleteChunk[];
extern const char kNiffIncompleteTag[];
extern const char kNiffUnknownTag[];
