#pragma once
// Registers the object kinds of text/ with the model (idempotent).
void RegisterTextKinds();
