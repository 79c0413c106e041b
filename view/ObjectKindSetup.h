#pragma once
// Registers every object kind with the model: the model's own, notes,
// signs, text and the views' (idempotent). Programs call it at start-up.
void RegisterObjectKinds();
