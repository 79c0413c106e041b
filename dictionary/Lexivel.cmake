# The dictionary library's table, generated from the PO files, and the
# library's build settings. It links nothing but the C library and exports
# only its eight functions and two data words.
if(EXISTS /usr/bin/python3)
  set(VELMORA_DICT_PYTHON /usr/bin/python3)
else()
  find_program(VELMORA_DICT_PYTHON python3 REQUIRED)
endif()
set(VELMORA_DICT_TOOLS ${CMAKE_SOURCE_DIR}/tools/dictionary)
set(VELMORA_DICT_PO_DIR ${CMAKE_SOURCE_DIR}/dictionary/po)
set(VELMORA_DICT_GENERATED ${CMAKE_BINARY_DIR}/generated_dictionary)
file(GLOB VELMORA_DICT_PO_FILES CONFIGURE_DEPENDS ${VELMORA_DICT_PO_DIR}/*.po)
file(GLOB_RECURSE VELMORA_DICT_LAYER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/src/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/src/*.h)
# The sources of the English key set: the texts of the compiled resources
# (with the ids of the strings shown as tool tips), the platform layer's own
# texts and the lists of texts the program translates from its code. The same arguments serve the build's template,
# the refresh of the PO files and the completeness test.
set(VELMORA_DICT_SOURCES
    --resource-texts ${VELMORA_RESOURCE_TEXTS}
    --tool-tips ${VELMORA_DICT_PO_DIR}/tool-tip-strings.txt
    --texts ${VELMORA_DICT_PO_DIR}/program-texts.txt
    --texts ${VELMORA_DICT_PO_DIR}/layer-texts.txt
    --layer ${CMAKE_SOURCE_DIR}/platform/src)
set(VELMORA_DICT_TEMPLATE ${VELMORA_DICT_GENERATED}/dictionary/velmora.pot)
add_custom_command(
  OUTPUT ${VELMORA_DICT_TEMPLATE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_DICT_GENERATED}/dictionary
  COMMAND ${VELMORA_DICT_PYTHON} ${VELMORA_DICT_TOOLS}/extract_keys.py
          --output ${VELMORA_DICT_TEMPLATE} --root ${CMAKE_SOURCE_DIR} ${VELMORA_DICT_SOURCES}
  DEPENDS ${VELMORA_RESOURCE_TEXTS} ${VELMORA_DICT_PO_DIR}/tool-tip-strings.txt
          ${VELMORA_DICT_PO_DIR}/program-texts.txt
          ${VELMORA_DICT_PO_DIR}/layer-texts.txt ${VELMORA_DICT_LAYER_SOURCES}
          ${VELMORA_DICT_TOOLS}/extract_keys.py ${VELMORA_DICT_TOOLS}/pofile.py
  COMMENT "Extracting the dictionary's English texts"
  VERBATIM)
add_custom_command(
  OUTPUT ${VELMORA_DICT_GENERATED}/dictionary/LexivelTable.inc
  COMMAND ${VELMORA_DICT_PYTHON} ${VELMORA_DICT_TOOLS}/make_dictionary_table.py
          --po-dir ${VELMORA_DICT_PO_DIR} --template ${VELMORA_DICT_TEMPLATE}
          --output ${VELMORA_DICT_GENERATED}/dictionary/LexivelTable.inc
  DEPENDS ${VELMORA_DICT_PO_FILES} ${VELMORA_DICT_TEMPLATE}
          ${VELMORA_DICT_TOOLS}/make_dictionary_table.py ${VELMORA_DICT_TOOLS}/pofile.py
  COMMENT "Building the dictionary table"
  VERBATIM)
target_sources(Lexivel PRIVATE ${VELMORA_DICT_GENERATED}/dictionary/LexivelTable.inc)
target_include_directories(Lexivel PRIVATE ${VELMORA_DICT_GENERATED} ${CMAKE_SOURCE_DIR}/platform/include)
set_target_properties(Lexivel PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_options(Lexivel PRIVATE -Wl,--as-needed)
add_dependencies(Lexivel velmora_resources)

# Brings the checked-in PO template and every language's PO file in step with
# the English texts (not part of the build: run when they change).
add_custom_target(dictionary_refresh
  COMMAND ${VELMORA_DICT_PYTHON} ${VELMORA_DICT_TOOLS}/extract_keys.py
          --output ${VELMORA_DICT_PO_DIR}/velmora.pot --root ${CMAKE_SOURCE_DIR}
          --refresh ${VELMORA_DICT_PO_DIR} ${VELMORA_DICT_SOURCES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  VERBATIM)
add_dependencies(dictionary_refresh velmora_resources)

# The sanitizer runtimes would make the library need the C++ library and
# more; the library stays as it ships in every build tree.
if(VELMORA_SANITIZE OR VELMORA_TSAN)
  target_compile_options(Lexivel PRIVATE -fno-sanitize=all)
  target_link_options(Lexivel PRIVATE -fno-sanitize=all)
endif()
