#pragma once
// A state of a document to which it can be returned at once: the pool's
// shadows, held while the checkpoint is active.
class ScoreDocument;
class ScoreView;

// Starts a checkpoint, or ends the active one.
void CheckpointStart(ScoreDocument* document);
// Returns the document to the checkpoint; the checkpoint stays active.
void CheckpointRestore(ScoreDocument* document, ScoreView* view);
