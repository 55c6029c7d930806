# platform_sides(<var> [<file>...] [LINUX <file>...] [MACOS <file>...])
#
# Picks a folder's source files for the platform being built, so that a folder lists its
# sources once, every platform's sides among them. <var> is set to:
#   - each file before the keywords, unless its name marks it as one platform's side:
#     "..._linux.cpp" is built on Linux only; "..._macos.cpp", "..._macos.mm" and any file
#     in a "macos/" folder on macOS only;
#   - the files after LINUX on Linux only and those after MACOS on macOS only: the sides
#     named for what they are built on (a library) rather than for their platform.
# The Objective-C++ files picked (".mm") are compiled as C++ in Objective-C++ mode with
# automatic reference counting: the same flags and standard as every other file, and a
# build that needs nothing of CMake's Objective-C support. Source properties hold in the
# calling folder, where the files are added to targets.
function(platform_sides var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINUX;MACOS")
  set(picked "")
  foreach(file IN LISTS arg_UNPARSED_ARGUMENTS)
    if(file MATCHES "_linux\\.cpp$")
      set(side LINUX)
    elseif(file MATCHES "_macos\\.(cpp|mm)$" OR file MATCHES "(^|/)macos/")
      set(side MACOS)
    else()
      set(side BOTH)
    endif()
    if(side STREQUAL "BOTH" OR (side STREQUAL "MACOS" AND APPLE) OR (side STREQUAL "LINUX" AND NOT APPLE))
      list(APPEND picked ${file})
    endif()
  endforeach()
  if(APPLE)
    list(APPEND picked ${arg_MACOS})
  else()
    list(APPEND picked ${arg_LINUX})
  endif()
  foreach(file IN LISTS picked)
    if(file MATCHES "\\.mm$")
      set_source_files_properties(${file} PROPERTIES
        LANGUAGE CXX COMPILE_OPTIONS "-xobjective-c++;-fobjc-arc;-fobjc-exceptions")
    endif()
  endforeach()
  set(${var} ${picked} PARENT_SCOPE)
endfunction()
