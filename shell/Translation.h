#pragma once
// Translating the user interface at the moment it is shown: strings as they
// are loaded, menus and dialog templates as they are made, and literal
// English texts passed to boxes, bars and controls.
#include "win/clipboard.h"
#include "win/menu.h"
#include "win/types.h"

#include <cstddef>

// A dictionary is bound and the current language is not the built-in
// English (the last language).
bool TranslationActive();

// The translation of an English text in one of six rotating buffers (valid
// until six more texts are translated), or the text itself when it is not
// looked up (fewer than 2 or more than 255 bytes, no letter, translation
// off, already a translation) or the dictionary has none. Null gives "".
const char* TranslateText(const char* text);

// Copies a UTF-16 text into destination (room for 256 characters),
// translated when translate is set and a dictionary is bound; the length.
int TranslateWideString(const win::WCHAR* source, win::WCHAR* destination, int translate);

// One text field of a dialog or menu template: a single 0 word, an ordinal
// (0xFFFF and its number, reported in *ordinal) or a UTF-16 text, copied
// (translated when translate is set) from *source to *destination, both
// advanced past it. english and translated receive ANSI copies (size
// bytes). The destination must have room for 256 characters.
void TranslateTemplateString(const win::WORD** source, win::WORD** destination, int* ordinal,
                             char* english, char* translated, std::size_t size, int translate);

// The menu of the program's resources, its item texts translated while
// translation is active; the plain menu otherwise or on any failure.
win::HMENU LoadTranslatedMenu(win::HINSTANCE module, const char* name);

// A copy of the program's dialog template with its caption and control
// texts translated and its controls widened and moved so the translations
// fit (the dialog grows to the right); free it with GlobalFree. Null when
// the template cannot be found or copied.
win::HGLOBAL LoadTranslatedDialog(win::HINSTANCE module, const char* id);

int GetDialogText(win::HWND dialog, int control, char* buffer, int size);
// Sets the control's text to the translation of an English text.
int SetDialogText(win::HWND dialog, int control, const char* english);

// Points the platform layer's own texts (button captions of message boxes
// and common dialogs) at TranslateText.
void InstallLayerTranslation();
