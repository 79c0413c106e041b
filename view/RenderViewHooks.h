#pragma once
// The views' side of layout's and paint's view hooks.

// Registers the hooks with layout and paint (idempotent).
void RegisterRenderViewHooks();
