# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers

# The hardening Debian gives its packages, for every build: stack protector,
# fortified C library calls (with optimisation only: without it they do
# nothing), read-only relocations bound at start and a position-independent
# executable.
#
# When the flags come from outside (CPPFLAGS, CFLAGS, CXXFLAGS or LDFLAGS set
# at the first configure, as dpkg-buildflags does when packaging), those flags
# decide instead; CMake itself reads CFLAGS, CXXFLAGS and LDFLAGS, and CPPFLAGS
# is added here, since CMake ignores it.

set(QUILLET_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING "Preprocessor flags (CPPFLAGS at the first configure)")
if(QUILLET_CPPFLAGS)
    # debhelper already adds CPPFLAGS to CXXFLAGS: not twice.
    string(FIND " ${CMAKE_CXX_FLAGS} " " ${QUILLET_CPPFLAGS} " _quillet_cppflags_in_cxxflags)
    if(_quillet_cppflags_in_cxxflags EQUAL -1)
        separate_arguments(_quillet_cppflags UNIX_COMMAND "${QUILLET_CPPFLAGS}")
        add_compile_options(${_quillet_cppflags})
    endif()
endif()

set(_quillet_outside_flags OFF)
foreach(var CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    if(NOT "$ENV{${var}}" STREQUAL "")
        set(_quillet_outside_flags ON)
    endif()
endforeach()
if(_quillet_outside_flags)
    set(_quillet_hardening_default OFF)
else()
    set(_quillet_hardening_default ON)
endif()
option(QUILLET_HARDENING "Build with the standard hardening flags (off when CPPFLAGS, CFLAGS, CXXFLAGS or LDFLAGS are given)"
       ${_quillet_hardening_default})

# Position-independent executables whatever the flags: Qt wants it too.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE _quillet_pie_output LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(WARNING "The linker cannot make a position-independent executable:\n${_quillet_pie_output}")
endif()

if(QUILLET_HARDENING)
    include(CheckCXXCompilerFlag)
    add_compile_options(-fstack-protector-strong)
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "QUILLET_HAS${flag}" _quillet_flag_var)
        check_cxx_compiler_flag(${flag} ${_quillet_flag_var})
        if(${_quillet_flag_var})
            add_compile_options(${flag})
        endif()
    endforeach()
    add_compile_options(-Wformat -Werror=format-security)
    # A compiler may define _FORTIFY_SOURCE itself: ours replaces it.
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
