#include "interchange/NiffImport.h"
#include "interchange/NiffImportInternal.h"
#include "win/codepage.h"

#include <strings.h>

int NiffImporter::OnArticulation(NiffChunkContext* context, void* data)
{
    if (!data || !currentNode || currentNode->rest)
        return 1;
    const int shape = Short(static_cast<const std::uint8_t*>(data));
    if (shape == 3)
    {
        currentNode->legato = 1;
        return 1;
    }
    if (shape == 4)
    {
        currentNode->staccato = 1;
        return 1;
    }
    return MakeAccent(context, shape, 1);
}

int NiffImporter::OnOrnament(NiffChunkContext* context, void* data)
{
    if (!data || !currentNode || currentNode->rest)
        return 1;
    return MakeAccent(context, Short(static_cast<const std::uint8_t*>(data)), 0);
}

int NiffImporter::MakeAccent(NiffChunkContext* context, int shape, int articulation)
{
    // Placement flag, glyph above (A) and below (B), 'artc' (1) or 'ornm'
    // (0), NIFF shape; the first row of the chunk's kind and shape wins.
    struct AccentRow
    {
        std::uint8_t placement, glyphA, glyphB, articulation, shape;
    };
    static constexpr AccentRow kRows[29] = {
        {0, 143, 138, 1, 1},  {0, 141, 142, 0, 0}, {0, 148, 148, 1, 2}, {0, 145, 144, 1, 2},
        {0, 147, 146, 1, 2},  {0, 145, 144, 1, 2}, {0, 152, 151, 1, 2}, {0, 154, 155, 1, 12},
        {0, 155, 155, 1, 12}, {1, 156, 156, 1, 6}, {1, 157, 157, 1, 5}, {0, 188, 0, 0, 7},
        {0, 188, 0, 0, 8},    {0, 188, 0, 0, 9},   {0, 188, 0, 0, 10},  {0, 188, 0, 0, 11},
        {0, 188, 0, 0, 12},   {0, 189, 0, 0, 1},   {0, 190, 0, 0, 2},   {0, 210, 0, 0, 3},
        {0, 210, 0, 0, 4},    {0, 212, 0, 0, 11},  {0, 211, 0, 0, 12},  {0, 191, 0, 0, 5},
        {0, 191, 0, 0, 6},    {0, 203, 0, 1, 7},   {0, 204, 0, 1, 11},  {0, 204, 0, 1, 15},
        {0, 216, 217, 1, 8},
    };
    const AccentRow* row = nullptr;
    for (const AccentRow& r : kRows)
        if (r.articulation == articulation && r.shape == shape)
        {
            row = &r;
            break;
        }
    if (!row)
        return OnLeftOut(context, nullptr);
    auto* accent = document->NewObject<AccentObject>(document);
    if (!accent)
    {
        OutOfMemoryStop();
        return 1;
    }
    // Above or below: tag 22's second byte, else by the stem and the row.
    const int pos = currentNode->position;
    const bool stemUp = currentNode->stemCode == 255;
    int place = TagByte(22, 1);
    if (!articulation)
        place = place == 0 ? 1 : place;
    else if (place == 0)
        place = row->placement == 0 || !stemUp ? 1 : 2;
    int glyph = place == 1 ? row->glyphA : row->glyphB;
    if (TagPresent(4))
        glyph = TagByte(4) == 1 ? row->glyphA : TagByte(4) == 0 ? glyph : row->glyphB;
    if (glyph == 0)
        glyph = row->glyphA;
    accent->SetGlyph(glyph);
    accent->fontSlot = 3;
    accent->flags = static_cast<std::uint16_t>((accent->flags & ~0x0008) | 0x0010);
    // The heights are measured from the staff's reference line (above the
    // staff at least 640 up, below it at least 192 down); the mark hangs
    // on its note, so it keeps the height as an offset from the head. An
    // offset taken as the head's own would float a high note's mark far
    // over the staff, up to the page's top edge.
    int dy = 0;
    if (!articulation)
        dy = std::min((place == 1 ? pos - 7 : pos - 3) * 64, -640);
    else if (place == 1)
        dy = std::min((pos - 3) * 64, -640);
    else
        // Under a stem-up note too: the constructed offset would lay the
        // mark on the head.
        dy = std::max((pos + 3) * 64, 192);
    dy -= pos * 64;
    accent->anchor = {0, static_cast<std::uint16_t>(currentTick), 77,
                      static_cast<std::int16_t>(dy)};
    accent->next = currentNode->attachments;
    if (accent->next)
        accent->next->previous = accent;
    currentNode->attachments = accent;
    return 1;
}

