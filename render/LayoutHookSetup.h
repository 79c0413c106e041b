#pragma once
// Layout's side of the model's layout hooks.

// Registers the hooks with the model (idempotent).
void RegisterLayoutHooks();
