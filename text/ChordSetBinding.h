#pragma once
// The chord definition set a document names, bound after it is read.
class ScoreDocument;

// The built-in set's name.
inline constexpr char kBuiltInChordSet[] = "VL Default";

// An empty name and the chord font's own file name the built-in set.
void LoadDocumentChordFile(ScoreDocument* document);
