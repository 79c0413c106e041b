#pragma once
// A document and view with the program's fonts installed and the
// document's music font set up, measured on a memory DC of the view.
#include "notes/NoteObject.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/ViewFontContext.h"
#include "tests/model/ModelFixture.h"
#include "win/gdi.h"

#include <cstring>

class MusicFontFixture : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        dc = win::CreateCompatibleDC(nullptr);
        ASSERT_NE(nullptr, dc);
        SetViewFontContext(view.get(), {dc, dc, 1});
        ASSERT_EQ(1, SetupDocumentMusicFont(view.get()));
    }

    void TearDown() override
    {
        ForgetViewFontContext(view.get());
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
        if (dc)
            win::DeleteDC(dc);
        ModelFixture::TearDown();
    }

    // A note of the size kind in the staff measure.
    NoteObject* NoteIn(int staff, int measure, int sizeKind)
    {
        NoteObject* note = document->NewObject<NoteObject>();
        if (note)
        {
            note->size = static_cast<std::uint8_t>(sizeKind);
            MeasureOf(staff, measure)->Attach(note);
        }
        return note;
    }

    // Pretends the music font of the record is installed, drawn by the own
    // font's file under the record's name.
    static void FakeInstalled(int record)
    {
        std::strcpy(gMusicFontTable[record].logfont.lfFaceName, kOwnMusicFontName);
        gMusicFontTable[record].logfont.lfCharSet = win::SYMBOL_CHARSET;
    }

    win::HDC dc = nullptr;
    DocumentMusicFont* Fonts() { return MusicFontOfDocument(document); }
};
