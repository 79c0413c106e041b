#pragma once
// Texts an import reads as UTF-8 (MusicXML, through its NIFF file) become
// score texts: bytes in the code page of their script, and the charset of
// that code page for the font they are drawn with.
#include <cstdint>
#include <string>
#include <vector>

class ScoreDocument;
class TextBearingObject;

struct ImportedText
{
    std::string bytes;
    std::uint8_t charset = 0; // ANSI_CHARSET
    // Characters no code page of the text could hold: shown as "?".
    int replaced = 0;
};

// Windows-1252 when it holds every character (so Western texts are stored as
// they always were), else the first code page that holds them all, else the
// one that holds most. A cut or damaged UTF-8 sequence counts as replaced.
ImportedText ImportedTextFromUtf8(const char* utf8);

// The text in runs, each as ImportedTextFromUtf8 stores it: one run when a
// code page holds the whole text, else a new run wherever the next
// character does not fit the run's code page, so that a text mixing
// scripts keeps every character some code page holds.
std::vector<ImportedText> ImportedRunsFromUtf8(const char* utf8);

// Gives the object a font of its present face and size in that charset, so
// that its bytes are drawn as the characters they stand for; nothing for
// ANSI_CHARSET. False when the document has no font slot left.
bool UseImportedCharset(ScoreDocument* document, TextBearingObject* object, int charset);
