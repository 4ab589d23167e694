# comdlg32 (the file dialogs) is loaded when a program first calls it, not as the program starts: under
# Wine, loading it loads comctl32, whose start asks for Wine's desktop. Asked for as the program starts,
# before Morvane's own start has brought the desktop up (source/app/wineDesktop.h), the desktop is
# Wine's on-demand one, started with a limit of 10 s that a busy machine outlasts.
# morvane_comdlg32: the delay-import library of the functions the programs call (each a name and, for
# i686, the bytes of its arguments), made with the toolchain's dlltool from a .def written here.
if(WIN32)
  set(_functions GetFileTitleA:12 GetOpenFileNameA:4 GetSaveFileNameA:4)
  set(_def "LIBRARY comdlg32.dll\nEXPORTS\n")
  set(_kill_at)
  foreach(_function ${_functions})
    string(REPLACE ":" ";" _parts ${_function})
    list(GET _parts 0 _name)
    list(GET _parts 1 _bytes)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
      string(APPEND _def "${_name}@${_bytes}\n")   # stdcall names; -k: imported by the plain name
      set(_kill_at -k)
    else()
      string(APPEND _def "${_name}\n")
    endif()
  endforeach()
  set(_dir ${CMAKE_BINARY_DIR}/delay-imports)
  file(MAKE_DIRECTORY ${_dir})
  file(CONFIGURE OUTPUT ${_dir}/comdlg32.def CONTENT "${_def}")
  add_custom_command(OUTPUT ${_dir}/libcomdlg32-delayed.a
                     COMMAND ${CMAKE_DLLTOOL} ${_kill_at} -d ${_dir}/comdlg32.def -y ${_dir}/libcomdlg32-delayed.a
                     DEPENDS ${_dir}/comdlg32.def VERBATIM)
  add_custom_target(morvane_comdlg32_library DEPENDS ${_dir}/libcomdlg32-delayed.a)
  add_library(morvane_comdlg32 INTERFACE)
  target_link_libraries(morvane_comdlg32 INTERFACE ${_dir}/libcomdlg32-delayed.a)
  add_dependencies(morvane_comdlg32 morvane_comdlg32_library)
endif()
