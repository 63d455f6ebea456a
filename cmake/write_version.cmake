# Writes the header that holds Zelnor's version text. Run at every build (cmake -P), so that the
# commit it names is the one built; the header is rewritten only when its text changes, so nothing
# is compiled again otherwise.
#   -DSOURCE_DIR=... -DVERSION=X.Y.Z -DOUTPUT=.../zelnor_version_text.h
set(text "Zelnor ${VERSION}")
find_program(git_program git)
if(git_program)
  # Only a checkout of this very tree counts: a source tarball unpacked inside some other
  # repository must not take that repository's commit.
  execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top_level RESULT_VARIABLE top_level_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(top_level_result EQUAL 0)
    file(REAL_PATH "${top_level}" top_level)
    file(REAL_PATH "${SOURCE_DIR}" source_dir)
  endif()
  if(top_level_result EQUAL 0 AND top_level STREQUAL source_dir)
    execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit RESULT_VARIABLE commit_result
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_result EQUAL 0 AND commit)
      execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE status_result ERROR_QUIET)
      if(status_result EQUAL 0 AND NOT changes STREQUAL "")
        string(APPEND commit "-dirty")
      endif()
      string(APPEND text " (git ${commit})")
    endif()
  endif()
endif()

set(content "// Written by cmake/write_version.cmake at build time.\n#define ZELNOR_VERSION_TEXT \"${text}\"\n")
set(old_content "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old_content)
endif()
if(NOT content STREQUAL old_content)
  file(WRITE ${OUTPUT} "${content}")
endif()