int NiffImporter::OnLyric(NiffChunkContext*, void* data)
{
    if (!data || !currentNode)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    const int verse = d[4];
    if (verse >= 8)
        return 1;
    // The text without backslashes and leading blanks, at most 79 bytes; a
    // double-byte character is kept whole (its second byte may be 0x5C).
    const ImportedText syllable = TextAt(Long(d));
    const win::UINT codePage = win::CharsetToCodePage(syllable.charset);
    char text[80] = {};
    int n = 0;
    for (const char* p = syllable.bytes.c_str(); *p && n < 79; ++p)
        if (syllable.charset && win::IsDBCSLeadByteEx(codePage, static_cast<win::BYTE>(*p)) &&
            p[1])
        {
            if (n + 2 > 79)
                break;
            text[n++] = *p++;
            text[n++] = *p;
        }
        else if (*p != '\\' && (n > 0 || *p != ' '))
            text[n++] = *p;
    if (n == 0)
        return 1;
    auto* lyric = document->NewObject<LyricObject>();
    if (!lyric)
    {
        OutOfMemoryStop();
        return 1;
    }
    lyric->flags |= TextBearingObject::kOwnsText | TextBearingObject::kFromStaffLine;
    // Lines of lyrics a line's height apart when the file set no distance.
    std::int16_t* offsets = document->settings.lyricOffsets;
    if (offsets[0] == 0)
        for (int i = 0; i < 8; ++i)
            offsets[i] = static_cast<std::int16_t>((i + 1) * kLyricLineStep);
    lyric->SetLine(verse);
    lyric->SetText(document, text);
    ++lyricsMade;
    ApplyFontTag(lyric, defaultFonts[2]);
    UseImportedCharset(document, lyric, syllable.charset);
    lyric->anchor = {
        0, 0, static_cast<std::int16_t>((n % 2 ? 128 : 64) + (n > 2 ? 64 : 0) + (n > 6 ? 64 : 0)),
        0};
    // A syllable the file places keeps its place beside its note.
    if (TagPresent(1))
    {
        const auto layout = [this](int value)
        { return static_cast<std::int16_t>(std::clamp<long>(std::lround(value * scale), -32768, 32767)); };
        lyric->anchor.dx = layout(TagShort(1));
        lyric->anchor.dy = layout(TagShort(1, 1));
    }
    lyric->next = currentNode->attachments;
    if (lyric->next)
        lyric->next->previous = lyric;
    currentNode->attachments = lyric;
    return 1;
}

int NiffImporter::OnDynamic(NiffChunkContext*, void* data)
{
    // Shape: glyph of the music font; the levels take the key-velocity
    // settings, the hairpin words sound not.
    struct DynamicShape
    {
        std::uint8_t glyph;
        std::int8_t level; // -1 no level
        std::uint8_t silent;
    };
    static constexpr DynamicShape kShapes[20] = {
        {0, -1, 0},   {158, 0, 0},  {159, 0, 0},  {160, 0, 0},  {161, 0, 0},
        {162, 0, 0},  {172, 0, 0},  {171, 0, 0},  {170, 0, 0},  {169, 0, 0},
        {168, 0, 0},  {0, -1, 0},   {165, -1, 0}, {167, -1, 0}, {166, -1, 0},
        {163, -1, 0}, {173, -1, 1}, {173, -1, 1}, {174, -1, 1}, {174, -1, 1},
    };
    if (!data || !currentMeasure || staffNumber < 1)
        return 1;
    const int shape = static_cast<const std::uint8_t*>(data)[0];
    if (shape <= 0 || shape >= 20 || kShapes[shape].glyph == 0)
        return 1;
    StaffMeasure* cell = StaffMeasureAt(document, staffNumber, currentMeasure->number);
    if (!cell)
        return 1;
    auto* mark = document->NewObject<DynamicMarkingObject>(document);
    if (!mark)
    {
        OutOfMemoryStop();
        return 1;
    }
    mark->flags |= TextBearingObject::kWinFont;
    mark->fontSlot = MusicFontSlotOf(document);
    mark->glyph = kShapes[shape].glyph;
    const int level = kShapes[shape].level >= 0 ? DynamicGlyphLevel(mark->glyph) : -1;
    mark->message.value =
        static_cast<std::int16_t>(level >= 0 ? DynamicLevelValue(document, level) : 0);
    if (kShapes[shape].silent)
        mark->message.flags =
            static_cast<std::uint16_t>(mark->message.flags & ~MidiMessage::kEnabled);
    // Below the staff, at the time-slice's tick, unless the file places it
    // (measured from the time-slice).
    mark->flags |= TextBearingObject::kFromStaffLine;
    mark->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kDynamicBelowStaff};
    if (TagPresent(1))
    {
        ConvertPlacement(NiffPlacementVariant::Slice);
        PlaceFromTag(mark, 2, 1);
    }
    // It goes with the note that follows at its time, else into the measure.
    mark->next = pendingMarks;
    pendingMarks = mark;
    return 1;
}

