# A viewer that runs on any Linux desktop: everything but the C library,
# X11 and OpenGL is linked into the executables. The imported targets made
# here stand in for the shared libraries under the names that CMake's own
# finds give them, so the rest of the build links them as usual.
#
# SDL comes from VORIT_SDL2_DIR, an SDL built as a static library that
# loads X11, Wayland and GL itself at run time (scripts/common.sh builds it
# from Debian's source; Debian's own libSDL2.a calls them all directly).
# Without it the system's shared SDL is linked: a build for this machine only.
set(VORIT_SDL2_DIR "" CACHE PATH "SDL2 built static with its window systems loaded at run time")
find_package(Threads REQUIRED)

function(vorit_static_library target file)
  find_library(VORIT_STATIC_${file} ${file} REQUIRED)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${VORIT_STATIC_${file}}
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

vorit_static_library(ZLIB::ZLIB libz.a)
vorit_static_library(PNG::PNG libpng16.a ZLIB::ZLIB m)
vorit_static_library(EXPAT::EXPAT libexpat.a)
vorit_static_library(PkgConfig::TURBOJPEG libturbojpeg.a)
find_path(VORIT_PNG_INCLUDE png.h PATH_SUFFIXES libpng16 REQUIRED)
set_target_properties(PNG::PNG PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VORIT_PNG_INCLUDE})

if(VORIT_SDL2_DIR)
  if(NOT EXISTS ${VORIT_SDL2_DIR}/lib/libSDL2.a)
    message(FATAL_ERROR "VORIT_SDL2_DIR holds no lib/libSDL2.a: build through build_linux "
      "in scripts/common.sh")
  endif()
  add_library(SDL2::SDL2 STATIC IMPORTED)
  set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_LOCATION ${VORIT_SDL2_DIR}/lib/libSDL2.a
    INTERFACE_INCLUDE_DIRECTORIES ${VORIT_SDL2_DIR}/include/SDL2
    INTERFACE_LINK_LIBRARIES "Threads::Threads;m;dl;rt")
endif()

# GL through the legacy libGL.so.1 that every desktop has, not GLVND's
# libOpenGL.so.0, which many lack.
set(OpenGL_GL_PREFERENCE LEGACY)

# The C++ runtime too, in the executables (a shared library, such as the
# benchmark's preloaded one, must not carry and export its own; a sanitizer
# build keeps the shared runtime its sanitizers expect).
if(NOT VORIT_SANITIZE)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -static-libstdc++ -static-libgcc")
endif()
