#pragma once
// The chord definition set a document names, bound after it is read.
class ScoreDocument;

// The built-in set's name.
inline constexpr char kBuiltInChordSet[] = "VL Default";

// Binds and loads the document's set after the score is read: an empty
// name and the chord font's own file name the built-in set; a named set
// that cannot be found is asked for, else the built-in set is used. The
// "ChordSymFilename" setting is checked the same way.
void LoadDocumentChordFile(ScoreDocument* document);
class ScoreView;
// The "Chord Definition File Usage" dialog; its end value.
int RunChordFileUsageDialog(ScoreView* view);
