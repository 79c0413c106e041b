#pragma once
// The dialogs the model runs while it opens or makes a score: the import of
// another file type and the key and time set-up of a new score. The shell
// registers the implementation at start-up; until then (headless commands,
// tools) no file is imported and the set-up is skipped as if escaped.
class ScoreView;

class DialogHooks
{
  public:
    virtual ~DialogHooks() = default;

    // A file of an import type, imported into a new view; null when it failed.
    virtual ScoreView* ImportFileByExtension(const char* path);
    // The Import dialog, then the import of the chosen file; null when
    // cancelled or failed.
    virtual ScoreView* ImportFile();
    // The key and time set-up of a new score's view: 1 OK, 2 Escape.
    virtual int RunSetupKeyTimeDialog(ScoreView* view);
};

// The registered hooks, or the headless defaults.
DialogHooks& Dialogs();
// Registers the hooks (null restores the defaults); returns the former.
DialogHooks* SetDialogHooks(DialogHooks* hooks);
