# Fails on an #include that goes against the layer order, naming the file and the include:
#   base <- forms <- listing;  base <- workbook;  sheet on base, forms and workbook;
#   cli and app on everything below them, but not on each other; Qt only in app.
# A quoted include names its folder first ("forms/line_reader.h"); one without a folder is the
# file's own folder's (or a generated header) and always allowed.
#   cmake -DZELNOR_SOURCE_DIR=<root> -P check_include_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ZELNOR_SOURCE_DIR)
  message(FATAL_ERROR "check_include_layers.cmake: ZELNOR_SOURCE_DIR is needed")
endif()

set(layers base forms listing workbook sheet cli app)
set(allowed_base base)
set(allowed_forms base forms)
set(allowed_listing base forms listing)
set(allowed_workbook base workbook)
set(allowed_sheet base forms workbook sheet)
set(allowed_cli base forms listing workbook sheet cli)
set(allowed_app base forms listing workbook sheet app)

set(offences)
set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE ${ZELNOR_SOURCE_DIR} LIST_DIRECTORIES false
       ${ZELNOR_SOURCE_DIR}/${layer}/*.h ${ZELNOR_SOURCE_DIR}/${layer}/*.hpp ${ZELNOR_SOURCE_DIR}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ZELNOR_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" target "${line}")
      string(REGEX MATCH "^(<[^>]*>|\"[^\"]*\")" target "${target}")
      if(target MATCHES "^<Q[A-Za-z]")
        if(NOT layer STREQUAL "app")
          list(APPEND offences "${source}: #include ${target}: Qt is for app/ only")
        endif()
      elseif(target MATCHES "^\"([^/\"]+)/")
        set(folder ${CMAKE_MATCH_1})
        if(NOT folder IN_LIST allowed_${layer})
          string(REPLACE ";" ", " may "${allowed_${layer}}")
          list(APPEND offences "${source}: #include ${target}: ${layer}/ may include only ${may}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source file found under ${ZELNOR_SOURCE_DIR}")
endif()
if(offences)
  # NOTICE prints each line as it stands, where an error's text would be rewrapped.
  foreach(offence IN LISTS offences)
    message(NOTICE "${offence}")
  endforeach()
  list(LENGTH offences count)
  message(FATAL_ERROR "${count} include(s) against the layer order")
endif()
message(STATUS "${checked} files, every include in layer order")
