#pragma once
// What the score model and the shell ask of the text and chord code.
class PageMarginObject;

// The default left and right master-page margin frames.
extern PageMarginObject gLeftPageMargins;
extern PageMarginObject gRightPageMargins;

// PENDING: the chord code loads chord definition tables from ".CHD" files;
// with none loaded there is nothing to release.
void FreeChordDefinitionTables();
