// The Standard MIDI File reader and writer: bytes written, files read, the
// outside peer (python3-mido) reading what the writer made, and malformed
// files each ending in their error.
#include "InterchangeTestSupport.h"

#include "interchange/MidiFile.h"
#include "shell/UserInterfaceServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace interchange_test;

namespace
{

// One event as the reader reports it. The defaulted comparison covers all four fields, so a
// matching list of events also proves the deltas and kinds.
struct Event
{
    std::uint8_t kind;
    std::uint32_t delta;
    // The status byte with its channel for a channel event, 0xF0 for the sysex event below, and
    // the meta type for a meta event.
    std::uint8_t type;
    // The bytes behind the status or length. The status is not repeated here, even where the file
    // left it out as running status.
    Bytes data;
    bool operator==(const Event&) const = default;
};

struct ReadResult
{
    bool opened = false;
    // Stays at -1, like the division, when the file could not be opened, so it cannot pass for a
    // value that was read.
    int format = -1;
    int division = -1;
    std::vector<std::vector<Event>> tracks;
    bool corrupt = false;
};

// Drains a file through the reader in its required order: open, then for each track its header,
// its events and its end, then close. max limits the data bytes kept per event; longer events are
// cut to it.
ReadResult ReadAll(const std::string& path, std::uint32_t max = 1023)
{
    ReadResult r;
    MidiFile* file = OpenMidiFileForRead(path.c_str());
    if (!file)
        return r;
    r.opened = true;
    r.format = file->format;
    r.division = file->division;
    // One byte more than the limit handed to the reader.
    std::vector<std::uint8_t> data(max + 1);
    while (MidiTrack* track = ReadMidiTrackHeader(file)) {
        auto& events = r.tracks.emplace_back();
        for (int end = 0; !end;) {
            Event e{};
            std::uint32_t length = 0;
            end = ReadMidiEvent(track, &e.kind, &e.delta, &e.type, data.data(), &length, max);
            // The call that reports the end may still carry an event, such as End of Track, so the
            // event is stored before the loop tests end. A kind of 0 means there was none, as when
            // a chunk stops without End of Track.
            if (e.kind)
                events.push_back({e.kind, e.delta, e.type, Bytes(data.begin(), data.begin() + length)});
        }
        // Collected while the track is still held, before EndMidiTrack. One corrupt track marks
        // the whole result, and later good ones do not clear it.
        r.corrupt = r.corrupt || track->corrupt;
        EndMidiTrack(track);
    }
    CloseMidiFile(file);
    return r;
}

// Builds a header chunk whose length field may be given a wrong value on purpose. The six standard
// bytes are written whatever it says: a length of 4 only changes the field, while 10 also adds
// four zero bytes.
Bytes Header(int format, int tracks, int division, std::uint32_t length = 6)
{
    Bytes b;
    AppendText(b, "MThd");
    AppendBig32(b, length);
    // The numbers go in high byte first: a division of 1024 becomes 4, 0.
    Append(b, {0, format, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
    for (std::uint32_t i = 6; i < length; ++i)
        b.push_back(0);
    return b;
}

// With the default of -1 the length field holds the real size. Any other value is written as
// given, so a test can claim fewer or more bytes than follow. The wide signed type leaves room for
// -1 beside every 32-bit length.
Bytes Track(const Bytes& events, std::int64_t length = -1)
{
    Bytes b;
    AppendText(b, "MTrk");
    AppendBig32(b, length < 0 ? static_cast<std::uint32_t>(events.size()) : static_cast<std::uint32_t>(length));
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// Expects the full status byte, so the channel is part of it: 0x90 is a note-on on the first
// channel, 0xC1 a program change on the second.
Event Channel(std::uint32_t delta, std::uint8_t status, Bytes data)
{
    return {kMidiChannelEvent, delta, status, std::move(data)};
}

// The 0xFF that introduces a meta event and its length are left out, because the reader does not
// return them as data.
Event Meta(std::uint32_t delta, std::uint8_t type, Bytes data)
{
    return {kMidiMetaEvent, delta, type, std::move(data)};
}

// The bytes of the first track chunk's events.
Bytes FirstTrackEvents(const Bytes& file)
{
    // The header chunk takes 14 bytes and the name and length of the track chunk 8 more, so events
    // start at 22 and the length stands at 18. This holds for a six-byte header followed directly
    // by a track.
    if (file.size() < 22)
        return {};
    const std::uint32_t length = ReadBigEndian32(file.data() + 18);
    // The claimed length is limited to the bytes present, so a length that is too large cannot run
    // past the end of the file.
    return Bytes(file.begin() + 22, file.begin() + 22 + std::min<std::size_t>(length, file.size() - 22));
}

} // namespace

TEST(MidiFileWriter, VariableLengthQuantities)
{
    // Seven bits go in each byte, highest group first, and every byte but the last has its top bit
    // set: 128 is 1 * 128 + 0, hence 81 00. The values sit on both sides of the points where a
    // byte is added. 0x0FFFFFFF is the last to fit in four bytes; a full 32-bit value needs five.
    const struct
    {
        std::uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::uint8_t out[8];
        // The result points one past the last byte written, which gives the length without a
        // separate count.
        std::uint8_t* end = WriteVariableLength(out, c.value);
        EXPECT_EQ(Bytes(out, end), c.bytes);
    }
}

TEST(MidiFileWriter, RunningStatusMetaAndSysexInTrackBytes)
{
    TempFolder folder;
    const std::string path = folder.File("w.mid");
    MidiFile* file = CreateMidiFile(path.c_str(), 1, 1, 1024);
    ASSERT_NE(file, nullptr);
    MidiTrack* track = BeginMidiTrack(file);
    ASSERT_NE(track, nullptr);
    const std::uint8_t on1[] = {0x90, 60, 100};
    const std::uint8_t on2[] = {0x90, 64, 100};
    const std::uint8_t data[] = {67, 100};
    const std::uint8_t sysex[] = {0xF0, 0x43, 0x10, 0xF7};
    const std::uint8_t program[] = {0xC1, 5};
    const std::uint8_t escape[] = {0xF7, 0xF8};
    // The writers return the bytes added to the track, delta included: one for the delta and three
    // for the message.
    EXPECT_EQ(WriteMidiEvent(track, 0, on1, 3), 4);
    EXPECT_EQ(WriteMidiEvent(track, 127, on2, 3), 3);       // status left out
    EXPECT_EQ(WriteMidiEvent(track, 128, data, 2), 4);      // data bytes as given
    // The meta type comes before the delta in the argument list. Six bytes: delta, 0xFF, type,
    // length and the two letters.
    EXPECT_EQ(WriteMidiMetaEvent(track, 0x01, 0, reinterpret_cast<const std::uint8_t*>("hi"), 2), 6);
    EXPECT_EQ(WriteMidiEvent(track, 0, on1, 3), 4);         // status again after meta
    // The delta 16383 takes two bytes, then come 0xF0, a length of 3 and the three bytes behind
    // it. The closing 0xF7 counts in that length, but 0xF0 does not.
    EXPECT_EQ(WriteMidiEvent(track, 16383, sysex, 4), 7);
    // A sysex or meta event ends running status in a file, so the remembered 0x90 must be written
    // out although the caller passed data only.
    EXPECT_EQ(WriteMidiEvent(track, 0, data, 2), 4);        // running status written after sysex
    EXPECT_EQ(WriteMidiEvent(track, 0, program, 2), 3);
    // The 0xF7 form carries raw bytes: delta, 0xF7, a length of 1 and the single byte 0xF8.
    EXPECT_EQ(WriteMidiEvent(track, 0, escape, 2), 4);
    EXPECT_EQ(WriteMidiMetaEvent(track, 0x2F, 0, nullptr, 0), 4);
    EndMidiTrack(track);
    CloseMidiFile(file);

    const Bytes bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 22u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 14),
              (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x04, 0x00}));
    // One row for each call above, in the same order, so a difference leads back to the call that
    // caused it.
    const Bytes expected = {0x00, 0x90, 60, 100,
                            0x7F, 64, 100,
                            0x81, 0x00, 67, 100,
                            0x00, 0xFF, 0x01, 0x02, 'h', 'i',
                            0x00, 0x90, 60, 100,
                            0xFF, 0x7F, 0xF0, 0x03, 0x43, 0x10, 0xF7,
                            0x00, 0x90, 67, 100,
                            0x00, 0xC1, 5,
                            0x00, 0xF7, 0x01, 0xF8,
                            0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(FirstTrackEvents(bytes), expected);
    // The patched length is the number of bytes behind the length field.
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 18), bytes.size() - 22);
}

