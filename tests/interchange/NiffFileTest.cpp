// The NIFF codec: its tables, the writer (checked by an outside struct
// walker), the reader on hand-built files, and malformed files each ending in
// their message.
#include "InterchangeTestSupport.h"

#include "interchange/NiffFile.h"
#include "shell/UserInterfaceServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace interchange_test;

namespace
{

// ---- building files by hand

Bytes Record(const char* fourcc, const Bytes& body)
{
    Bytes b;
    AppendText(b, fourcc);
    // The length counts the body alone. The pad byte added below for an odd body is left out, so a
    // 3-byte body is stored as length 3 followed by four bytes.
    AppendBig32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes List(const char* type, const Bytes& children)
{
    Bytes body;
    // The four-character type is part of the list's body, so an empty list still has length 4.
    // Children come from Record and are already padded, which keeps each of them on an even
    // offset.
    AppendText(body, type);
    body.insert(body.end(), children.begin(), children.end());
    return Record("LIST", body);
}

Bytes Form(const Bytes& children)
{
    Bytes body;
    AppendText(body, "NIFF");
    body.insert(body.end(), children.begin(), children.end());
    return Record("RIFX", body);
}

// ---- a reader that notes what its handlers see

struct Seen
{
    std::string what;
    bool operator==(const Seen&) const = default;
};

// Handlers are bound to records by the base class and called back through the two Invoke
// overrides. Each call adds one line to log, so a test can compare a whole parse, including its
// order, with a list of strings.
class RecordingReader : public NiffFile
{
  public:
    std::vector<std::string> log;
    int stopAt = -1; // the start handler of this chunk number gives 0

    int InvokeChunkHandler(NiffChunkContext* context, NiffChunkHandler handler, void* data) override
    {
        // The stored pointer has the base class's type but points at a member of this class.
        // Calling it through this is valid because the object really is a RecordingReader.
        return (this->*handler)(context, data);
    }
    int InvokeTagHandler(NiffTagContext* context, NiffTagHandler handler, void* data) override
    {
        return (this->*handler)(context, data);
    }

    int OnStart(NiffChunkContext* context, void* data)
    {
        const int index = FindNiffChunk(context->Fourcc());
        std::string line = std::string(context->Fourcc(), 4);
        // Data is null for some chunks, and then the line is just the name. The written file below
        // shows this for pghd, ISFT and stbl.
        if (data) {
            // A negative table size marks a free-form chunk, whose raw body is as long as the
            // chunk says. Fixed chunks arrive converted to a native struct, which can be larger
            // than the packed form: the 5 bytes of a tmsl become 6, with a zero after the first
            // byte to align the 16-bit fields.
            const int size = NiffChunkTable[index].size < 0
                                 ? static_cast<int>(context->Length())
                                 : NiffNativeSize(NiffChunkTable[index].fields, kNiffMaxChunkFields);
            line += " " + HexOf(static_cast<const std::uint8_t*>(data), size);
        }
        log.push_back(line);
        return static_cast<int>(log.size()) - 1 == stopAt ? 0 : 1;
    }
    int OnEnd(NiffChunkContext* context, void*)
    {
        log.push_back("end " + std::string(context->Fourcc(), 4));
        return 1;
    }
    int OnTag(NiffTagContext* context, void* data)
    {
        // The table index is used unchecked, and NiffTagIndex gives -1 for an id without a record.
        // This relies on the reader skipping unknown tags before any handler is called.
        const int size = NiffNativeSize(NiffTagTable[NiffTagIndex(context->Id())].fields, kNiffMaxTagFields);
        log.push_back("tag " + std::to_string(context->Id()) + " " +
                      HexOf(static_cast<const std::uint8_t*>(data), size));
        return 1;
    }

    void BindAll()
    {
        for (const NiffChunkRecord& r : NiffChunkTable) {
            // The table's names are handled as exactly four characters throughout this file, so a
            // terminated copy is made for the binding call.
            const char name[5] = {r.fourcc[0], r.fourcc[1], r.fourcc[2], r.fourcc[3], 0};
            BindChunkHandlers(name, static_cast<NiffChunkHandler>(&RecordingReader::OnStart),
                              static_cast<NiffChunkHandler>(&RecordingReader::OnEnd));
        }
        for (int id = 1; id <= 255; ++id)
            BindTagHandler(id, static_cast<NiffTagHandler>(&RecordingReader::OnTag));
    }

    int Parse(const std::string& path)
    {
        file = std::fopen(path.c_str(), "rb");
        // Bindings are cleared at the end of a parse, so they must be set again before each one,
        // and before ParseFile, which calls them as it reads.
        BindAll();
        const int result = ParseFile();
        CloseReader();
        return result;
    }

    static std::string HexOf(const std::uint8_t* p, int n)
    {
        std::string out;
        // Room for a space, two digits and the terminator. A byte never needs more than two hex
        // digits.
        char two[4];
        for (int i = 0; i < n; ++i) {
            std::snprintf(two, sizeof two, i ? " %02x" : "%02x", p[i]);
            out += two;
        }
        return out;
    }
};

// A chunk length table that gives the listed sizes and leaves the rest out.
Bytes LengthTable(std::initializer_list<std::pair<const char*, int>> sizes)
{
    // Each entry is eight bytes, the name and then a big-endian size, so the body is always even.
    // A size of -1 is stored as FF FF FF FF, the mark of a free-form chunk.
    Bytes body;
    for (const auto& [name, size] : sizes) {
        AppendText(body, name);
        AppendBig32(body, static_cast<std::uint32_t>(size));
    }
    return Record("clt ", body);
}

// Restores the built-in sizes a file's length table changed.
void RestoreSizes(const TempFolder& folder)
{
    // NiffChunkTable is shared by all NiffFile objects, and creating a file is what resets its
    // sizes, so an otherwise empty file is enough. A failed ASSERT here leaves only this helper,
    // not the calling test.
    NiffFile writer;
    ASSERT_TRUE(writer.CreateFile(folder.File("restore.nif").c_str()));
    writer.FinishFile();
}

} // namespace

TEST(NiffTables, SortedAndSizedByTheirFields)
{
    // A strict less-than also rules out two records with the same name.
    for (int i = 1; i < kNiffChunkCount; ++i)
        EXPECT_LT(std::memcmp(NiffChunkTable[i - 1].fourcc, NiffChunkTable[i].fourcc, 4), 0) << i;
    int free = 0;
    for (const NiffChunkRecord& r : NiffChunkTable) {
        SCOPED_TRACE(std::string(r.fourcc, 4));
        EXPECT_EQ(FindNiffChunk(r.fourcc), &r - NiffChunkTable);
        // Negative sizes are free-form and have no field sum to compare. Records of size 0 are
        // passed over as well.
        if (r.size > 0) {
            EXPECT_EQ(NiffFile::PackedSize(r.fields, kNiffMaxChunkFields, 1 << 20), r.size);
        }
        // The comparison adds 1 for each free-form record. The total of 24 is the same figure the
        // outside walker reports for a written length table.
        free += r.size < 0;
    }
    EXPECT_EQ(free, 24);
    // A missing chunk name gives the record count, one past the last index, while a missing tag id
    // gives -1. Callers have to test for the right one before indexing.
    EXPECT_EQ(FindNiffChunk("zzzz"), kNiffChunkCount);
    // Ids 1 to 48 sit at the index equal to their id. Id 255 follows directly at index 49, so its
    // id cannot be used as an index.
    EXPECT_EQ(NiffTagTable[49].id, 255);
    for (int id = 1; id <= 48; ++id)
        EXPECT_EQ(NiffTagTable[id].id, id);
    EXPECT_EQ(NiffTagIndex(0), -1);
    EXPECT_EQ(NiffTagIndex(49), -1);
    EXPECT_EQ(NiffTagIndex(255), 49);
}

TEST(NiffStrings, AddFindAndGet)
{
    NiffFile niff;
    // Offset 0 stands for the empty string, so the first real string starts at 1. "8vb" with its
    // terminator fills 1 to 4, which puts "8va" at 5.
    EXPECT_EQ(niff.AddString("8vb"), 1);
    EXPECT_EQ(niff.AddString("8va"), 5);
    EXPECT_EQ(niff.AddString(""), 0);
    EXPECT_EQ(niff.AddString(nullptr), 0);
    EXPECT_EQ(niff.AddString("8vb"), 1);
    // Plain AddString returns the offset of an equal string already stored. Passing true here
    // appends a second copy at 9, after "8va" in 5 to 8.
    EXPECT_EQ(niff.AddStringEx("8vb", true), 9);
    // The leading zero and three strings of four bytes make 13, and one closing zero makes 14.
    EXPECT_EQ(niff.stringSize, 14u);
    EXPECT_EQ(niff.FindString("8va"), 5);
    // Starting at 2 passes over the copy at offset 1 and finds the one at 9.
    EXPECT_EQ(niff.FindStringFrom("8vb", 2), 9);
    EXPECT_EQ(niff.FindString("none"), -1);
    EXPECT_EQ(niff.FindString(""), -1);
    EXPECT_STREQ(niff.GetString(5), "8va");
    EXPECT_STREQ(niff.GetString(0), "");
    EXPECT_STREQ(niff.GetString(-1), "");
    // An offset equal to the size is already out of range. Like a negative offset, it gives an
    // empty string rather than null.
    EXPECT_STREQ(niff.GetString(static_cast<std::int32_t>(niff.stringSize)), "");
}

TEST(NiffWriter, WrittenFileWalksCleanInPython)
{
    TempFolder folder;
    const std::string path = folder.File("written.nif");
    NiffFile niff;
    // Strings may be added before the file is created. They stay in the object until they are
    // written as the stbl chunk below.
    const std::int32_t piano = niff.AddString("Piano");
    ASSERT_TRUE(niff.CreateFile(path.c_str()));
    ASSERT_TRUE(niff.BeginList("setp"));
    ASSERT_TRUE(niff.WriteChunkLengthTable());
    niff.BeginList("INFO");
    niff.WriteTextChunk("ISFT", "Velmora");
    // A name without a table record writes nothing, so the walker's output has no line for it.
    niff.WriteTextChunk("zzzz", "not in the table");
    niff.EndList();
    niff.BeginChunk("stbl", nullptr);
    niff.AppendChunkData(niff.strings, niff.stringSize);
    std::uint8_t nnfo[14] = {'6', 'b', ' ', ' ', ' ', ' ', ' ', ' ', 1, 2};
    const std::int16_t units[2] = {3, -4};
    // Multi-byte fields are put into the buffer in host order, and the writer turns them to
    // big-endian: 3 and -4 come out as 00 03 and ff fc.
    std::memcpy(nnfo + 10, units, 4);
    niff.BeginChunk("nnfo", nnfo);
    niff.BeginList("prts");
    std::uint8_t part[14] = {};
    const std::int16_t partId = 1;
    std::memcpy(part, &partId, 2);
    std::memcpy(part + 2, &piano, 4);
    part[10] = 3;
    part[11] = 0xFF;
    part[13] = 2;
    niff.BeginChunk("part", part);
    niff.EndList();
    niff.EndList();
    niff.BeginList("data");
    niff.BeginList("page");
    niff.BeginChunk("pghd", nullptr);
    // A tag belongs to the chunk begun last, so this one lands in pghd. 100 and -2 are stored as
    // the 16-bit values 00 64 and ff fe.
    niff.WritePlacementTag(100, -2);
    // Ticks are written as a reduced fraction with 4096 as the whole: 1536/4096 becomes 3/8 and
    // 4096 becomes 1/1. Zero is written as 0/1, so the denominator is never zero here.
    for (std::int32_t ticks : {0, 1024, 1536, 3072, 4096})
        niff.WriteTimeSlice(2, ticks);
    std::uint8_t clef[3] = {1, 0xFE, 0};
    niff.BeginChunk("clef", clef); // odd chunk
    niff.WriteValueTag(2, 7);       // odd tag
    // One call writes both the barl chunk and a tag 21 attached to it, as the two lines in the
    // walk show.
    niff.WriteBarline(1, 1);
    niff.WriteRepeat(-1, 9);
    niff.BeginChunk("stem", nullptr);
    niff.WriteEmptyTag(10);
    // Id 49 has no table record, so the tag is refused with 0. The walk shows stem with tag 10
    // alone.
    EXPECT_EQ(niff.WriteTag(49, nullptr), 0);
    // The page list is still open: closing the file closes it, data and the form.
    ASSERT_EQ(niff.FinishFile(), 1);

    const CommandResult walk = RunCommand(Python("niff_walk.py") + " " + Quote(path));
    EXPECT_EQ(walk.status, 0) << walk.out;
    EXPECT_EQ(walk.out,
              "RIFX NIFF\n"
              "  LIST setp\n"
              "    clt  80 entries, 24 free-form\n"
              "    LIST INFO\n"
              "      ISFT 56 65 6c 6d 6f 72 61 00\n"
              "    stbl 00 50 69 61 6e 6f 00 00\n"
              "    nnfo 36 62 20 20 20 20 20 20 01 02 00 03 ff fc\n"
              "    LIST prts\n"
              "      part 00 01 00 00 00 01 00 00 00 00 03 ff 00 02\n"
              "  LIST data\n"
              "    LIST page\n"
              "      pghd\n"
              "        tag 1 00 64 ff fe\n"
              "      tmsl 02 00 00 00 01\n"
              "      tmsl 02 00 01 00 04\n"
              "      tmsl 02 00 03 00 08\n"
              "      tmsl 02 00 03 00 04\n"
              "      tmsl 02 00 01 00 01\n"
              "      clef 01 fe 00\n"
              "        tag 2 07\n"
              "      barl 01 01 00 01\n"
              "        tag 21 01\n"
              "      rept ff ff 09\n"
              "      stem\n"
              "        tag 10\n");
    // The chunk length table lists every record, list types as FF FF FF FF.
    const Bytes bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 40u);
    // The form header and the setp list header take 12 bytes each and the clt header 8, so the
    // first entry starts at 32. IART is first because the table is sorted.
    EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 40), (Bytes{'I', 'A', 'R', 'T', 0xFF, 0xFF, 0xFF, 0xFF}));

    // Read back, the fields arrive converted and the tags in turn.
    RecordingReader reader;
    ASSERT_EQ(reader.Parse(path), 1);
    EXPECT_FALSE(reader.CutShort());
    // The length table and the lists reach no handler, so the log starts at ISFT. Numbers are
    // expected in little-endian host order: the 00 03 in the file is 03 00 here.
    const std::vector<std::string> expectedStart = {
        "ISFT", "end ISFT", "stbl", "end stbl", "nnfo 36 62 20 20 20 20 20 20 01 02 03 00 fc ff", "end nnfo",
        "part 01 00 01 00 00 00 00 00 00 00 03 ff 00 02", "end part", "pghd", "tag 1 64 00 fe ff", "end pghd",
        "tmsl 02 00 00 00 01 00", "end tmsl"};
    ASSERT_GE(reader.log.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(reader.log.begin(), reader.log.begin() + expectedStart.size()),
              expectedStart);
}

