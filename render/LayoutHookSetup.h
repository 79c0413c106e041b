#pragma once
// Layout's side of the model's layout hooks.

// Registers the hooks with the model (idempotent).
void RegisterLayoutHooks();
// Registers the column spacing hooks (idempotent); made with the object
// kinds, so every program that makes objects has them.
void RegisterColumnSpacingHooks();