bool ParseNiffChordSymbol(const char* source, NiffChordSymbol* out)
{
    // Chord words rewritten into the program's notation, in this order.
    static constexpr const char* kRewrites[20][2] = {
        {"@", "-"},    {"#", "+"},     {"MAJOR", "M"}, {"MAJ", "M"}, {"MA", "M"},
        {"&", "M"},    {"MINOR", "!"}, {"MIN", "!"},   {"MI", "!"},  {"DIM", "*"},
        {"DOM", ""},   {"AUG", "+"},   {"SUS4", "4"},  {"SUS", "4"}, {"(4)", "4"},
        {"ADD9", "2"}, {"ADD2", "2"},  {"(9)", "2"},   {"(2)", "2"}, {"(-5)", "-5"},
    };
    // The chord types by index, up to three spellings each.
    static constexpr const char* kTypes[16][3] = {
        {"M"},
        {"!", "-"},
        {"+5", "+"},
        {"7"},
        {"M7"},
        {"!7", "-7"},
        {"*7", "*"},
        {"7+5", "+7"},
        {"M6", "6"},
        {"72", "2", "9"},
        {"4"},
        {"74", "47"},
        {"!6", "-6"},
        {"2"},
        {"!7-5", "7-", "%7"},
        {"9-5", "7(9-5)"},
    };
    static constexpr char kLetters[] = "CDEFGAB";
    if (!source || !out)
        return false;
    // At most 63 characters of the text, then without blanks and points.
    std::string text;
    for (const char* p = source; *p && p - source < 63; ++p)
        if (*p != ' ' && *p != '.')
            text += *p;
    *out = NiffChordSymbol{};
    if (text.empty())
        return false;
    const char* root = std::strchr(kLetters, std::toupper(static_cast<unsigned char>(text[0])));
    if (!root || !*root)
        return false;
    out->root = out->bass = static_cast<int>(root - kLetters);
    text.erase(0, 1);
    if (!text.empty() && (text[0] == '@' || text[0] == '#'))
    {
        out->rootAccidental = text[0] == '@' ? 2 : 1;
        text.erase(0, 1);
    }
    out->bassAccidental = out->rootAccidental;
    std::string bass;
    if (const std::size_t slash = text.find('/'); slash != std::string::npos)
    {
        bass = text.substr(slash + 1);
        text.erase(slash);
    }
    auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == 'm')
        {
            const bool before = i > 0 && isLetter(text[i - 1]);
            const bool after = i + 1 < text.size() && isLetter(text[i + 1]);
            text[i] = before || after ? 'M' : '!';
        }
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int pass = 0; pass < 8 && !text.empty(); ++pass)
    {
        bool replaced = false;
        for (const auto& rule : kRewrites)
        {
            const std::size_t at = text.find(rule[0]);
            if (at == std::string::npos)
                continue;
            text.replace(at, std::strlen(rule[0]), rule[1]);
            replaced = true;
            break;
        }
        if (!replaced)
            break;
    }
    if (!text.empty())
    {
        int type = -1;
        for (int t = 0; t < 16 && type < 0; ++t)
            for (const char* spelling : kTypes[t])
                if (spelling && text == spelling)
                {
                    type = t;
                    break;
                }
        if (type < 0)
            return false;
        out->type = type;
    }
    if (!bass.empty())
    {
        const char* letter =
            std::strchr(kLetters, std::toupper(static_cast<unsigned char>(bass[0])));
        if (letter && *letter)
        {
            out->bass = static_cast<int>(letter - kLetters);
            out->bassAccidental = bass.size() > 1 && bass[1] == '@'   ? 2
                                  : bass.size() > 1 && bass[1] == '#' ? 1
                                                                      : 0;
        }
    }
    return true;
}

int NiffImporter::OnText(NiffChunkContext*, void* data)
{
    if (!data)
        return 1;
    const ImportedText converted = TextAt(Long(static_cast<const std::uint8_t*>(data)));
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s", converted.bytes.c_str());
    if (TextIsRestNumber(text))
        return 1;
    if (PageAnchored())
        KeepPageText(text, converted.charset);
    else
        AttachText(text, converted.charset);
    return 1;
}

int NiffImporter::OnChordSymbol(NiffChunkContext*, void* data)
{
    if (!data || !currentMeasure || staffNumber < 1)
        return 1;
    const char* text = GetString(Long(static_cast<const std::uint8_t*>(data)));
    NiffChordSymbol chord;
    if (!ParseNiffChordSymbol(text, &chord))
    {
        // Not a chord: the text as it stands.
        if (!TextIsRestNumber(text))
            AttachText(text);
        return 1;
    }
    StaffMeasure* cell = StaffMeasureAt(document, staffNumber, currentMeasure->number);
    if (!cell)
        return 1;
    auto* symbol = document->NewObject<ChordSymbolObject>(document);
    if (!symbol)
    {
        OutOfMemoryStop();
        return 1;
    }
    symbol->chordType = static_cast<std::uint8_t>(chord.type);
    symbol->rootLetter = static_cast<std::uint8_t>(chord.root);
    symbol->rootAccidental = static_cast<std::uint8_t>(chord.rootAccidental);
    symbol->bassLetter = static_cast<std::uint8_t>(chord.bass);
    symbol->bassAccidental = static_cast<std::uint8_t>(chord.bassAccidental);
    symbol->carriedOption = 0;
    symbol->showName = 1;
    symbol->UpdateChordCode();
    symbol->flags = static_cast<std::uint16_t>((symbol->flags & ~TextBearingObject::kWinFont) |
                                               TextBearingObject::kFromStaffLine);
    symbol->fontSlot = 6;
    symbol->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kTextAboveStaff};
    if (TagPresent(19))
        symbol->flags |= TextBearingObject::kHidden;
    // A placement in the file is measured from the staff's top line and
    // stays; without one the symbol goes over its chord once laid out.
    if (TagPresent(1))
    {
        ConvertPlacement(NiffPlacementVariant::Slice);
        PlaceFromTag(symbol, 2, 1);
        chordsPlacedByFile.push_back(symbol);
    }
    // On the chord of its time-slice, read before or after it, else in the
    // measure.
    if (AttachToSliceNote(symbol))
        return 1;
    symbol->next = pendingMarks;
    pendingMarks = symbol;
    return 1;
}