TEST(NiffTool, CopyOfAWrittenFileDumpsTheSame)
{
    TempFolder folder;
    const std::string path = folder.File("w.nif");
    const std::string copy = folder.File("copy.nif");
    NiffFile niff;
    const std::int32_t title = niff.AddString("Title");
    ASSERT_TRUE(niff.CreateFile(path.c_str()));
    niff.BeginList("setp");
    niff.WriteChunkLengthTable();
    niff.BeginChunk("stbl", nullptr);
    niff.AppendChunkData(niff.strings, niff.stringSize);
    niff.EndList();
    niff.BeginList("data");
    niff.BeginList("page");
    niff.BeginChunk("pghd", nullptr);
    niff.WritePlacementTag(3, 4);
    // The chunk's field is the offset of the string, not its text. The dump looks it up in stbl
    // and prints "Title".
    niff.BeginChunk("text", &title);
    // On a little-endian host this value lies in memory as 6e 6f 72 64, which is the text "nord"
    // that the dump shows.
    niff.WriteValueTag(3, 0x64726f6e);
    niff.WriteTimeSlice(1, 2048);
    // The second byte is signed, so 0xFD is dumped as -3. The two 16-bit values that follow are
    // the fraction 1/8.
    std::uint8_t note[6] = {1, 0xFD};
    const std::int16_t duration[2] = {1, 8};
    std::memcpy(note + 2, duration, 4);
    niff.BeginChunk("note", note);
    niff.WriteEmptyTag(10);
    niff.WriteValueTag(29, 5);
    ASSERT_EQ(niff.FinishFile(), 1);

    const CommandResult dump = RunCommand(Vldump() + " niff " + Quote(path));
    ASSERT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out,
              "RIFX NIFF\n"
              "  LIST setp\n"
              "    clt  80 entries\n"
              "    stbl [8] 00 54 69 74 6c 65 00 00\n"
              "  LIST data\n"
              "    LIST page\n"
              "      pghd\n"
              "        tag 1 3 4\n"
              "      text \"Title\"\n"
              "        tag 3 \"nord\"\n"
              "      tmsl 1 1/2\n"
              "      note 1 -3 1/8\n"
              "        tag 10\n"
              "        tag 29 5\n");
    ASSERT_EQ(RunCommand(Vldump() + " niff --copy " + Quote(path) + " " + Quote(copy)).status, 0);
    const CommandResult again = RunCommand(Vldump() + " niff " + Quote(copy));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, dump.out);
    // Equal dumps would not reveal a difference in pad bytes or in the entries of the length
    // table, which the dump only counts. Comparing the bytes does.
    EXPECT_EQ(ReadFile(copy), ReadFile(path));
}

