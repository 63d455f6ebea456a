# The layer check itself: on the fixture tree it must fail, naming each offending file and include,
# and nothing else.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DZELNOR_SOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/fixture
                        -P ${CMAKE_CURRENT_LIST_DIR}/check_include_layers.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree with bad includes:\n${output}")
endif()
set(expected
    "base/low.h: #include \"listing/count_files.h\": base/ may include only base"
    "sheet/windowed.cpp: #include \"listing/make_text_list.h\": sheet/ may include only base, forms, workbook, sheet"
    "sheet/windowed.cpp: #include <QString>: Qt is for app/ only"
    "app/front.cpp: #include \"cli/text_command.h\": app/ may include only base, forms, listing, workbook, sheet, app"
    "4 include(s) against the layer order")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check did not report\n  ${line}\nit said:\n${output}")
  endif()
endforeach()