int NiffImporter::OnTempo(NiffChunkContext*, void* data)
{
    if (!data || !currentMeasure || staffNumber < 1)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    StaffMeasure* cell = StaffMeasureAt(document, staffNumber, currentMeasure->number);
    const int bpm = Short(d + 8);
    const NiffDurationCode unit = NiffDurationToCode(Short(d + 4), Short(d + 6), 0, 0);
    // An eighth, a quarter or a half, dotted at most once, beats the time.
    if (!cell || bpm <= 0 || unit.code < 9 || unit.code > 11 || unit.dots > 1)
        return 1;
    TempoMarkObject* mark = TempoMarkObject::ConstructForDocument(document);
    if (!mark)
    {
        OutOfMemoryStop();
        return 1;
    }
    static constexpr std::uint16_t kUnitGlyphs[3] = {243, 240, 237};
    mark->message.value = static_cast<std::int16_t>(bpm);
    mark->SetBeatUnit(unit.code - 9);
    mark->glyph = static_cast<std::uint16_t>(kUnitGlyphs[unit.code - 9] + unit.dots);
    if (unit.dots)
        mark->flags |= kTempoDottedUnit;
    // A word instead of the number: accel. and rit. are their signs, any
    // other word is shown as it stands, in the tempo font.
    const ImportedText converted = TextAt(Long(d));
    char words[256] = {};
    std::snprintf(words, sizeof words, "%s", converted.bytes.c_str());
    std::string text = words;
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!text.empty())
        mark->flags = static_cast<std::uint16_t>(mark->flags & ~TempoMarkObject::kNumberBits);
    if (text.find("ACCEL") != std::string::npos)
        mark->glyph = TempoMarkObject::kAccelGlyph;
    else if (text.find("RIT") != std::string::npos)
        mark->glyph = TempoMarkObject::kRitGlyph;
    else if (!text.empty())
    {
        if (mark->SetText(document, words) < 0)
        {
            OutOfMemoryStop();
            return 1;
        }
        mark->message.flags = static_cast<std::uint16_t>(mark->message.flags & ~MidiMessage::kEnabled);
        // A text in the tempo QuickFont, not a music-font glyph.
        mark->flags = static_cast<std::uint16_t>(
            mark->flags &
            ~(TextBearingObject::kWinFont | TextBearingObject::kMusicFontSubstitution));
        mark->fontSlot = kTempoFontSlot;
        ApplyFontTag(mark, -1);
        UseImportedCharset(document, mark, converted.charset);
    }
    if (TagPresent(19))
        mark->flags |= TextBearingObject::kHidden;
    mark->flags |= TextBearingObject::kFromStaffLine;
    mark->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kTempoAboveStaff};
    if (TagPresent(1))
    {
        // Kept in its measure: a placement from the page is turned into
        // one from the time-slice as well.
        ConvertPlacement(NiffPlacementVariant::Slice);
        PlaceTextObject(mark, 2, 1);
    }
    cell->Attach(mark);
    // The first tempo is the score's, in quarters a minute.
    if (!tempoSeen)
    {
        tempoSeen = 1;
        const int quarters = bpm * (1 << unit.code) * (unit.dots ? 3 : 2) / 2 / 1024;
        document->settings.tempo = static_cast<std::uint16_t>(std::clamp(quarters, 20, 480));
    }
    return 1;
}

int NiffImporter::OnRehearsalMark(NiffChunkContext*, void* data)
{
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    const ImportedText converted = TextAt(Long(d));
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s", converted.bytes.c_str());
    StaffMeasure* cell = currentMeasure && staffNumber > 0
                             ? StaffMeasureAt(document, staffNumber, currentMeasure->number)
                             : nullptr;
    if (!cell || !text[0])
        return 1;
    TextLineObject* line = TextLineObject::ConstructWithText(view, text);
    if (!line)
    {
        OutOfMemoryStop();
        return 1;
    }
    line->fontSlot = kRehearsalFontSlot;
    ApplyFontTag(line, defaultFonts[5]);
    UseImportedCharset(document, line, converted.charset);
    line->SetEnclosure(d[4] == 1 || d[4] == 2 ? d[4] : 0);
    line->flags |= TextBearingObject::kFromStaffLine;
    // Above a tempo or text at the same time: tag 34 lifts it further.
    const int lift = TagPresent(34) ? std::clamp<int>(TagShort(34), -4096, 4096) : 0;
    line->anchor = {0, static_cast<std::uint16_t>(currentTick), 0,
                    static_cast<std::int16_t>(kTextAboveStaff - kRehearsalLift - lift)};
    if (TagPresent(19))
        line->flags |= TextBearingObject::kHidden;
    if (TagPresent(1))
    {
        if (!PageAnchored())
            ConvertPlacement(NiffPlacementVariant::Slice);
        if (PlaceTextObject(line, 1, 1) == kPlacedOnPage)
        {
            line->flags &= static_cast<std::uint16_t>(~TextBearingObject::kFromStaffLine);
            pageTexts.push_back({pagesSeen, line});
            return 1;
        }
    }
    cell->Attach(line);
    return 1;
}

