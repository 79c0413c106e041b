# Library sources that compile alone, outside the batches: their
# file-local names clash with those of a neighbour in the batch, or adding
# them to the batches would regroup others whose local names then clash.
set(velmora_library_unity_alone
  model/DialogHooks.cpp
  model/DocumentRecordHooks.cpp
  model/FreeChunkIndex.cpp
  model/LayoutHooks.cpp
  model/ColumnSpacing.cpp
  model/ObjectKinds.cpp
  model/PageQueries.cpp
  notes/NoteKinds.cpp
  platform/src/clipboard_wayland.cpp
  render/ColorSchemeMaking.cpp
  render/LayoutHookSetup.cpp
  render/ViewHooks.cpp
  signs/SignKinds.cpp
  text/TextKinds.cpp
  view/ObjectKindSetup.cpp
  view/RenderViewHooks.cpp
  view/ViewKinds.cpp
)
