# Installs the build into a scratch prefix and starts the installed program from an
# unrelated folder: it must find KANORA.DLL beside itself and keep running (a missing
# library would end it at once with code 1).
if(NOT BUILD_DIR)
  message(FATAL_ERROR "BUILD_DIR not set")
endif()
set(scratch ${BUILD_DIR}/tests/install-layout)
set(prefix ${scratch}/prefix)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/elsewhere ${scratch}/config)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

foreach(path lib/kanora/kanora lib/kanora/KANORA.DLL lib/kanora/help/index.htm bin/kanora
             share/applications/kanora.desktop share/icons/hicolor/16x16/apps/kanora.png
             share/icons/hicolor/32x32/apps/kanora.png)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
if(NOT IS_SYMLINK ${prefix}/bin/kanora)
  message(FATAL_ERROR "bin/kanora is not a link")
endif()
file(READ_SYMLINK ${prefix}/bin/kanora target)
if(NOT target STREQUAL "../lib/kanora/kanora")
  message(FATAL_ERROR "bin/kanora points to ${target}")
endif()

# Prompts go to a log and are answered at once, so nothing waits for a user; the
# settings go to the scratch folder. The program runs until `timeout` stops it (124).
set(log ${scratch}/prompts.log)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen JACK_NO_START_SERVER=1
          XDG_CONFIG_HOME=${scratch}/config KANORA_PROMPT_LOG=${log}
          timeout -s TERM 4 ${prefix}/bin/kanora
  WORKING_DIRECTORY ${scratch}/elsewhere
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(prompts "")
if(EXISTS ${log})
  file(READ ${log} prompts)
endif()
if(prompts MATCHES "KANORA.DLL")
  message(FATAL_ERROR "the installed program did not find KANORA.DLL:\n${prompts}")
endif()
if(NOT rc EQUAL 124)
  message(FATAL_ERROR "the installed program ended by itself (${rc}):\n${out}\n${prompts}")
endif()
file(REMOVE_RECURSE ${scratch})
