#pragma once
// The music fonts: the own faces "Tremola" and "Fretwick", the three
// sizes of the normal music font, each document's chosen music font with
// its glyph metrics, and drawing strings of glyphs.
#include "render/Fonts.h"
#include "win/fonts.h"

#include <cstdint>

class ScoreDocument;
class ScoreObject;
struct ViewDrawingState;

constexpr const char* kOwnMusicFontName = "Tremola";
constexpr const char* kOwnChordFontName = "Fretwick";
constexpr int kMusicFontHeight = -512;
constexpr int kPetiteMusicFontHeight = -384;
constexpr int kGraceMusicFontHeight = -332;
// Start-up's exit code when the music font cannot be had.
constexpr int kMusicFontMissing = 111;
constexpr int kUnableToLocateFontString = 1626;
// QuickFont slots of the music symbols at grace, petite and normal size.
constexpr int kGraceSymbolSlot = 1;
constexpr int kPetiteSymbolSlot = 2;
constexpr int kNormalSymbolSlot = 3;
constexpr int kInterfaceFonts = 6;
// The last interface font, as high as the menu bar: the readout's.
constexpr int kReadoutInterfaceFont = 5;

extern char gMusicFontName[win::LF_FACESIZE];
extern char gChordFontName[win::LF_FACESIZE];
extern win::LOGFONTA gMusicLogFont;
extern FontRef gMusicFont;
extern FontRef gPetiteMusicFont;
extern FontRef gGraceMusicFont;
// The interface fonts made at start-up, in the order they are listed.
extern FontRef gInterfaceFonts[kInterfaceFonts];

// 1 when a font of the face is to be had (the system confirms the face).
int IsFaceInstalled(const char* face);
// 0, or 111 after "Unable to locate font Tremola.TTF." when the music font
// is missing; a missing chord font is silent.
int InstallMusicFonts();
// The same for other face names (tests and the settings' music font).
int InstallMusicFontsNamed(const char* musicFace, const char* chordFace);
// Records an own font file under the system's font list; always 1.
int RegisterFontFile(const char* file);
// The music font references, default faces and interface fonts; 1 when
// gMusicFont is good.
int InitFonts();
// Frees the font cache and every working map.
void FreeFonts();
// 1 when a music font other than the own one is installed.
int AnyMusicFontPresent();
// Marks the installed fonts, picks the document's record, sets it up and
// measures the note-head widths; 0 when the record cannot be set up.
int SetupDocumentMusicFont(ViewDrawingState* view);
// Builds the record's working map, scale, size references and the
// document's glyph metrics; 0 when the map cannot be allocated.
int SetupMusicFontRecord(ViewDrawingState* view, int index, int force);
// Draws the glyphs one after another from (x, y) on the view's output DC.
void DrawMusicGlyphs(ViewDrawingState* view, ScoreObject* object, const std::uint8_t* glyphs, int count,
                     int x, int y, int sizeKind);

// The Select Music Font list: the own font's face, then every present
// record's, in table order; the record index of each entry in records.
// Returns the count; selected gets the entry of the document's record.
int MusicFontListEntries(ScoreDocument* document, const char* faces[], int records[],
                         int* selected);
// The list's OK: sets the document's music font id from the chosen face
// and returns its record index; an unknown face sets id 0 and gives -1.
int ChooseMusicFont(ScoreDocument* document, const char* face);
// After the dialog: a record other than the current one is set up and the
// document marked changed; 1 when the font changed.
int ApplyMusicFontChoice(ViewDrawingState* view, int record);
// The font of a glyph of the view's document at a note size and staff
// percent (0: none); EmptyFontRef when the record cannot be set up.
FontRef ResolveGlyphFont(ViewDrawingState* view, int glyph, int sizeKind, int percent);
