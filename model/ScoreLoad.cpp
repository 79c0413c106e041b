#include "model/ScoreLoad.h"

#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileColumns.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "render/MusicFonts.h"
#include "shell/UserInterfaceServices.h"
#include "win/messages.h"

#include <cstdio>

namespace
{
constexpr std::size_t kMaxScoreFileSize = std::size_t{1} << 30;
constexpr char kOpenCaption[] = "Open VL File";

// The front holds a view system, a record per staff and one per column: a
// file too short for them is refused before a document of that size is
// built.
bool FrontFits(const DocumentSettings& settings, std::size_t remaining)
{
    const std::size_t staves = settings.staffCount;
    const std::size_t columns = std::size_t{settings.measureCount} + 1;
    return staves <= ScoreDocument::kMaxStaves &&
           remaining >= 2 + kSystemRecordSize + 3 * staves + StaffSettings::kSize * staves + 4 +
                            kColumnRecordSize * columns;
}

void Discard(ScoreDocument* document)
{
    DestroyDocument(document);
    FreeDocumentPool(document);
}
} // namespace

namespace
{
int LoadScore(const std::uint8_t* data, std::size_t size, bool withMeasures, LoadedScore* loaded,
              int* error)
{
    ScoreFileReader in(data, size);
    ScoreLeadIn leadIn;
    if (!ReadLeadIn(&in, &leadIn))
    {
        *error = ScoreLoadError::NotAScoreFile;
        return 0;
    }
    // A copy: the defaults seed the header but are never written to.
    DocumentSettings settings = gDefaultDocumentSettings;
    if (!ReadHeader(&in, leadIn, gDefaultDocumentSettings, &settings) ||
        !FrontFits(settings, in.Remaining()))
    {
        *error = ScoreLoadError::Header;
        return 0;
    }
    auto* pool = new DocumentPool();
    pool->keepShadows = 1;
    ScoreDocument* document = NewDocument(pool, settings);
    if (!document)
    {
        delete pool;
        *error = ScoreFileError::ReadMasterStaffMissing;
        return 0;
    }
    ScoreSystem* system = ConstructSystem(AllocSystem(document), document, &document->firstPage);
    if (!system || !system->staffOffsets || !system->staffFlags ||
        document->staffCount != settings.staffCount)
    {
        Discard(document);
        *error = ScoreFileError::ReadMasterStaffMissing;
        return 0;
    }
    gReadingFileVersion = static_cast<std::uint16_t>(leadIn.version);
    document->readFromOldVersion = leadIn.version < 33 ? 1 : 0;
    loaded->notices.clear();
    int failure =
        ReadScoreFront(&in, document, leadIn, gMusicFontName, system, &loaded->notices);
    if (!failure && withMeasures)
        failure = ReadMeasureSection(&in, document, leadIn.version);
    if (failure)
    {
        Discard(document);
        *error = failure;
        return 0;
    }
    loaded->document = document;
    loaded->viewSystem = system;
    loaded->version = leadIn.version;
    return 1;
}
} // namespace

int LoadScoreFront(const std::uint8_t* data, std::size_t size, LoadedScore* loaded, int* error)
{
    return LoadScore(data, size, false, loaded, error);
}

int LoadScoreThroughMeasures(const std::uint8_t* data, std::size_t size, LoadedScore* loaded,
                             int* error)
{
    return LoadScore(data, size, true, loaded, error);
}

int LoadScoreFrontFile(const std::string& path, LoadedScore* loaded, int* error)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, kMaxScoreFileSize, &bytes))
    {
        *error = ScoreLoadError::CannotRead;
        return 0;
    }
    return LoadScoreFront(bytes.data(), bytes.size(), loaded, error);
}

void ReportLoadFailure(int error)
{
    char text[160];
    switch (error)
    {
    case ScoreLoadError::NotAScoreFile:
        AppMessageBox("Not a Velmora file.", kOpenCaption, win::MB_OK | win::MB_ICONSTOP);
        return;
    case ScoreLoadError::CannotRead:
        AppMessageBox("Can't read file.", kOpenCaption, win::MB_OK | win::MB_ICONSTOP);
        return;
    case ScoreLoadError::Header:
        std::snprintf(text, sizeof text, "%s\n %s\n %s [%d]", "ScoreLoad", "Notice: ",
                      "An error occurred while reading file.", error);
        ReportInternalError(text);
        return;
    default:
        std::snprintf(text, sizeof text, "%s[%d]", "File data is invalid or corrupted.", error);
        AppMessageBox(text, kOpenCaption, win::MB_OK | win::MB_ICONSTOP);
    }
}
