#pragma once
// Registers the object kinds of view/ with the model (idempotent).
void RegisterViewKinds();
