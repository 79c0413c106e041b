#pragma once
// Registers the object kinds of signs/ with the model (idempotent).
void RegisterSignKinds();
