#pragma once
// Character sets of fonts, the languages that use them, the input locale
// and the text utilities of text entry.
#include "win/fonts.h"
#include "win/types.h"
#include "win/window.h"

#include <cstdint>
#include <string>

struct CharsetRow
{
    std::uint16_t codePage;
    std::uint8_t charset;
    const char* name;
    const char* faces[5]; // preferred faces, upper case, ended by null
};
constexpr int kCharsetRows = 15;
extern const CharsetRow kCharsetTable[kCharsetRows];

struct LanguageCharsetRow
{
    std::uint8_t charset;
    std::uint8_t alternative;
    std::uint8_t sublanguage; // high byte of the language id the alternative is for
};
constexpr int kLanguageRows = 55;
extern const LanguageCharsetRow kLanguageCharsetTable[kLanguageRows];

constexpr std::uint8_t kNoCharset = 255;

// The row of the charset, or null.
const CharsetRow* FindCharsetRow(int charset);
// The charset a language id's text is written in; 255 for none.
std::uint8_t CharsetOfLanguage(std::uint32_t languageId);
// "Symbol", "OEM", "Default" or the table's name; null when unknown.
const char* CharsetName(int charset);
// "face (name)", "face\n(name)" when the name has a blank, or the face.
std::string FontCharsetLabel(int charset, const char* face);

// The user's locale and the input locale.
extern std::uint32_t gUserLcid;
extern std::uint32_t gUserLanguage;
extern std::uint8_t gUserCharset;
extern std::uint32_t gInputLayout;
extern std::uint32_t gInputLanguage;
extern std::uint8_t gInputCharset;

// The language id of a POSIX locale name ("ja_JP.UTF-8"); US English for
// "C", "POSIX", empty or unknown names.
std::uint16_t LanguageIdOfLocale(const char* locale);
// From LANG (LC_ALL and LC_CTYPE first) and the dialog face's charset.
void InitLocaleInfo();
// The system has one keyboard layout, which the program never changes:
// these only report it.
std::uint32_t RestoreKeyboardLayout(std::uint32_t layout);
std::uint32_t SelectKeyboardForCharset(int charset, std::uint32_t languageId);
std::uint32_t SetInputLocale(std::uint32_t layout);
void SetInputCharset(std::uint8_t charset, std::uint32_t layout);

// UTF-16 text in the charset's code page; at most limit bytes.
std::string ConvertForCharset(const std::u16string& text, int charset, std::size_t limit);
// Clipboard text for the locale (0: the input language), converted from
// the clipboard's Unicode text when the locale's charset needs it, else its
// CF_TEXT; trailing blanks and controls removed. Empty when none.
std::string GetClipboardTextForLocale(win::HWND window, std::uint32_t* locale);

constexpr int kEditTextMax = 1023;
// Puts the text in place of the edit's selection, selecting it or with the
// caret after it; 0 (nothing changed) when the result would pass 1023.
int ReplaceEditSelection(win::HWND edit, const char* text, bool select);
// Removes trailing bytes 1 to 32.
void TrimRight(char* text);

// The one edit control of text entry that gets the input-locale handling.
constexpr int kLyricObjectType = 50;
extern win::WNDPROC gImeEditOldProc;
extern win::HWND gImeEditDialog;
extern int gImeEditId;
extern std::uint8_t gImeEditObjectType;
// Subclasses the dialog's edit control with ImeEditProc; ignored while
// another is subclassed.
void SubclassImeEdit(win::HWND dialog, int editId, int objectType);
win::LRESULT ImeEditProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam);

// Faces for text typed in the input charset: the five preferred faces found
// among the display's fonts.
extern char gInputFontCandidates[5][32];
int InputFontEnumProc(const win::LOGFONTA* font, const win::TEXTMETRICA* metrics,
                      win::DWORD fontType, win::LPARAM requested);
// The face for the input charset: a preferred face of the charset when the
// edited object's font has another charset, else the text-entry face, else
// "Arial Unicode MS". Sets the font's charset, pitch and face.
void ChooseInputFont(win::HWND window, win::LOGFONTA* font, int objectCharset,
                     const char* entryFace);
