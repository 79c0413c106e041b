// vldump: prints what the interchange readers make of a file, and copies
// Standard MIDI and NIFF files through their readers and writers. Built
// with the tests; not shipped.
//
//   vldump midi FILE | vldump midi --copy IN OUT
//   vldump niff FILE | vldump niff --copy IN OUT
//   vldump xml FILE
//   vldump export SCORE OUT.mid   (File Export with the save dialog answered OUT)
#include "interchange/MidiExport.h"
#include "interchange/MidiFile.h"
#include "interchange/NiffFile.h"
#include "interchange/NodePool.h"
#include "interchange/XmlReader.h"
#include "model/OpenFile.h"
#include "model/UserServices.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"
#include "win/commdlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Returns 2, so that a wrong command line can be told from a file that failed, for which Complain
// returns 1.
int Usage()
{
    std::fprintf(stderr, "usage: vldump midi|niff [--copy IN OUT | FILE]\n"
                         "       vldump xml FILE\n"
                         "       vldump export SCORE OUT.mid\n");
    return 2;
}

// Prints the message and returns the exit code 1, so a caller can report and leave in one
// statement.
int Complain(const char* path, const char* what)
{
    std::fprintf(stderr, "vldump: %s: %s\n", path, what);
    return 1;
}

// Writes bytes as two-digit hex with spaces between them: 4D 54 gives "4d 54". The buffer of four
// holds exactly a space, two digits and the terminator.
std::string Hex(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, i ? " %02x" : "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// Puts text in quotes on one line, with quotes, backslashes and control characters escaped, so
// byte 01 comes out as \x01. It stops at the first zero byte.
std::string Quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // As a signed char, a byte of 0x80 or more would be negative and count as a control
        // character. Unsigned, it passes through unchanged.
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02x", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// ---- Standard MIDI Files ------------------------------------------------------

constexpr std::uint32_t kMidiDataMax = (1u << 20) - 1;

// One event as the reader delivers it. For a meta event type is the meta type; for the others it
// is the first byte of the message, and data holds the bytes after it. CopyMidi relies on this
// split to put the message together again.
struct MidiEventRecord
{
    std::uint8_t kind;
    std::uint32_t delta;
    std::uint8_t type;
    std::vector<std::uint8_t> data;
};

// A whole MIDI file in memory, passed from ReadMidi to the dump and the copy. After a failed read
// it still holds the events that came before the bad one.
struct MidiContents
{
    int format = 0;
    int division = 0;
    std::vector<std::vector<MidiEventRecord>> tracks;
};

// Reads every event of every track; false (message given) when the file is
// unusable or an event is corrupt.
bool ReadMidi(const char* path, MidiContents* contents)
{
    MidiFile* file = OpenMidiFileForRead(path);
    if (!file)
        return false;
    contents->format = file->format;
    contents->division = file->division;
    // One buffer serves every event, and only the bytes an event used are copied out of it.
    std::vector<std::uint8_t> data(kMidiDataMax + 1);
    bool ok = true;
    while (MidiTrack* track = ReadMidiTrackHeader(file)) {
        auto& events = contents->tracks.emplace_back();
        int end = 0;
        while (!end) {
            MidiEventRecord e;
            std::uint32_t length = 0;
            end = ReadMidiEvent(track, &e.kind, &e.delta, &e.type, data.data(), &length,
                                kMidiDataMax);
            // Kind 0 means that no event was delivered, so the track ends here without a record.
            // An event that comes with the end flag set is still stored before the loop stops.
            if (e.kind == 0)
                break;
            e.data.assign(data.begin(), data.begin() + length);
            events.push_back(std::move(e));
        }
        // Corruption is noted before EndMidiTrack, while the track can still be looked at. The
        // track is ended in either case, and only then does reading stop.
        if (track->corrupt)
            ok = false;
        EndMidiTrack(track);
        if (!ok)
            break;
    }
    CloseMidiFile(file);
    if (!ok)
        Complain(path, "Invalid MIDI data");
    return ok;
}

const char* MidiKindName(std::uint8_t kind)
{
    switch (kind) {
    case kMidiMetaEvent: return "meta";
    case kMidiSysexEvent: return "sysex";
    default: return "channel";
    }
}

// Prints a header line and then one line for each event: track number from 0, delta, kind, type
// and data. A note-on in the first track reads like "0 96 channel 90 3c 40".
int DumpMidi(const char* path)
{
    MidiContents contents;
    const bool ok = ReadMidi(path, &contents);
    // After a failure the dump goes on only if there is something to show: at least one track and
    // a division other than 0. The good events are then printed, and the exit code is still 1.
    if (contents.tracks.empty() && !ok)
        return 1;
    if (!ok && contents.division == 0)
        return 1;
    std::printf("format %d tracks %zu division %d\n", contents.format, contents.tracks.size(),
                contents.division);
    for (std::size_t t = 0; t < contents.tracks.size(); ++t)
        for (const MidiEventRecord& e : contents.tracks[t])
            std::printf("%zu %u %s %02x%s%s\n", t, e.delta, MidiKindName(e.kind), e.type,
                        e.data.empty() ? "" : " ", Hex(e.data.data(), e.data.size()).c_str());
    return ok ? 0 : 1;
}

int CopyMidi(const char* in, const char* out)
{
    // The input is read to its end and closed before the output is created, so a corrupt input
    // leaves an existing output file as it was.
    MidiContents contents;
    if (!ReadMidi(in, &contents))
        return 1;
    // The track count goes in when the file is created, which is possible because all tracks are
    // already in memory.
    MidiFile* file = CreateMidiFile(out, contents.format,
                                    static_cast<int>(contents.tracks.size()), contents.division);
    if (!file)
        return 1;
    bool ok = true;
    for (const auto& events : contents.tracks) {
        MidiTrack* track = BeginMidiTrack(file);
        if (!track) {
            ok = false;
            break;
        }
        // Tells whether the event written last was an end-of-track; an event written after one
        // clears it again.
        bool ended = false;
        for (const MidiEventRecord& e : events) {
            int written;
            if (e.kind == kMidiMetaEvent) {
                written = WriteMidiMetaEvent(track, e.type, e.delta, e.data.data(),
                                             static_cast<std::uint32_t>(e.data.size()));
                ended = e.type == kMidiMetaEndOfTrack;
            } else {
                // Puts the message back together from its first byte and the rest: type 90 with
                // data 3c 40 is written as 90 3c 40.
                std::vector<std::uint8_t> bytes{e.type};
                bytes.insert(bytes.end(), e.data.begin(), e.data.end());
                written = WriteMidiEvent(track, e.delta, bytes.data(),
                                         static_cast<std::uint32_t>(bytes.size()));
                ended = false;
            }
            // A failed write is remembered but does not stop the loop, so the track and the file
            // are still ended and closed in order.
            if (written < 0)
                ok = false;
        }
        // A track must finish with an end-of-track event. If the events read did not end with one,
        // it is added with delta 0, which leaves the track's length in time unchanged.
        if (!ended && WriteMidiMetaEvent(track, kMidiMetaEndOfTrack, 0, nullptr, 0) < 0)
            ok = false;
        EndMidiTrack(track);
    }
    CloseMidiFile(file);
    return ok ? 0 : 1;
}

// ---- NIFF ------------------------------------------------------------------------

int FieldWidth(NiffFieldType type)
{
    switch (type) {
    case NiffFieldType::BYTE:
    case NiffFieldType::SIGNEDBYTE: return 1;
    case NiffFieldType::SHORT:
    case NiffFieldType::FONTIDX: return 2;
    case NiffFieldType::CHAR8: return 8;
    default: return 4;
    }
}

// One tag of a chunk with its converted data. empty records that the tag had length 0 in the file,
// so the copy can write it without data again.
struct NiffTagItem
{
    std::uint8_t id;
    bool empty;
    std::vector<std::uint8_t> native;
};

// One record of the NIFF file. Lists are not nested here: a List item opens one and an EndOfList
// item closes it, so the vector of items keeps the file's order. A chunk has either a converted
// fixed part or a free-form body, with its tags attached.
struct NiffItem
{
    enum Kind { List, EndOfList, Chunk } kind;
    char fourcc[4];
    std::vector<std::uint8_t> fixed; // converted fixed part
    bool hasFixed = false;
    std::vector<std::uint8_t> body; // free-form body
    std::vector<NiffTagItem> tags;
};

// Reads a NIFF file into a flat list of items, printing them on the way if asked. The base reader
// calls OnChunk and OnTag for chunks its table knows, and Watch picks up the lists, list ends and
// length table that reach no handler.
class NiffDumper : public NiffFile
{
  public:
    bool printing = false;
    std::vector<NiffItem> items;

    // Handlers are stored as pointers to members of the base class, though OnChunk and OnTag
    // belong to this one. Calling them through this works because the object really is a
    // NiffDumper; InvokeTagHandler does the same for tags.
    int InvokeChunkHandler(NiffChunkContext* context, NiffChunkHandler handler,
                           void* data) override
    {
        return (this->*handler)(context, data);
    }
    int InvokeTagHandler(NiffTagContext* context, NiffTagHandler handler, void* data) override
    {
        return (this->*handler)(context, data);
    }

    // Sends every chunk in the table and every tag id from 1 to 255 to the same two handlers. It
    // has to run before parsing starts.
    void BindAll()
    {
        for (const NiffChunkRecord& r : NiffChunkTable) {
            // The table's codes are four characters without a terminator, so a terminated copy is
            // made for the binding call.
            const char fourcc[5] = {r.fourcc[0], r.fourcc[1], r.fourcc[2], r.fourcc[3], 0};
            BindChunkHandlers(fourcc, static_cast<NiffChunkHandler>(&NiffDumper::OnChunk),
                              nullptr);
        }
        for (int id = 1; id <= 255; ++id)
            BindTagHandler(id, static_cast<NiffTagHandler>(&NiffDumper::OnTag));
    }

    int OnChunk(NiffChunkContext* context, void*)
    {
        const int index = FindNiffChunk(context->Fourcc());
        const NiffChunkRecord& record = NiffChunkTable[index];
        NiffItem item{NiffItem::Chunk, {}, {}, false, {}, {}};
        std::memcpy(item.fourcc, record.fourcc, 4);
        // A size of 0 or more marks a chunk with a fixed layout, kept in its converted form at its
        // native size. A negative size marks a free-form chunk, whose bytes are kept as they are.
        if (record.size >= 0) {
            const int size = NiffNativeSize(record.fields, kNiffMaxChunkFields);
            item.fixed.assign(context->Data(), context->Data() + size);
            item.hasFixed = true;
        } else {
            item.body.assign(context->Data(), context->Data() + context->Length());
            if (std::memcmp(record.fourcc, "stbl", 4) == 0)
                KeepStrings(item.body);
        }
        // The chunk has to be in the list before its tags arrive, because OnTag adds to the last
        // item.
        items.push_back(std::move(item));
        if (printing)
            PrintChunk(items.back());
        return 1;
    }

    int OnTag(NiffTagContext* context, void*)
    {
        // A tag belongs to the chunk recorded last. If the last item is a list or a list end,
        // there is no chunk to hold the tag and it is passed over.
        if (items.empty() || items.back().kind != NiffItem::Chunk)
            return 1;
        const int index = NiffTagIndex(context->Id());
        const int size = NiffNativeSize(NiffTagTable[index].fields, kNiffMaxTagFields);
        NiffTagItem tag{context->Id(), context->Length() == 0,
                        std::vector<std::uint8_t>(context->Data(), context->Data() + size)};
        items.back().tags.push_back(tag);
        if (printing)
            PrintTag(tag);
        return 1;
    }

    // Replaces the string table that GetString reads from, so string offsets can be shown as text.
    // The extra zero byte ends the last string even if the file did not, and stringSize falls to 0
    // when memory runs out.
    void KeepStrings(const std::vector<std::uint8_t>& body)
    {
        std::free(strings);
        strings = static_cast<std::uint8_t*>(std::calloc(1, body.size() + 1));
        stringSize = strings ? static_cast<std::uint32_t>(body.size() + 1) : 0;
        if (strings && !body.empty())
            std::memcpy(strings, body.data(), body.size());
    }

    // Turns converted data into text, one value for each field type up to END, separated by
    // spaces. It steps through the data by the field widths and has to follow the same layout as
    // the conversion.
    std::string Fields(const NiffFieldType* types, int maxFields, const std::uint8_t* data) const
    {
        std::string out;
        int offset = 0;
        char text[64];
        for (int i = 0; i < maxFields && types[i] != NiffFieldType::END; ++i) {
            const NiffFieldType t = types[i];
            const int width = FieldWidth(t);
            // Fields of even width start on an even offset, except CHAR8, which may start
            // anywhere. A BYTE followed by a SHORT puts the SHORT at offset 2, not 1; a single
            // byte needs no such step.
            if (t != NiffFieldType::CHAR8 && width % 2 == 0)
                offset = (offset + 1) & ~1;
            const std::uint8_t* p = data + offset;
            std::int16_t s16[2];
            std::int32_t s32;
            switch (t) {
            case NiffFieldType::BYTE:
                std::snprintf(text, sizeof text, "%u", *p);
                break;
            case NiffFieldType::SIGNEDBYTE:
                std::snprintf(text, sizeof text, "%d", static_cast<std::int8_t>(*p));
                break;
            case NiffFieldType::SHORT:
            case NiffFieldType::FONTIDX:
                // Offsets are only even, so a 4-byte value may start at offset 2. Copying it out
                // avoids reading through a misaligned pointer.
                std::memcpy(s16, p, 2);
                std::snprintf(text, sizeof text, "%d", s16[0]);
                break;
            case NiffFieldType::LONG:
                std::memcpy(&s32, p, 4);
                std::snprintf(text, sizeof text, "%d", s32);
                break;
            case NiffFieldType::RATIONAL:
                std::memcpy(s16, p, 4);
                std::snprintf(text, sizeof text, "%d/%d", s16[0], s16[1]);
                break;
            case NiffFieldType::STROFFSET: {
                std::uint32_t offsetValue;
                std::memcpy(&offsetValue, p, 4);
                // Strings are added to the result directly, since they may be longer than the
                // small text buffer. These cases therefore move the offset themselves and skip the
                // common end of the loop.
                out += (out.empty() ? "" : " ") +
                       Quoted(GetString(static_cast<std::int32_t>(offsetValue)));
                offset += 4;
                continue;
            }
            case NiffFieldType::FOURCC:
            case NiffFieldType::CHAR8: {
                std::string raw(reinterpret_cast<const char*>(p), static_cast<std::size_t>(width));
                // Cuts the value at its first zero byte: a CHAR8 of "abc" and five zeros is shown
                // as "abc".
                raw = raw.c_str();
                out += (out.empty() ? "" : " ") + Quoted(raw.c_str());
                offset += width;
                continue;
            }
            default:
                text[0] = '\0';
            }
            out += (out.empty() ? "" : " ") + std::string(text);
            offset += width;
        }
        return out;
    }

    // Two spaces for each level. At a listDepth of 2, a list (extra 0) is indented by 2 spaces, a
    // chunk (extra 1) by 4 and a tag (extra 2) by 6. A depth of 0 with extra 0 gives no indent.
    void Indent(int extra) const
    {
        for (int i = 0; i < listDepth - 1 + extra; ++i)
            std::fputs("  ", stdout);
    }

    void PrintChunk(const NiffItem& item) const
    {
        const NiffChunkRecord& record = NiffChunkTable[FindNiffChunk(item.fourcc)];
        Indent(1);
        std::printf("%.4s", item.fourcc);
        // Picks the form by what the chunk holds: fields for a fixed part, quoted text for a
        // free-form chunk whose code starts with I, a count for the length table, and otherwise
        // the size and the bytes in hex.
        if (item.hasFixed) {
            const std::string fields = Fields(record.fields, kNiffMaxChunkFields, item.fixed.data());
            if (!fields.empty())
                std::printf(" %s", fields.c_str());
        } else if (item.fourcc[0] == 'I') {
            std::string text(item.body.begin(), item.body.end());
            std::printf(" %s", Quoted(text.c_str()).c_str());
        } else if (std::memcmp(item.fourcc, "clt ", 4) == 0) {
            // An entry in the length table takes 8 bytes, so a body of 24 prints as 3 entries.
            std::printf(" %zu entries", item.body.size() / 8);
        } else {
            std::printf(" [%zu] %s", item.body.size(), Hex(item.body.data(), item.body.size()).c_str());
        }
        std::printf("\n");
    }

    void PrintTag(const NiffTagItem& tag) const
    {
        Indent(2);
        std::printf("tag %u", tag.id);
        // An empty tag prints its id alone, because its converted data did not come from the file.
        if (!tag.empty) {
            const std::string fields =
                Fields(NiffTagTable[NiffTagIndex(tag.id)].fields, kNiffMaxTagFields, tag.native.data());
            if (!fields.empty())
                std::printf(" %s", fields.c_str());
        }
        std::printf("\n");
    }

    // After each record: lists, their ends and chunks the table does not know.
    void Watch()
    {
        if (!chunkBuffer)
            return;
        const char* fourcc = reinterpret_cast<const char*>(chunkBuffer);
        NiffItem item{NiffItem::List, {}, {}, false, {}, {}};
        if (std::memcmp(fourcc, "LIST", 4) == 0 || std::memcmp(fourcc, "RIFX", 4) == 0) {
            // A record starts with a four-character code and a 4-byte length, so the list's type
            // is at offset 8.
            std::memcpy(item.fourcc, chunkBuffer + 8, 4);
            if (printing) {
                Indent(0);
                std::printf("%.4s %.4s\n", fourcc, item.fourcc);
            }
            items.push_back(item);
        } else if (std::memcmp(fourcc, "eol ", 4) == 0) {
            // The end of a list is recorded for the copy but not printed; the indentation already
            // shows it.
            item.kind = NiffItem::EndOfList;
            items.push_back(item);
        } else if (std::memcmp(fourcc, "clt ", 4) == 0) {
            // The reader applies the length table itself; no handler sees it.
            NiffItem table{NiffItem::Chunk, {'c', 'l', 't', ' '}, {}, false, {}, {}};
            // The body is kept so that the number of entries can be printed. CopyNiff does not
            // write it back.
            table.body.assign(chunkBuffer + 8, chunkBuffer + 8 + chunkContext.Length());
            items.push_back(table);
            if (printing)
                PrintChunk(items.back());
        } else if (FindNiffChunk(fourcc) == kNiffChunkCount && printing) {
            // A chunk the table does not know is printed with its length only and gets no item, so
            // it does not appear in a copy.
            Indent(1);
            std::printf("%.4s (unknown) [%u]\n", fourcc, chunkContext.Length());
        }
    }

    // 0 when the file is read whole.
    int Read(const char* path)
    {
        file = std::fopen(path, "rb");
        if (!file)
            return Complain(path, "cannot open the file");
        // The handlers must be in place before BeginParse, and Watch is called right after it to
        // record the form that opens the file.
        BindAll();
        if (!BeginParse())
            return 1;
        Watch();
        for (;;) {
            const int more = ReadNextRecord();
            // Runs before more is tested, so a record that arrives together with the final 0 is
            // looked at as well.
            Watch();
            if (!more)
                break;
        }
        EndParse();
        CloseReader();
        // A parse failure is returned without a message from here. A file that parsed but stopped
        // too early is a separate case and gets one.
        if (ParseFailure())
            return 1;
        if (CutShort())
            return Complain(path, "the file ends inside its NIFF form");
        return 0;
    }
};

int DumpNiff(const char* path)
{
    NiffDumper dumper;
    // Printing happens while the file is parsed, so what came before an error has already been
    // shown when the exit code is returned.
    dumper.printing = true;
    return dumper.Read(path);
}

int CopyNiff(const char* in, const char* out)
{
    std::vector<NiffItem> items;
    std::vector<std::uint8_t> strings;
    {
        NiffDumper reader;
        // As with MIDI, the input is read whole before the output is created, and a failure leaves
        // the output alone.
        if (int result = reader.Read(in))
            return result;
        items = std::move(reader.items);
    }
    NiffFile writer;
    if (!writer.CreateFile(out))
        return Complain(out, "cannot create the file");
    bool ok = true;
    bool formSeen = false;
    for (const NiffItem& item : items) {
        switch (item.kind) {
        case NiffItem::List:
            // The first list is the file's own form, for which no BeginList is called; it only
            // sets formSeen. Later lists are begun one by one.
            if (!formSeen)
                formSeen = true;
            else
                ok = writer.BeginList(item.fourcc) && ok;
            break;
        case NiffItem::EndOfList:
            // The form's own end may be in the list of items too; with no list open in the writer,
            // it is passed over.
            if (writer.writerDepth > 0)
                ok = writer.EndList() && ok;
            break;
        case NiffItem::Chunk:
            if (std::memcmp(item.fourcc, "clt ", 4) == 0) {
                // The writer makes its own length table for the chunks it writes, in place of the
                // one read.
                ok = writer.WriteChunkLengthTable() && ok;
                break;
            }
            // In these statements the call stands before && ok, so it runs even after an earlier
            // failure and the rest of the file is still written. A failure stays remembered in ok.
            ok = writer.BeginChunk(item.fourcc, item.hasFixed ? item.fixed.data() : nullptr) && ok;
            for (const NiffTagItem& tag : item.tags)
                ok = (tag.empty ? writer.WriteEmptyTag(tag.id)
                                : writer.WriteTag(tag.id, tag.native.data())) &&
                     ok;
            if (!item.body.empty())
                ok = writer.AppendChunkData(item.body.data(),
                                            static_cast<std::uint32_t>(item.body.size())) &&
                     ok;
            ok = writer.FlushChunk() && ok;
            break;
        }
    }
    // FinishFile stands first so that it runs even when a write before it failed.
    if (!writer.FinishFile() || !ok)
        return Complain(out, "the file could not be written");
    return 0;
}

// ---- XML ----------------------------------------------------------------------------

int DumpXml(const char* path)
{
    std::FILE* input = std::fopen(path, "rb");
    if (!input)
        return Complain(path, "cannot open the file");
    // FF FE at the start marks little-endian UTF-16 and FE FF big-endian. The mark stays consumed,
    // so the text starts right after it. Without a mark, the two bytes are part of the document
    // and the file is rewound.
    unsigned char mark[2] = {};
    const std::size_t got = std::fread(mark, 1, 2, input);
    XmlEncoding encoding = XmlEncoding::Bytes;
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE)
        encoding = XmlEncoding::Utf16LittleEndian;
    else if (got == 2 && mark[0] == 0xFE && mark[1] == 0xFF)
        encoding = XmlEncoding::Utf16BigEndian;
    else
        std::rewind(input);
    if (encoding != XmlEncoding::Bytes) {
        // As the import does: the UTF-16 text becomes ANSI lines in a
        // temporary file, which is then read as bytes without conversion.
        std::FILE* ansi = std::tmpfile();
        if (!ansi || !XmlReader::CopyLinesAsAnsi(input, encoding, ansi)) {
            std::fclose(input);
            if (ansi)
                std::fclose(ansi);
            return Complain(path, "cannot convert the file");
        }
        // The converted file takes over as input, so the original is closed here and the later
        // close applies to the temporary one, which disappears with it.
        std::fclose(input);
        std::rewind(ansi);
        input = ansi;
    }
    // The reader keeps its state in globals, so strings from an earlier document are dropped
    // before it is reset.
    FreeXmlStrings();
    XmlReader::Reset(input, XmlEncoding::Bytes, encoding == XmlEncoding::Bytes);
    XmlNode* root = XmlReader::ParseDocument();
    // The document has been parsed by now and NextTag walks the result, so the file can go. The
    // reader's pointer to it is cleared so that no closed file is left in the global state.
    std::fclose(input);
    gXmlReader.input = nullptr;
    int result = 0;
    if (!root) {
        result = Complain(path, "no XML document could be read");
    } else {
        // Each step leaves the tag's depth, name, attributes and content in gXmlReader. A line
        // holds the indented name, then the attributes and the quoted content if there are any.
        while (XmlReader::NextTag()) {
            for (int i = 0; i < gXmlReader.tagDepth; ++i)
                std::fputs("  ", stdout);
            std::fputs(gXmlReader.tagName, stdout);
            if (gXmlReader.attributeText[0])
                std::printf(" %s", gXmlReader.attributeText);
            if (gXmlReader.contentText[0])
                std::printf(" %s", Quoted(gXmlReader.contentText).c_str());
            std::fputc('\n', stdout);
        }
        // An incomplete document is still printed as far as it was read, and then reported with
        // exit code 1.
        if (gXmlReader.verdict != XmlVerdict::Complete)
            result = Complain(path, "the XML document is incomplete");
    }
    // The strings and nodes are released only after the last tag is printed, and also when there
    // was no document.
    FreeXmlStrings();
    gNodePool.ReleaseAll(1);
    return result;
}

