#pragma once
// The views' side of the model's view access and of the document's notices.

// Registers the view access with the model (idempotent).
void RegisterViewServices();
