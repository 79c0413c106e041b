#pragma once
// Which page-anchored objects the score writer stores.
class ScoreObject;

int IsObjectSaved(ScoreObject* object);
int CountSavedObjects(ScoreObject* first);