int NiffImporter::OnSlur(NiffChunkContext*, void*)
{
    // One chunk per node of the slur, all with its id; the first also gives
    // the number of chunks. Placed by the time-slice (a start offset and a
    // control point given), the slur is built from its first and last chunk;
    // otherwise the notes after its chunks carry it.
    ConvertPlacement(NiffPlacementVariant::Stem);
    if (openSlur >= 0 && waitingSlurCount < 8)
        waitingSlurs[waitingSlurCount++] = openSlur;
    openSlur = -1;
    if (!TagPresent(18) || !spanners)
        return 1;
    const int id = TagShort(18);
    if (id < 0)
        return 1;
    openSlur = id;
    // The end of the system and the resumption on the next one count among
    // the slur's chunks but end no slur on the note that follows them.
    const bool systemBreak = TagPresent(25) || TagPresent(26);
    const bool endPlaced = !systemBreak && (TagShort(1) != 0 || TagShort(1, 1) != 0);
    int free = -1;
    for (int i = 0; i < kNiffSpannerEntries; ++i)
    {
        if (spanners[i].kind == 5 && spanners[i].id == id)
        {
            if (systemBreak)
                openSlur = -1;
            // Placed by the time-slices: made at the last of its chunks.
            if (!spanners[i].geometric || --spanners[i].remaining != 0)
                return 1;
            openSlur = -1;
            if (endPlaced)
            {
                const NiffSpannerEntry start = spanners[i];
                spanners[i] = NiffSpannerEntry{};
                PlaceSlur(start);
            }
            return 1;
        }
        if (free < 0 && spanners[i].id == -1)
            free = i;
    }
    if (free < 0)
    {
        // A full table takes no new symbol: counted, nothing taken over.
        ++droppedSpanners;
        openSlur = -1;
        return 1;
    }
    NiffSpannerEntry& e = spanners[free];
    e = NiffSpannerEntry{};
    e.id = id;
    e.kind = 5;
    e.direction = TagPresent(44) ? TagByte(44) : 0;
    // Without a direction the stem decides, when the slur is not placed
    // from another chunk: a slur under up stems.
    if (!e.direction && !TagPresent(3) && stemBytes[1] == 1)
        e.direction = 2;
    e.geometric = currentMeasure && staffNumber >= 1 && TagPresent(6) &&
                  (TagShort(6) != 0 || TagShort(6, 1) != 0);
    e.measure = currentMeasure ? currentMeasure->number : 0;
    e.tick = currentTick;
    e.staff = staffNumber;
    if (e.geometric)
    {
        // The start and the first control point as the file places them.
        const win::POINT p0 = SlurEndPoint();
        e.x = ClampToI16(p0.x);
        e.y = ClampToI16(p0.y);
        e.controlX = ClampToI16(p0.x + ScaledX(TagShort(6)));
        e.controlY = ClampToI16(p0.y + ScaledStaffY(TagShort(6, 1)));
    }
    // Tag 28 counts the chunks, this one included; two when not given.
    e.remaining = static_cast<std::int16_t>((TagPresent(28) && TagShort(28) > 0 ? TagShort(28) : 2) - 1);
    if (e.geometric && e.remaining == 0)
    {
        openSlur = -1;
        const NiffSpannerEntry start = e;
        e = NiffSpannerEntry{};
        if (endPlaced)
            PlaceSlur(start);
    }
    return 1;
}

int NiffImporter::OnPedal(NiffChunkContext* context, void* data)
{
    // Shape 1 pedal down, 2 pedal up; larger shapes end a pedal line. The
    // placement is measured from the stem, for the mark and the line alike.
    ConvertPlacement(NiffPlacementVariant::Stem);
    if (!data || TagPresent(25) || TagPresent(26))
        return 1;
    const int shape = static_cast<const std::uint8_t*>(data)[0];
    const bool identified = TagPresent(18) && TagShort(18) >= 0 && spanners;
    if (shape > 2)
    {
        // The ends of a pedal line; without its id the line cannot be made.
        if (!identified)
            return OnLeftOut(context, data);
        NiffSpannerEntry start;
        if (TakeLineChunk(kLinePedal, shape, 0, &start) == kLineLast)
            MakePedalLine(start, shape);
        return 1;
    }
    // A mark that is also a line's end stands at its first and last chunk.
    if (identified)
    {
        NiffSpannerEntry start;
        const int step = TakeLineChunk(kLinePedal, shape, 0, &start);
        if (step != kLineFirst && step != kLineLast)
            return 1;
    }
    if (shape < 1 || !currentMeasure || staffNumber < 1)
        return 1;
    PedalMarkObject* mark = PedalMarkObject::ConstructNew(
        document, shape == 1 ? PedalMarkObject::kDownVariant : PedalMarkObject::kUpVariant);
    if (!mark)
    {
        OutOfMemoryStop();
        return 1;
    }
    if (TagPresent(36))
        mark->message.flags =
            static_cast<std::uint16_t>(mark->message.flags & ~MidiMessage::kEnabled);
    if (TagPresent(19))
        mark->flags |= TextBearingObject::kHidden;
    mark->flags |= TextBearingObject::kFromStaffLine;
    mark->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kPedalBelowStaff};
    if (TagPresent(1))
    {
        PlaceFromTag(mark, 2, 1);
        // Measured from the staff's top line, on the note of its time-slice.
        if (AttachToSliceNote(mark))
            return 1;
    }
    mark->next = pendingMarks;
    pendingMarks = mark;
    return 1;
}