TEST(NiffReader, EdgeCasesOfHandBuiltFiles)
{
    TempFolder folder;
    // A part is normally 14 bytes with two 4-byte offsets. At the 10 bytes given by the length
    // table both offsets shrink to two: 00 05 and 00 09 are widened to 05 00 00 00 and 09 00 00 00
    // in the native struct.
    const Bytes part10 = {0x00, 0x07, 0x00, 0x05, 0x00, 0x09, 0x01, 0xFF, 0x00, 0x02};
    const struct
    {
        const char* name;
        // Tags follow the fixed fields at once as id, length and data, with a pad byte after odd
        // data. In the clef case, 02 01 00 are the fields, 63 01 AA 00 is an unknown tag that is
        // skipped, and 1D 01 05 00 is tag 29 with value 5.
        Bytes file;
        std::vector<std::string> log;
        // Set where the file stops before the form's stated end. That is not a failure: the parse
        // still gives 1 and no message. If the file stops inside the fixed fields, as in the note
        // case with 1 byte of 6, no handler is called for that chunk.
        bool cutShort;
    } cases[] = {
        {"two-byte string offsets after a length table with a short part",
         Form(Join({LengthTable({{"part", 10}}), Record("part", part10)})),
         {"part 07 00 05 00 00 00 09 00 00 00 01 ff 00 02", "end part"}, false},
        {"bytes after the known fields are tags, unknown ids skipped",
         Form(Record("clef", {0x02, 0x01, 0x00, 0x63, 0x01, 0xAA, 0x00, 0x1D, 0x01, 0x05, 0x00})),
         {"clef 02 01 00", "tag 29 05", "end clef"}, false},
        {"a tag of length 0 keeps the previous tag's data",
         Form(Record("keys", {0x03, 0x02, 0x01, 0x07, 0x00, 0x04, 0x00})),
         {"keys 03", "tag 2 07", "tag 4 07", "end keys"}, false},
        {"form longer than the file ends silently",
         Join({Bytes{'R', 'I', 'F', 'X', 0, 0, 1, 0, 'N', 'I', 'F', 'F'}, Record("keys", {0x01})}),
         {"keys 01", "end keys"}, true},
        {"bytes after the form are not read",
         Join({Form(Record("keys", {0x01})), Record("keys", {0x02})}), {"keys 01", "end keys"}, false},
        {"odd chunk and tag pads", Form(Join({Record("tmsl", {0x01, 0x00, 0x01, 0x00, 0x04, 0x02, 0x01, 0x06, 0x00}), Record("ssep", {0x09})})),
         {"tmsl 01 00 01 00 04 00", "tag 2 06", "end tmsl", "ssep 09", "end ssep"}, false},
        {"file ends inside the fixed fields", Join({Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 20, 'N', 'I', 'F', 'F'},
                                                    Bytes{'n', 'o', 't', 'e', 0, 0, 0, 6, 1}}),
         {}, true},
        {"free-form midi chunk hands over its raw body", Form(Record("midi", {0x90, 0x3C, 0x40})),
         {"midi 90 3c 40", "end midi"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("edge.nif");
        WriteFile(path, c.file);
        RecordingReader reader;
        EXPECT_EQ(reader.Parse(path), 1);
        EXPECT_EQ(reader.log, c.log);
        EXPECT_EQ(reader.CutShort(), c.cutShort);
        EXPECT_EQ(reader.ParseFailure(), nullptr);
        // The first case leaves part at 10 bytes in the shared table. Without this, later cases
        // and tests would read or check parts against that size.
        RestoreSizes(folder);
    }
}

TEST(NiffReader, HandlerThatRefusesEndsTheParse)
{
    TempFolder folder;
    const std::string path = folder.File("stop.nif");
    WriteFile(path, Form(Join({Record("keys", {0x01}), Record("keys", {0x02}), Record("keys", {0x03})})));
    RecordingReader reader;
    reader.stopAt = 2;
    EXPECT_EQ(reader.Parse(path), 1);
    // The refused chunk gets no end call and the third chunk is not read, yet the parse returns 1
    // and not an error.
    EXPECT_EQ(reader.log, (std::vector<std::string>{"keys 01", "end keys", "keys 02"}));
}

TEST(NiffReader, MalformedFilesEndInTheirMessage)
{
    TempFolder folder;
    // Sixteen lists are wrapped around one valid keys chunk, so the nesting is the only thing
    // wrong with the file.
    Bytes deep = Record("keys", {0x01});
    for (int i = 0; i < 16; ++i)
        deep = List("grup", deep);
    const struct
    {
        const char* defect;
        // Where a stated length is larger than what is there, the message depends on where reading
        // stops. In the keys body 01 02 08 01 02, 01 is the field and tag 2 claims 8 bytes with 2
        // left in its chunk, although the file itself goes on with another keys chunk.
        Bytes file;
        // The result is 0 only for the two files that do not begin with a RIFX record. Once inside
        // the form, a defect still gives 1, so ParseFailure has to be asked to tell a bad file
        // from a good one.
        int result;
        const char* message;
    } cases[] = {
        {"empty file", {}, 0, kNiffNoUsefulData},
        {"leading record is not RIFX", Record("keys", {0x01}), 0, kNiffNoRifx},
        {"file ends inside a record's length", Join({Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 40, 'N', 'I', 'F', 'F'},
                                                      Bytes{'k', 'e', 'y', 's', 0, 0}}),
         1, kNiffIncompleteChunkFound},
        {"unknown chunk cut short", Join({Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 40, 'N', 'I', 'F', 'F'},
                                          Bytes{'z', 'z', 'z', 'z', 0, 0, 0, 30, 1, 2}}),
         1, kNiffIncompleteChunk},
        {"free-form chunk length near 4 GB", Join({Bytes{'R', 'I', 'F', 'X', 0xFF, 0xFF, 0xFF, 0xF0, 'N', 'I', 'F', 'F'},
                                                   Bytes{'e', 'p', 's', 'g', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}}),
         1, kNiffIncompleteChunk},
        {"file ends where a tag id is expected", Join({Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 40, 'N', 'I', 'F', 'F'},
                                                       Bytes{'k', 'e', 'y', 's', 0, 0, 0, 9, 1}}),
         1, kNiffIncompleteTag},
        {"unknown tag cut short", Join({Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 40, 'N', 'I', 'F', 'F'},
                                        Bytes{'k', 'e', 'y', 's', 0, 0, 0, 21, 1, 0x63, 18, 1}}),
         1, kNiffUnknownTag},
        {"tag running past its chunk", Form(Join({Record("keys", {0x01, 0x02, 0x08, 0x01, 0x02}), Record("keys", {0x05})})),
         1, kNiffIncompleteChunk},
        {"lists nested deeper than fifteen", Form(deep), 1, kNiffIncompleteChunk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defect);
        const std::string path = folder.File("bad.nif");
        WriteFile(path, c.file);
        // Empties the remembered message first. Several cases share kNiffIncompleteChunk, and the
        // text of an earlier one could otherwise satisfy the check.
        AppMessageBox("", nullptr, 0);
        RecordingReader reader;
        EXPECT_EQ(reader.Parse(path), c.result);
        EXPECT_STREQ(reader.ParseFailure(), c.message);
        EXPECT_STREQ(LastMessageBoxText(), c.message);
        EXPECT_EQ(reader.file, nullptr);
        // Every binding is cleared at the end of a parse.
        for (const NiffChunkRecord& r : NiffChunkTable)
            EXPECT_EQ(r.start, nullptr);
    }
}