TEST(MidiFileWriter, FirstEventThatStartsWithDataGetsTheRunningStatus)
{
    TempFolder folder;
    const std::string path = folder.File("first.mid");
    MidiFile* file = CreateMidiFile(path.c_str(), 0, 1, 96);
    ASSERT_NE(file, nullptr);
    MidiTrack* track = BeginMidiTrack(file);
    ASSERT_NE(track, nullptr);
    const std::uint8_t data[] = {60, 80};
    WriteMidiEvent(track, 0, data, 2);
    WriteMidiEvent(track, 10, data, 2);
    EndMidiTrack(track);
    CloseMidiFile(file);
    // No status was ever given, so the writer supplies 0x90 before the first data. The second
    // event, at delta 10, relies on it and gets none.
    EXPECT_EQ(FirstTrackEvents(ReadFile(path)), (Bytes{0x00, 0x90, 60, 80, 0x0A, 60, 80}));
}

TEST(MidiFileWriter, WrittenFileReadsBackAndMidoReadsTheSameMessages)
{
    TempFolder folder;
    const std::string path = folder.File("song.mid");
    const std::string name(300, 'N'); // longer than the writer's event buffer
    MidiFile* file = CreateMidiFile(path.c_str(), 1, 2, 1024);
    ASSERT_NE(file, nullptr);

    MidiTrack* master = BeginMidiTrack(file);
    ASSERT_NE(master, nullptr);
    const std::uint8_t tempo[] = {0x09, 0x27, 0xC0}; // 600000 microseconds
    // The denominator is stored as a power of two: 3 stands for 2 to the third, an eighth.
    const std::uint8_t meter[] = {6, 3, 24, 8};       // 6/8
    WriteMidiMetaEvent(master, 0x51, 0, tempo, 3);
    WriteMidiMetaEvent(master, 0x58, 0, meter, 4);
    WriteMidiMetaEvent(master, 0x03, 0, reinterpret_cast<const std::uint8_t*>(name.data()),
                       static_cast<std::uint32_t>(name.size()));
    WriteMidiMetaEvent(master, 0x2F, 3072, nullptr, 0);
    EndMidiTrack(master);

    MidiTrack* staff = BeginMidiTrack(file);
    ASSERT_NE(staff, nullptr);
    const std::uint8_t program[] = {0xC0, 19};
    const std::uint8_t on[] = {0x90, 60, 96};
    // A note is ended by a note-on with velocity 0, which keeps the status byte the same.
    const std::uint8_t off[] = {0x90, 60, 0};
    const std::uint8_t on2[] = {0x90, 67, 96};
    const std::uint8_t off2[] = {0x90, 67, 0};
    const std::uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // The low seven bits come first: 0x50 * 128 + 0 = 10240, and less the centre of 8192 that is
    // the 2048 mido reports.
    const std::uint8_t bend[] = {0xE0, 0x00, 0x50};
    WriteMidiEvent(staff, 0, program, 2);
    WriteMidiEvent(staff, 0, on, 3);
    WriteMidiEvent(staff, 1024, off, 3);
    WriteMidiEvent(staff, 0, on2, 3);
    WriteMidiEvent(staff, 512, off2, 3);
    WriteMidiEvent(staff, 0, sysex, 6);
    WriteMidiEvent(staff, 128, bend, 3);
    WriteMidiMetaEvent(staff, 0x2F, 0, nullptr, 0);
    EndMidiTrack(staff);
    CloseMidiFile(file);

    const ReadResult back = ReadAll(path, 1023);
    ASSERT_TRUE(back.opened);
    EXPECT_FALSE(back.corrupt);
    EXPECT_EQ(back.format, 1);
    EXPECT_EQ(back.division, 1024);
    ASSERT_EQ(back.tracks.size(), 2u);
    // The name is the third event of the master track. All 300 bytes must return, which the limit
    // of 1023 allows.
    EXPECT_EQ(back.tracks[0][2], Meta(0, 0x03, Bytes(name.begin(), name.end())));
    // Statuses are written out in full here even where the file shares them. The sysex data keeps
    // its closing 0xF7, while mido lists only the four bytes before it.
    const std::vector<Event> staffEvents = {
        Channel(0, 0xC0, {19}),        Channel(0, 0x90, {60, 96}),
        Channel(1024, 0x90, {60, 0}),  Channel(0, 0x90, {67, 96}),
        Channel(512, 0x90, {67, 0}),   {kMidiSysexEvent, 0, 0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        Channel(128, 0xE0, {0x00, 0x50}), Meta(0, 0x2F, {}),
    };
    EXPECT_EQ(back.tracks[1], staffEvents);

    // A second reader that shares no code with the writer; agreement with ReadAll alone could hide
    // a mistake made the same way on both sides.
    const CommandResult mido = RunCommand(Python("mido_dump.py") + " " + Quote(path));
    ASSERT_EQ(mido.status, 0) << "python3-mido is missing or refused the file";
    const std::string expected =
        "type 1 ticks 1024 tracks 2\n"
        "0 0 MetaMessage('set_tempo', tempo=600000, time=0)\n"
        "0 0 MetaMessage('time_signature', numerator=6, denominator=8, clocks_per_click=24, "
        "notated_32nd_notes_per_beat=8, time=0)\n"
        "0 0 MetaMessage('track_name', name='" + name + "', time=0)\n"
        "0 3072 MetaMessage('end_of_track', time=0)\n"
        "1 0 Message('program_change', channel=0, program=19, time=0)\n"
        "1 0 Message('note_on', channel=0, note=60, velocity=96, time=0)\n"
        "1 1024 Message('note_on', channel=0, note=60, velocity=0, time=0)\n"
        "1 0 Message('note_on', channel=0, note=67, velocity=96, time=0)\n"
        "1 512 Message('note_on', channel=0, note=67, velocity=0, time=0)\n"
        "1 0 Message('sysex', data=(126, 127, 9, 1), time=0)\n"
        "1 128 Message('pitchwheel', channel=0, pitch=2048, time=0)\n"
        "1 0 MetaMessage('end_of_track', time=0)\n";
    EXPECT_EQ(mido.out, expected);
}

TEST(MidiFileTool, CopyOfAMidoFileReadsTheSameInMido)
{
    TempFolder folder;
    const std::string source = folder.File("mido.mid");
    const std::string copy = folder.File("copy.mid");
    // The source comes from mido, so the copy also tests the reader on a file this program's
    // writer did not make.
    ASSERT_EQ(RunCommand(Python("mido_write.py") + " " + Quote(source)).status, 0);
    ASSERT_EQ(RunCommand(Vldump() + " midi --copy " + Quote(source) + " " + Quote(copy)).status, 0);
    const CommandResult original = RunCommand(Python("mido_dump.py") + " " + Quote(source));
    const CommandResult copied = RunCommand(Python("mido_dump.py") + " " + Quote(copy));
    ASSERT_EQ(original.status, 0);
    ASSERT_EQ(copied.status, 0);
    // Makes sure the sample contains a sysex event; without one, equal dumps would say nothing
    // about copying it.
    EXPECT_NE(original.out.find("sysex"), std::string::npos);
    EXPECT_EQ(copied.out, original.out);
    // The dump shows the events the reader gives, running status applied.
    const CommandResult dump = RunCommand(Vldump() + " midi " + Quote(copy));
    ASSERT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out.substr(0, dump.out.find('\n')), "format 1 tracks 2 division 480");
    EXPECT_NE(dump.out.find("1 200 channel 92 3c 00\n"), std::string::npos);
}