int NiffImporter::OnHairpin(NiffChunkContext* context, void* data)
{
    // One chunk per end with the hairpin's id, the first also with the
    // number of chunks; type 2 crescendo, any other diminuendo. Tag 1 places
    // each end from its time-slice, tag 17 gives the opening.
    // A system-end or resumption chunk counts among the chunks.
    ConvertPlacement(NiffPlacementVariant::Slice);
    if (!data)
        return 1;
    if (!TagPresent(18) || TagShort(18) < 0 || !spanners)
        return OnLeftOut(context, data);
    if (!currentMeasure || staffNumber < 1)
        return 1;
    const int id = TagShort(18);
    int free = -1;
    int found = FindSpanner(4, id, &free);
    if (found < 0)
    {
        if (free < 0)
        {
            ++droppedSpanners;
            return 1;
        }
        NiffSpannerEntry& e = spanners[free];
        e = NiffSpannerEntry{};
        e.id = id;
        e.kind = 4;
        e.direction = static_cast<const std::uint8_t*>(data)[0];
        e.measure = currentMeasure->number;
        e.tick = currentTick;
        e.staff = staffNumber;
        e.remaining = static_cast<std::int16_t>((TagPresent(28) ? TagShort(28) : 2) - 1);
        e.x = TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0};
        e.y = TagPresent(1) ? ScaledStaffY(TagShort(1, 1)) : kHairpinBelowStaff;
        e.hook = TagPresent(17) ? TagShort(17) : std::int16_t{0};
        return 1;
    }
    NiffSpannerEntry& e = spanners[found];
    if (--e.remaining > 0)
        return 1;
    const NiffSpannerEntry start = e;
    e = NiffSpannerEntry{};
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    const int measures = currentMeasure->number - start.measure;
    if (!cell || start.staff != staffNumber || measures < 0 || measures > 255)
        return 1;
    HairpinObject* hairpin = HairpinObject::ConstructNew(document);
    if (!hairpin)
    {
        OutOfMemoryStop();
        return 1;
    }
    // The values of the kind made, not those of the tool's last choice.
    hairpin->SetNewShape(document, start.direction != 2);
    // From the first chunk's time and place to the last's; without a
    // placement below the staff, where the hairpin tool puts it. A height
    // of more than a staff space gives the opening, else the tool's.
    const auto from = static_cast<std::uint16_t>(start.tick);
    const auto to = static_cast<std::uint16_t>(currentTick);
    const auto offset = static_cast<std::uint16_t>(measures);
    const std::int16_t y = start.y;
    const std::int16_t x0 = start.x;
    const std::int16_t x1 = TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0};
    const int half = ScaledX(start.hook) > 128 ? ScaledStaffY(start.hook) / 2
                                               : int{HairpinObject::kHalfOpening};
    const std::int16_t top = ClampToI16(y - half);
    const std::int16_t bottom = ClampToI16(y + half);
    if (start.direction == 2)
    {
        hairpin->direction = HairpinObject::kCrescendo;
        hairpin->positions[0] = {0, from, x0, y};
        hairpin->positions[1] = {offset, to, x1, top};
        hairpin->positions[2] = {offset, to, x1, bottom};
    }
    else
    {
        hairpin->direction = HairpinObject::kDiminuendo;
        hairpin->positions[0] = {0, from, x0, top};
        hairpin->positions[1] = {offset, to, x1, y};
        hairpin->positions[2] = {0, from, x0, bottom};
    }
    cell->Attach(hairpin);
    return 1;
}

std::int16_t NiffImporter::ScaledX(int value) const
{
    return ClampToI16(static_cast<long long>(std::trunc(value * scale)));
}

std::int16_t NiffImporter::ScaledStaffY(int value) const
{
    // The file's lengths are as drawn; a small staff's objects store them
    // at the normal size.
    const Staff* staff = document ? document->StaffAt(staffNumber) : nullptr;
    double v = value;
    if (staff && staff->sizePercent)
        v = v * 100.0 / staff->sizePercent;
    return ClampToI16(static_cast<long long>(std::trunc(v * scale)));
}

int NiffImporter::TakeLineChunk(int kind, int shape, std::int32_t extra, NiffSpannerEntry* start)
{
    if (!currentMeasure || staffNumber < 1 || !spanners)
        return kLineMiddle;
    const int id = TagShort(18);
    int free = -1;
    const int found = FindSpanner(kind, id, &free);
    if (found >= 0)
    {
        NiffSpannerEntry& e = spanners[found];
        if (--e.remaining > 0)
            return kLineMiddle;
        *start = e;
        e = NiffSpannerEntry{};
        // Both ends on one staff, the last not before the first.
        if (start->staff != staffNumber || currentMeasure->number < start->measure)
            return kLineMiddle;
        return kLineLast;
    }
    // A symbol of one chunk (a pedal mark with an id) opens no line.
    if (TagPresent(28) && TagShort(28) <= 1)
        return kLineFirst;
    if (free < 0)
    {
        // A full table takes no new symbol: counted, nothing taken over.
        ++droppedSpanners;
        return kLineMiddle;
    }
    NiffSpannerEntry& e = spanners[free];
    e = NiffSpannerEntry{};
    e.id = id;
    e.kind = static_cast<std::uint8_t>(kind);
    e.shape = static_cast<std::uint8_t>(shape);
    e.extra = extra;
    e.measure = currentMeasure->number;
    e.tick = currentTick;
    e.staff = staffNumber;
    e.remaining = static_cast<std::int16_t>(TagPresent(28) ? TagShort(28) - 1 : 1);
    // Without a placement: octave signs and endings above the staff, pedal
    // lines below it.
    const bool above = kind != kLinePedal && !(kind == kLineOctave && shape != 1);
    e.x = TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0};
    e.y = TagPresent(1) ? ScaledStaffY(TagShort(1, 1))
                        : (above ? kLineAboveStaff
                                 : kind == kLinePedal ? kPedalBelowStaff : kOctaveBelowStaff);
    e.hook = TagPresent(17) ? ScaledStaffY(TagShort(17)) : kLineHook;
    e.quality = static_cast<std::uint8_t>(TagPresent(21) ? TagByte(21) : 2);
    return kLineFirst;
}

void NiffImporter::MakePedalLine(const NiffSpannerEntry& start, int shape)
{
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    if (!cell)
        return;
    auto* wickette = static_cast<WicketteObject*>(document->CreateObject(ObjectType::Wickette));
    if (!wickette)
    {
        OutOfMemoryStop();
        return;
    }
    BracketLine::Construct(&wickette->bracket);
    BracketLine& line = wickette->bracket;
    line.lineWidth = static_cast<std::int8_t>(DefaultBracketLineWidth(document));
    // Shapes 6 and 7: the line starts at the hook's end.
    line.style = start.shape == 6 && shape == 7 ? kPedalFromHookStyle : 0;
    line.start = {0, static_cast<std::uint16_t>(start.tick), start.x, start.y};
    line.end = {static_cast<std::uint16_t>(currentMeasure->number - start.measure),
                static_cast<std::uint16_t>(currentTick),
                TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0}, start.y};
    line.startHook = line.endHook = start.hook;
    cell->Attach(wickette);
}

