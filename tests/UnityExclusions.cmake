# Test files that compile alone, outside the batches: their file-local
# names clash with those of a neighbour in the batch (or the X headers'
# macros would reach the neighbours), or adding them to the batches would
# regroup others whose local names then clash.
set(velmora_unity_alone
  setup/RunningCheck.cpp
  tests/model/ObjectKinds_test.cpp
)
foreach(file ${velmora_unity_alone})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
