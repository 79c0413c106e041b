#pragma once
// The program's own clipboard of copied score objects.

// PENDING: the view code frees the copied objects and their pool and
// updates the paste commands; there is nothing to empty until it exists.
void ClearScoreClipboard();