int NiffImporter::OnOctave(NiffChunkContext*, void* data)
{
    // Octaves, above (1) or below, type, text: one chunk per node, a
    // system-end or resumption chunk among them.
    ConvertPlacement(NiffPlacementVariant::Slice);
    if (!data || !TagPresent(18) || TagShort(18) < 0)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    NiffSpannerEntry start;
    if (TakeLineChunk(kLineOctave, d[1], d[0], &start) != kLineLast)
        return 1;
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    if (!cell)
        return 1;
    auto* line =
        static_cast<OctaveLineObject*>(AllocScoreObject76(document, ObjectType::OctaveLine));
    if (!line)
    {
        OutOfMemoryStop();
        return 1;
    }
    const bool above = start.shape == 1;
    const bool two = start.extra == 2;
    line->flags = TextBearingObject::kMusicFontSubstitution | TextBearingObject::kWinFont;
    line->SetKind(two ? (above ? OctaveLineObject::kTwoAbove : OctaveLineObject::kTwoBelow)
                      : (above ? OctaveLineObject::kOctaveAbove : OctaveLineObject::kOctaveBelow));
    line->glyph = two ? OctaveLineObject::kGlyph15
                      : (above ? OctaveLineObject::kGlyph8va : OctaveLineObject::kGlyph8vb);
    line->charset = kSymbolCharsetByte;
    const win::LOGFONTA font = BracketLabelFont(kOctaveLabelHeight, kOctaveLabelWeight);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    if (slot >= 0)
        line->fontSlot = static_cast<std::uint8_t>(slot);
    BracketLine& bracket = line->bracket;
    BracketLine::Construct(&bracket);
    bracket.lineWidth = static_cast<std::int8_t>(DefaultBracketLineWidth(document));
    // Line quality 0 is a solid line, else dashed.
    const int quality = TagPresent(21) ? TagByte(21) : start.quality;
    bracket.style = quality == 0 ? 0 : 1;
    const auto tick = static_cast<std::uint16_t>(start.tick);
    bracket.start = {0, tick, start.x, start.y};
    bracket.end = {static_cast<std::uint16_t>(currentMeasure->number - start.measure),
                   static_cast<std::uint16_t>(currentTick),
                   TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0}, start.y};
    bracket.endHook = above ? kLineHook : static_cast<std::int16_t>(-kLineHook);
    line->anchor = {0, tick, ClampToI16(start.x - 256LL), ClampToI16(start.y + 4LL)};
    cell->Attach(line);
    return 1;
}

int NiffImporter::OnEnding(NiffChunkContext*, void* data)
{
    // Bracket shape (1 a hook at the start, 2 at the end, 3 both), text;
    // one chunk per node, a system-end or resumption chunk among them.
    ConvertPlacement(NiffPlacementVariant::Slice);
    if (!data || !TagPresent(18) || TagShort(18) < 0)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    const std::int32_t text = Long(d + 2); // after the shape, aligned
    NiffSpannerEntry start;
    if (TakeLineChunk(kLineEnding, d[0], text, &start) != kLineLast)
        return 1;
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    if (!cell)
        return 1;
    // The last chunk's shape and text win when they say more.
    int shape = start.shape;
    std::int32_t label = start.extra;
    if (text > label || (text == label && d[0] > shape))
    {
        shape = d[0];
        label = text;
    }
    auto* ending = static_cast<RepeatEndingObject*>(AllocRepeatEndingObject(document));
    if (!ending)
    {
        OutOfMemoryStop();
        return 1;
    }
    ending->flags = TextBearingObject::kWinFont;
    const win::LOGFONTA font = BracketLabelFont(kEndingLabelHeight, kEndingLabelWeight);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    if (slot >= 0)
        ending->fontSlot = static_cast<std::uint8_t>(slot);
    // The text only gives the passes: "1. 2. " and so on, each 1 to 9.
    ending->glyph = '1';
    ending->passes[0] = 1;
    const char* passText = GetString(label);
    if (passText && std::isdigit(static_cast<unsigned char>(passText[0])))
    {
        // Numbers each followed by a point, within the first 79 characters.
        const char* p = passText;
        const char* const limit = passText + std::min<std::size_t>(std::strlen(passText), 79);
        for (int i = 0; i < RepeatEndingObject::kPasses; ++i)
        {
            while (p < limit && std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            int n = 0;
            const char* digits = p;
            while (p < limit && std::isdigit(static_cast<unsigned char>(*p)))
                n = std::min(n * 10 + (*p++ - '0'), 1000);
            if (p == digits || n < 1 || n > 9)
                break;
            ending->passes[i] = static_cast<std::uint8_t>(n);
            if (i == 0)
                ending->glyph = static_cast<std::uint16_t>('0' + n);
            if (p >= limit || *p != '.')
                break;
            ++p;
        }
    }
    const int measures = currentMeasure->number - start.measure;
    ending->measureCount =
        static_cast<std::uint16_t>(std::clamp(measures + 1, 1, RepeatEndingObject::kMostMeasures));
    BracketLine& bracket = ending->bracket;
    BracketLine::Construct(&bracket);
    bracket.lineWidth = static_cast<std::int8_t>(DefaultBracketLineWidth(document));
    const auto tick = static_cast<std::uint16_t>(start.tick);
    bracket.start = {0, tick, start.x, start.y};
    bracket.end = {static_cast<std::uint16_t>(measures), static_cast<std::uint16_t>(currentTick),
                   TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0}, start.y};
    bracket.startHook = (shape & 1) ? kLineHook : std::int16_t{0};
    bracket.endHook = (shape & 2) ? kLineHook : std::int16_t{0};
    ending->anchor = {0, tick, ClampToI16(start.x + 192LL), ClampToI16(start.y + 320LL)};
    cell->Attach(ending);
    return 1;
}

