# Cross-building for macOS 11 with Zig's clang, its Darwin C library, libc++ and libSystem
# stubs, and our own framework declarations and link stubs (frameworks/, lib/).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=macos-cross/toolchain.cmake -DMACOS_ARCH=x86_64|arm64 \
#         -DMACOS_ZIG=/path/to/zig ...
#
# A build on a Mac uses the real SDK and never reads this file.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20)  # Darwin 20 is macOS 11
if(NOT MACOS_ARCH)
  set(MACOS_ARCH x86_64)
endif()
if(NOT MACOS_ZIG)
  find_program(MACOS_ZIG zig REQUIRED)
endif()
# try_compile projects configure with this file again and need the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MACOS_ARCH MACOS_ZIG)

if(MACOS_ARCH STREQUAL "arm64")
  set(CMAKE_SYSTEM_PROCESSOR arm64)
  set(_zig_target aarch64-macos.11.0)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(_zig_target x86_64-macos.11.0)
endif()

# CMake wants one program per tool: small wrappers that call zig with the target.
set(_wrap ${CMAKE_BINARY_DIR}/zig-wrappers)
foreach(_tool cc c++ ar ranlib)
  set(_args "${_tool}")
  if(_tool STREQUAL "cc" OR _tool STREQUAL "c++")
    set(_args "${_tool} -target ${_zig_target}")
  endif()
  file(WRITE ${_wrap}/${_tool} "#!/bin/sh\nexec '${MACOS_ZIG}' ${_args} \"$@\"\n")
  file(CHMOD ${_wrap}/${_tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER ${_wrap}/cc)
set(CMAKE_CXX_COMPILER ${_wrap}/c++)
set(CMAKE_AR ${_wrap}/ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${_wrap}/ranlib CACHE FILEPATH "" FORCE)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)

# Our declarations stand where the SDK's would: framework headers and stubs through -F,
# libraries (libobjc, libz) through -L.
get_filename_component(_cross ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
set(_flags "-F${_cross}/frameworks")
# zlib is part of every macOS; its header is the same on every platform, so the cross-build
# takes Debian's (zlib1g-dev) through a folder that holds nothing else.
set(_zlib_include ${CMAKE_BINARY_DIR}/zlib-include)
foreach(_h zlib.h zconf.h)
  if(EXISTS /usr/include/${_h} AND NOT EXISTS ${_zlib_include}/${_h})
    file(MAKE_DIRECTORY ${_zlib_include})
    file(CREATE_LINK /usr/include/${_h} ${_zlib_include}/${_h} SYMBOLIC)
  endif()
endforeach()
string(APPEND _flags " -isystem ${_zlib_include}")
set(CMAKE_C_FLAGS_INIT "${_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-F${_cross}/frameworks -L${_cross}/lib")

set(CMAKE_FIND_ROOT_PATH ${_cross})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