TEST(NiffReader, LengthTableCannotTurnAFixedChunkFreeForm)
{
    TempFolder folder;
    const std::string path = folder.File("clt.nif");
    WriteFile(path, Form(Join({LengthTable({{"note", -1}, {"stbl", 4}}), Record("note", {1, 2, 0, 1, 0, 4})})));
    RecordingReader reader;
    EXPECT_EQ(reader.Parse(path), 1);
    // Had note become free-form, the handler would have seen the raw 01 02 00 01 00 04. The
    // swapped fields show that it was still read as a fixed chunk.
    EXPECT_EQ(reader.log, (std::vector<std::string>{"note 01 02 01 00 04 00", "end note"}));
    // The other direction is refused too: the table gave stbl a size of 4, and it stays free-form.
    // Neither size changes, so nothing has to be restored.
    EXPECT_EQ(NiffChunkTable[FindNiffChunk("stbl")].size, -1);
}

TEST(NiffWriter, CreateFileRestoresSizesAndReportsFailures)
{
    TempFolder folder;
    // Stands in for an earlier parse whose length table shortened part. The successful CreateFile
    // below must bring back 14.
    NiffChunkTable[FindNiffChunk("part")].size = 10;
    NiffFile niff;
    EXPECT_FALSE(niff.CreateFile(folder.File("no/folder/x.nif").c_str()));
    EXPECT_EQ(niff.FinishFile(), 0);
    ASSERT_TRUE(niff.CreateFile(folder.File("x.nif").c_str()));
    EXPECT_EQ(NiffChunkTable[FindNiffChunk("part")].size, 14);
    // Refusing an unknown chunk is not a write error, so FinishFile still reports success.
    EXPECT_EQ(niff.BeginChunk("zzzz", nullptr), 0);
    EXPECT_EQ(niff.FinishFile(), 1);
    // On Linux this device opens normally but fails writes as if the disk were full. Where it
    // cannot be opened, this part is skipped.
    if (std::FILE* full = std::fopen("/dev/full", "wb")) {
        std::fclose(full);
        NiffFile failing;
        if (failing.CreateFile("/dev/full")) {
            failing.BeginList("data");
            // Each tmsl takes 14 bytes with header and pad, about 28,000 in all. That is more than
            // a usual stdio buffer holds, so writes fail before the file is closed, and FinishFile
            // must still report it.
            for (int i = 0; i < 2000; ++i)
                failing.WriteTimeSlice(1, i);
            EXPECT_EQ(failing.FinishFile(), 0);
        }
    }
}

