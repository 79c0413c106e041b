#pragma once
// Registers the object kinds of notes/ with the model (idempotent).
void RegisterNoteKinds();