bool NiffImporter::FontLogFont(int index, win::LOGFONTA* out) const
{
    if (index < 0 || index >= fontCount)
        return false;
    const NiffFontDescription& f = fonts[index];
    const char* face = GetString(f.nameOffset);
    if (!face || !*face)
        return false;
    *out = win::LOGFONTA{};
    out->lfHeight = f.height;
    out->lfWeight = (f.style & 1) ? 700 : 400;
    out->lfItalic = (f.style & 2) ? 1 : 0;
    out->lfUnderline = (f.style & 4) ? 1 : 0;
    std::snprintf(out->lfFaceName, sizeof out->lfFaceName, "%.31s", face);
    // The program's music faces draw their signs from the symbol set.
    if (!strcasecmp(face, "Tremola") || !strcasecmp(face, "Fretwick"))
        out->lfCharSet = 2;
    return true;
}

int NiffImporter::OnFontDescription(NiffChunkContext*, void* data)
{
    // The 84th and later descriptions are not kept.
    if (!data || fontCount >= kNiffMaxFonts)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    NiffFontDescription& f = fonts[fontCount];
    f = NiffFontDescription{};
    f.nameOffset = Long(d);
    f.size = Short(d + 4);
    f.style = d[10];
    // Twips to inches, at the user staff size, in layout units.
    const std::uint16_t bcd = document->settings.userStaffSizeBcd;
    const double staffSize = bcd ? BcdToFixed128(bcd) / 128.0 : 1.0;
    const int height =
        static_cast<int>(f.size * 0.0006944444444444445 * staffSize * 160.0 * 0.00625 * 128.0);
    f.height = height > 0 ? -height : height;
    // The program's own files give the exact height as well.
    if (TagPresent(17) && TagShort(17) < 0)
        f.height = TagShort(17);
    const int index = fontCount++;
    win::LOGFONTA logFont;
    if (!FontLogFont(index, &logFont))
        return 1;
    // "face\0:style\0" names a QuickFont of the entry's own number.
    const char* face = GetString(f.nameOffset);
    const std::size_t after = static_cast<std::size_t>(f.nameOffset) + std::strlen(face) + 1;
    if (after + 1 < stringSize && strings[after] == ':' && index < kDocumentFontSlots)
    {
        char style[32] = {};
        std::snprintf(style, sizeof style, "%.31s",
                      GetString(static_cast<std::int32_t>(after + 1)));
        std::snprintf(document->textStyles[index].name, sizeof document->textStyles[index].name,
                      "%s", style);
        std::string upper = face;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if ((upper == "TREMOLA" || upper == "FRETWICK") && gScoreFileVersion < 33)
            logFont.lfCharSet = 2;
        SetDocumentFontLogFont(document, kQuickFontTable, index, &logFont);
        f.quickFont = 1;
        f.slot = static_cast<std::int16_t>(index);
        return 1;
    }
    const int slot = AddDocumentFont(document, &logFont, 0, 0);
    f.slot = static_cast<std::int16_t>(slot);
    return 1;
}

int NiffImporter::OnDefaults(NiffChunkContext*, void* data)
{
    // Music, part-name, lyric, chord-symbol, measure-number and rehearsal
    // fonts; the part names and the four text kinds take their QuickFonts.
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    for (int i = 0; i < 6; ++i)
        defaultFonts[i] = Short(d + 2 * i);
    static constexpr int kSlots[6] = {-1, 14, 4, 6, 9, 11};
    for (int i = 1; i < 6; ++i)
    {
        win::LOGFONTA logFont;
        if (!FontLogFont(defaultFonts[i], &logFont))
            continue;
        SetDocumentFontLogFont(document, kQuickFontTable, kSlots[i], &logFont);
        if (defaultFonts[i] == defaultFonts[2])
        {
            // Lyric lines a line of that font apart.
            const int step = std::abs(static_cast<int>(logFont.lfHeight)) + 128;
            for (int line = 0; line < 8; ++line)
                document->settings.lyricOffsets[line] =
                    static_cast<std::int16_t>(std::min(32767, (line + 1) * step));
        }
    }
    return 1;
}

void NiffImporter::ApplyFontTag(TextBearingObject* object, int excluded)
{
    if (!object || !TagPresent(13))
        return;
    const int index = static_cast<std::uint16_t>(TagShort(13));
    if (index >= fontCount || index == excluded || fonts[index].slot < 0 ||
        fonts[index].slot >= kDocumentFontSlots)
        return;
    object->fontSlot = static_cast<std::uint8_t>(fonts[index].slot);
    if (fonts[index].quickFont)
        object->flags = static_cast<std::uint16_t>(object->flags & ~TextBearingObject::kWinFont);
    else
        object->flags |= TextBearingObject::kWinFont;
}

int NiffImporter::OnLeftOut(NiffChunkContext* context, void*)
{
    const int index = FindNiffChunk(context->Fourcc());
    if (index < kNiffChunkCount)
        ++leftOut[index];
    return 1;
}