// A writer that keeps its bytes hands over exactly what it wrote to the
// file; while they are held for that path, reading it reads them, and any
// other path (or the same one once they are let go) reads the disk.
TEST(NiffWriter, KeptBytesAreTheFileAndAreReadInItsPlace)
{
    TempFolder folder;
    const std::string path = folder.File("kept.nif");
    NiffFile niff;
    // Set before CreateFile, so that the kept copy covers the file from its first byte.
    niff.keepWritten = 1;
    ASSERT_TRUE(niff.CreateFile(path.c_str()));
    niff.BeginList("setp");
    niff.WriteChunkLengthTable();
    niff.BeginList("data");
    for (int i = 0; i < 40; ++i)
        niff.WriteTimeSlice(2, i * 256);
    ASSERT_EQ(niff.FinishFile(), 1);
    const Bytes onDisk = ReadFile(path);
    ASSERT_FALSE(onDisk.empty());
    ASSERT_NE(niff.kept, nullptr);
    // The kept bytes are read after FinishFile, so they must outlive the closing of the file and
    // include the lengths filled in for the lists closed there.
    EXPECT_EQ(Bytes(niff.kept, niff.kept + niff.keptSize), onDisk);

    const auto readAll = [](const std::string& p)
    {
        Bytes got;
        if (std::FILE* f = NiffFile::OpenForReading(p))
        {
            // The character is held as an int so that a 0xFF byte is not taken for EOF.
            for (int c; (c = std::fgetc(f)) != EOF;)
                got.push_back(static_cast<std::uint8_t>(c));
            std::fclose(f);
        }
        return got;
    };
    const std::string other = folder.File("other.nif");
    WriteText(other, "RIFF");
    // These seven bytes differ from what is on disk under the same path, so the result tells which
    // source was read.
    const Bytes held = {'R', 'I', 'F', 'X', 1, 2, 3};
    NiffFile::ReadFromBytes(path, held.data(), held.size());
    EXPECT_EQ(readAll(path), held);
    EXPECT_EQ(readAll(other), (Bytes{'R', 'I', 'F', 'F'}));
    // An empty path with no bytes ends the replacement. The setting is static and not tied to one
    // object, so it would otherwise last beyond this test, while held does not.
    NiffFile::ReadFromBytes({}, nullptr, 0);
    EXPECT_EQ(readAll(path), onDisk);

    // A writer that does not keep them keeps nothing.
    NiffFile plain;
    ASSERT_TRUE(plain.CreateFile(folder.File("plain.nif").c_str()));
    plain.BeginList("setp");
    ASSERT_EQ(plain.FinishFile(), 1);
    EXPECT_EQ(plain.kept, nullptr);
}