TEST(MidiFileReader, EdgeCasesOfThePlainFormat)
{
    TempFolder folder;
    // The bytes 81 00 are a delta of 128, and the 60, 0 behind them have no status of their own,
    // so they continue the 0x90 and release the note.
    const Bytes plain = Concat({Header(0, 1, 96), Track({0x00, 0x90, 60, 100, 0x81, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00})});
    Bytes riff;
    AppendText(riff, "RIFF");
    // Both size fields of the preamble are left at zero, so the reader has to get past these 20
    // bytes without relying on them.
    Append(riff, {0, 0, 0, 0});
    AppendText(riff, "RMID");
    AppendText(riff, "data");
    Append(riff, {0, 0, 0, 0});
    riff.insert(riff.end(), plain.begin(), plain.end());
    // Every variant below must give this same list; the differences lie only in how the file wraps
    // or shortens the events.
    const std::vector<Event> expected = {Channel(0, 0x90, {60, 100}), Channel(128, 0x90, {60, 0}),
                                         Meta(0, 0x2F, {})};
    const struct
    {
        const char* name;
        Bytes file;
    } cases[] = {
        {"plain", plain},
        {"RIFF RMID preamble", riff},
        {"first event without status is a note-on",
         Concat({Header(0, 1, 96), Track({0x00, 60, 100, 0x81, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00})})},
        {"header chunk longer than six bytes",
         Concat({Header(0, 1, 96, 10), Track({0x00, 0x90, 60, 100, 0x81, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00})})},
        {"unknown chunk before the track",
         Concat({Header(0, 1, 96), Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3},
                 Track({0x00, 0x90, 60, 100, 0x81, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00})})},
        {"track without End of Track ends with its chunk",
         Concat({Header(0, 1, 96), Track({0x00, 0x90, 60, 100, 0x81, 0x00, 60, 0}),
                 Track({0x00, 0xFF, 0x2F, 0x00})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("edge.mid");
        WriteFile(path, c.file);
        const ReadResult r = ReadAll(path);
        ASSERT_TRUE(r.opened);
        EXPECT_FALSE(r.corrupt);
        EXPECT_EQ(r.division, 96);
        ASSERT_GE(r.tracks.size(), 1u);
        // The case without End of Track has a second track holding just that event. Joining the
        // two lists lets it be compared with the same expectation as the single-track cases.
        std::vector<Event> events = r.tracks[0];
        if (r.tracks.size() > 1)
            events.insert(events.end(), r.tracks[1].begin(), r.tracks[1].end());
        EXPECT_EQ(events, expected);
    }
}

TEST(MidiFileReader, LongMetaEventIsCutAndTheNextEventStillReads)
{
    TempFolder folder;
    const std::string path = folder.File("long.mid");
    // A text event with ten data bytes, read below with a limit of four.
    Bytes events = {0x00, 0xFF, 0x01, 0x0A, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    Append(events, {0x05, 0xB0, 7, 100, 0x00, 0xFF, 0x2F, 0x00});
    WriteFile(path, Concat({Header(0, 1, 96), Track(events)}));
    const ReadResult r = ReadAll(path, 4);
    ASSERT_EQ(r.tracks.size(), 1u);
    EXPECT_FALSE(r.corrupt);
    // The first four letters are kept and the other six must still be consumed: if they were not,
    // 'e' would be taken for the next delta and the controller event at delta 5 would be lost.
    // Cutting does not count as corruption.
    EXPECT_EQ(r.tracks[0], (std::vector<Event>{Meta(0, 0x01, {'a', 'b', 'c', 'd'}), Channel(5, 0xB0, {7, 100}),
                                                Meta(0, 0x2F, {})}));
}

TEST(MidiFileReader, FileOfExactlyOneReadBufferEndsCleanly)
{
    // Files of 8192 bytes: the reader meets their end through an empty fill.
    TempFolder folder;
    // Writes the length as exactly two bytes, which is right for 128 to 16383. For 8161 that is 63
    // * 128 + 97, so BF 61.
    const auto textEvents = [](std::size_t textLength, bool endOfTrack) {
        Bytes events = {0x00, 0xFF, 0x01, static_cast<std::uint8_t>(0x80 | textLength >> 7),
                        static_cast<std::uint8_t>(textLength & 0x7F)};
        events.insert(events.end(), textLength, 't');
        if (endOfTrack)
            Append(events, {0x00, 0xFF, 0x2F, 0x00});
        return events;
    };
    // Text that fills the file exactly: the buffer less 14 bytes of header chunk, 8 of track chunk
    // head and 5 before the text (delta, 0xFF, type and two length bytes). That is 8165, or 8161
    // when End of Track takes another four.
    const std::size_t room = kMidiReadBufferSize - 14 - 8 - 5;
    const struct
    {
        const char* name;
        Bytes events;
        std::uint32_t extraLength; // claimed by the track beyond its bytes
        std::size_t eventCount;
        bool corrupt;
    } cases[] = {
        {"End of Track is the last byte", textEvents(room - 4, true), 0, 2, false},
        {"track without End of Track ends with the file", textEvents(room, false), 0, 1, false},
        {"track claims bytes past the end of the file", textEvents(room, false), 4, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("8k.mid");
        const Bytes file = Concat({Header(0, 1, 96), Track(c.events, c.events.size() + c.extraLength)});
        // The cases mean nothing unless the size is exact, so a change in the buffer or the
        // arithmetic stops the test here.
        ASSERT_EQ(file.size(), static_cast<std::size_t>(kMidiReadBufferSize));
        WriteFile(path, file);
        // The limit is above the longest text, 8165, so nothing is cut and the sizes below can be
        // compared.
        const ReadResult r = ReadAll(path, 8191);
        ASSERT_EQ(r.tracks.size(), 1u);
        ASSERT_EQ(r.tracks[0].size(), c.eventCount);
        // Takes the five leading bytes off the events, and the four of End of Track in the case
        // that has one. The text must arrive whole even in the track that is corrupt.
        EXPECT_EQ(r.tracks[0][0].data.size(), c.events.size() - 5 - (c.eventCount == 2 ? 4 : 0));
        EXPECT_EQ(r.corrupt, c.corrupt);
    }
}

TEST(MidiFileReader, EventLongerThanTheWriterBufferRoundTrips)
{
    TempFolder folder;
    const std::string path = folder.File("big.mid");
    Bytes text(1000);
    // A repeating alphabet and not a single letter, so a block that is lost, doubled or shifted
    // changes the content.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<std::uint8_t>('a' + i % 26);
    MidiFile* file = CreateMidiFile(path.c_str(), 0, 1, 1024);
    ASSERT_NE(file, nullptr);
    MidiTrack* track = BeginMidiTrack(file);
    ASSERT_NE(track, nullptr);
    // Delta, 0xFF and type take three bytes, the length 1000 takes two (87 68), and the text
    // follows: 1005.
    EXPECT_EQ(WriteMidiMetaEvent(track, 0x01, 0, text.data(), 1000), 1005);
    WriteMidiMetaEvent(track, 0x2F, 0, nullptr, 0);
    EndMidiTrack(track);
    CloseMidiFile(file);
    const ReadResult r = ReadAll(path, 2047);
    ASSERT_EQ(r.tracks.size(), 1u);
    EXPECT_EQ(r.tracks[0], (std::vector<Event>{Meta(0, 0x01, text), Meta(0, 0x2F, {})}));
}

TEST(MidiFileReader, MalformedFilesEndInTheirError)
{
    TempFolder folder;
    // Its length quantity is 268435455, with a single byte of text behind it. The reader must find
    // the end of the file instead of trusting the number.
    Bytes hugeMeta = {0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    // Defects fall into two groups. Those in the preamble or header chunk make opening fail with a
    // message; those inside a track let the file open, and show only in the corrupt flag once the
    // events are read.
    const struct
    {
        const char* defect;
        Bytes file;
        const char* message; // shown on opening; null when the file opens
        bool corrupt;
    } cases[] = {
        {"three bytes", {'M', 'T', 'h'}, "Invalid MIDI data", false},
        {"empty", {}, "Invalid MIDI data", false},
        {"not a header chunk", Concat({Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}}), "Invalid MIDI data", false},
        {"header length below six", Header(0, 1, 96, 4), "Invalid MIDI data", false},
        {"RIFF preamble cut short", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a'}, "Invalid MIDI data", false},
        {"delta time of five bytes",
         Concat({Header(0, 1, 96), Track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00})}), nullptr, true},
        {"data byte after a status that takes none",
         Concat({Header(0, 1, 96), Track({0x00, 0xF8, 0x00, 60, 0x00, 0xFF, 0x2F, 0x00})}), nullptr, true},
        {"event running past its chunk", Concat({Header(0, 1, 96), Track({0x00, 0x90, 60, 100}, 3)}), nullptr, true},
        {"file ends inside an event", Concat({Header(0, 1, 96), Track({0x00, 0x90, 60}, 20)}), nullptr, true},
        {"meta length far beyond the file", Concat({Header(0, 1, 96), Track(hugeMeta, 0x7FFFFFFF)}), nullptr, true},
        {"length quantity of five bytes",
         Concat({Header(0, 1, 96), Track({0x00, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x01, 'x'})}), nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defect);
        const std::string path = folder.File("bad.mid");
        WriteFile(path, c.file);
        // Replaces the last recorded message. The cases that fail to open all expect the same
        // text, so one left from the case before would otherwise satisfy the check.
        AppMessageBox("", nullptr, 0);
        const ReadResult r = ReadAll(path);
        if (c.message) {
            EXPECT_FALSE(r.opened);
            EXPECT_STREQ(LastMessageBoxText(), c.message);
        } else {
            EXPECT_TRUE(r.opened);
            EXPECT_EQ(r.corrupt, c.corrupt);
        }
    }
}

TEST(MidiFileReader, MissingFileShowsTheOpenError)
{
    TempFolder folder;
    EXPECT_EQ(OpenMidiFileForRead(folder.File("none.mid").c_str()), nullptr);
    // 2 is the system's code for a file that was not found.
    EXPECT_STREQ(LastMessageBoxText(), "File open error: 2");
}

TEST(MidiFileWriter, FailuresShowTheirMessages)
{
    TempFolder folder;
    // The folders in the path do not exist, so creation itself fails and the message ends with the
    // system's text for that error.
    EXPECT_EQ(CreateMidiFile(folder.File("no/such/folder/x.mid").c_str(), 1, 1, 1024), nullptr);
    EXPECT_EQ(std::string(LastMessageBoxText()),
              std::string("Error occurred while creating file:\n") + std::strerror(ENOENT));
    // On Linux this device can be opened but refuses every write for lack of space. Where it is
    // missing, the check is skipped.
    if (FILE* full = std::fopen("/dev/full", "wb")) {
        std::fclose(full);
        // Null is expected from the creating call already, so the failed write of the header has
        // to be noticed there and not at a later event or on closing.
        EXPECT_EQ(CreateMidiFile("/dev/full", 1, 1, 1024), nullptr);
        // Only the beginning is compared, which leaves room for more text behind it.
        EXPECT_EQ(std::string(LastMessageBoxText())
                      .rfind("I/O error occurred while saving file.\nTry saving to another location.", 0),
                  0u);
    }
}