// ---- File Export -------------------------------------------------------------------

// The program's services, with the save dialog answered by a fixed path.
class AnsweringServices : public UserServices
{
  public:
    explicit AnsweringServices(const char* path) : path_(path) {}
    bool AskSaveFileName(win::HWND, win::OPENFILENAMEA* record) override
    {
        if (!record || !record->lpstrFile || record->nMaxFile == 0)
            return false;
        std::snprintf(record->lpstrFile, record->nMaxFile, "%s", path_);
        // The path may have been cut to fit the record, and then the answer is false, as if the
        // dialog were cancelled. A buffer of 260 takes paths of up to 259 characters, leaving one
        // place for the terminator.
        return std::strlen(path_) < record->nMaxFile;
    }
    int Message(const char* text, const char* caption, win::UINT flags) override
    {
        std::fprintf(stderr, "vldump: %s%s%s\n", caption ? caption : "", caption ? ": " : "", text ? text : "");
        // The text is only printed here; the answer to the message still comes from the base
        // class.
        return UserServices::Message(text, caption, flags);
    }
    void InternalError(const char* text) override
    {
        std::fprintf(stderr, "vldump: %s\n", text ? text : "");
    }

  private:
    const char* path_;
};

// Opens the score and runs the program's own MIDI export on it. The result starts as 1 and becomes
// 0 only when the export reports success.
int ExportScore(const char* score, const char* out)
{
    // The services and object kinds are registered before the score is opened, as they would be in
    // the running program.
    RegisterShellServices();
    RegisterObjectKinds();
    RegisterViewServices();
    AnsweringServices answering(out);
    // The answering services live on this function's stack, so the former ones must be put back
    // before it returns, whether or not the score opened.
    UserServices* former = SetUserServices(&answering);
    ScoreView* view = OpenFileForReading(score);
    int result = 1;
    if (!view) {
        std::fprintf(stderr, "vldump: cannot open %s\n", score);
    } else {
        result = ExportMidiFile(view) ? 0 : 1;
        if (result)
            std::fprintf(stderr, "vldump: %s was not written whole\n", out);
        CloseViewWindow(view);
    }
    SetUserServices(former);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Each command needs at least one argument after its name, and argv[2] is read below.
    if (argc < 3)
        return Usage();
    const std::string kind = argv[1];
    // Handled before the --copy test because it takes two file names without an option, which the
    // argument counts below would reject.
    if (kind == "export")
        return argc == 4 ? ExportScore(argv[2], argv[3]) : Usage();
    const bool copy = std::strcmp(argv[2], "--copy") == 0;
    if (copy && argc != 5)
        return Usage();
    if (!copy && argc != 3)
        return Usage();
    if (kind == "midi")
        return copy ? CopyMidi(argv[3], argv[4]) : DumpMidi(argv[2]);
    if (kind == "niff")
        return copy ? CopyNiff(argv[3], argv[4]) : DumpNiff(argv[2]);
    // There is no copy for XML, so "xml --copy" falls through to the usage text, as does an
    // unknown kind.
    if (kind == "xml" && !copy)
        return DumpXml(argv[2]);
    return Usage();
}
