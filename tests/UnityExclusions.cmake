# Test files that compile alone, outside the batches: their file-local
# names clash with those of a neighbour in the batch (or the X headers'
# macros would reach the neighbours).
set(velmora_unity_alone
  setup/RunningCheck.cpp
  tests/model/SampleScore_test.cpp
  tests/model/ScoreFile_Pages_test.cpp
  tests/model/ScoreFile_Styles_test.cpp
  tests/model/ScoreFile_Whole_test.cpp
  tests/notes/AccidentalCommands_test.cpp
  tests/notes/AccidentalObject_test.cpp
  tests/notes/BeamGroup_test.cpp
  tests/notes/CurveTools_test.cpp
  tests/notes/Slurs_test.cpp
  tests/notes/SpellingPasses_test.cpp
  tests/notes/StepEntry_test.cpp
  tests/platform/commdlg_file_test.cpp
  tests/platform/commdlg_font_test.cpp
  tests/platform/commdlg_print_test.cpp
  tests/platform/font_music_test.cpp
  tests/platform/gdi_fontenum_test.cpp
  tests/platform/lazy_library_test.cpp
  tests/platform/mm_output_test.cpp
  tests/platform/print_media_test.cpp
  tests/platform/screen_xvfb_test.cpp
  tests/platform/window_input_test.cpp
  tests/render/AutoBeam_test.cpp
  tests/render/ChordFormat_test.cpp
  tests/render/SelectionGrip_test.cpp
  tests/render/Spacing_Respace_test.cpp
  tests/resources/ResourceSheet_test.cpp
  tests/resources/TranslatedDialogs_test.cpp
  tests/shell/BarlineXvfb_test.cpp
  tests/shell/BarlineToolsXvfb_test.cpp
  tests/shell/TextLineToolXvfb_test.cpp
  tests/shell/FrameResizeXvfb_test.cpp
  tests/shell/MixerXvfb_test.cpp
  tests/shell/HandOver_test.cpp
  tests/shell/Help_test.cpp
  tests/shell/MeasureDialogs_test.cpp
  tests/shell/ImportFile_test.cpp
  tests/shell/MeasureLockDialogs_test.cpp
  tests/shell/MusicMetricsPages_test.cpp
  tests/shell/PlaybackDialogs_test.cpp
  tests/shell/NewManuscriptDialog_test.cpp
  tests/shell/NoteHeadDialogs_test.cpp
  tests/shell/PageLayoutDialogs_test.cpp
  tests/shell/PageSetup_test.cpp
  tests/shell/ProgressDialog_test.cpp
  tests/tools/ResourceTexts_test.cpp
)
foreach(file ${velmora_unity_alone})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
