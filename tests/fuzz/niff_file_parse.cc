// Any bytes given to the NIFF codec's reader reach the bound handlers as
// well-formed records or end the parse, never with a crash, a hang or a huge
// allocation.
#include "FuzzQuiet.h"
#include "interchange/NiffFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Parses the input as a NIFF file held in memory and reads what the parser passes on, so that a
// wrong pointer or length shows up as a bad read under a sanitizer. One chunk handler is bound to
// every entry of the chunk table and one tag handler to ids 1 to 255, before ParseFile starts.
// Both handlers add what they read to sum, and the chunk handler also stores the stbl body in the
// reader's string buffer.
class FuzzReader : public NiffFile
{
  public:
    unsigned sum = 0;

    int InvokeChunkHandler(NiffChunkContext* context, NiffChunkHandler handler, void* data) override
    {
        // The handler was cast from a FuzzReader member to a NiffFile one, so this call is valid
        // only on an object that really is a FuzzReader.
        return (this->*handler)(context, data);
    }
    int InvokeTagHandler(NiffTagContext* context, NiffTagHandler handler, void* data) override
    {
        return (this->*handler)(context, data);
    }

    // Touches every byte a handler may read: the fixed part (or the body of a
    // free-form chunk) and, for string offsets, the text they point to.
    int OnChunk(NiffChunkContext* context, void* data)
    {
        const int index = FindNiffChunk(context->Fourcc());
        const NiffChunkRecord& record = NiffChunkTable[index];
        if (record.size < 0) {
            for (std::uint32_t i = 0; i < context->Length(); ++i)
                sum += context->Data()[i];
            if (std::memcmp(record.fourcc, "stbl", 4) == 0) {
                std::free(strings);
                // The extra zeroed byte ends the last string even if the body does not: a body of
                // 3 bytes gives a stringSize of 4. The earlier buffer is freed first, so a second
                // stbl replaces it.
                strings = static_cast<std::uint8_t*>(std::calloc(1, context->Length() + 1));
                stringSize = strings ? context->Length() + 1 : 0;
                if (strings)
                    std::memcpy(strings, context->Data(), context->Length());
            }
            return 1;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const int size = NiffNativeSize(record.fields, kNiffMaxChunkFields);
        for (int i = 0; bytes && i < size; ++i)
            sum += bytes[i];
        if (bytes && record.fields[0] == NiffFieldType::STROFFSET) {
            std::int32_t offset;
            // Copied out, since nothing here promises that bytes is aligned for a 32-bit read.
            std::memcpy(&offset, bytes, 4);
            sum += static_cast<unsigned>(std::strlen(GetString(offset)));
        }
        return 1;
    }

    int OnTag(NiffTagContext* context, void* data)
    {
        const int size = NiffNativeSize(NiffTagTable[NiffTagIndex(context->Id())].fields, kNiffMaxTagFields);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (int i = 0; i < size; ++i)
            sum += bytes[i];
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QuietStandardError(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzReader reader;
    // The cast is harmless because the stream is opened for reading only; empty input leaves file
    // null.
    reader.file = size ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : nullptr;
    for (const NiffChunkRecord& r : NiffChunkTable) {
        const char name[5] = {r.fourcc[0], r.fourcc[1], r.fourcc[2], r.fourcc[3], 0};
        NiffFile::BindChunkHandlers(name, static_cast<NiffChunkHandler>(&FuzzReader::OnChunk),
                                    static_cast<NiffChunkHandler>(&FuzzReader::OnChunk));
    }
    for (int id = 1; id <= 255; ++id)
        NiffFile::BindTagHandler(id, static_cast<NiffTagHandler>(&FuzzReader::OnTag));
    reader.ParseFile();
    reader.CloseReader();
    // Zero whatever sum holds, as libFuzzer expects.
    return static_cast<int>(reader.sum & 0);
}
