# The Windows build links everything statically: the third-party libraries
# built for the target by scripts/setup_windows_deps.sh, and the C and C++
# runtimes, so veld.exe and veld-tool.exe run on a bare Windows with no DLL of
# ours beside them. The targets carry the same names as on Linux.
if(NOT EXISTS "${VELD_MINGW_PREFIX}/lib/pkgconfig")
  message(FATAL_ERROR "Windows libraries not found in ${VELD_MINGW_PREFIX}; run scripts/setup_windows_deps.sh first.")
endif()
# The toolchain file points pkg-config at them.

# pkg-config's static flags as an imported target.
function(veld_static_package target prefix module)
  pkg_check_modules(${prefix} REQUIRED ${module})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${prefix}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${prefix}_STATIC_CFLAGS_OTHER}"
    INTERFACE_LINK_LIBRARIES "${${prefix}_STATIC_LDFLAGS}")
endfunction()

veld_static_package(PkgConfig::GLFW GLFW glfw3)
veld_static_package(PkgConfig::FREETYPE FREETYPE freetype2)
veld_static_package(PkgConfig::UTF8PROC UTF8PROC libutf8proc)
veld_static_package(PkgConfig::HARFBUZZ HARFBUZZ harfbuzz)
veld_static_package(PkgConfig::FRIBIDI FRIBIDI fribidi)
veld_static_package(ZLIB::ZLIB ZLIB zlib)

add_link_options(-static -static-libgcc -static-libstdc++)
# Windows headers: wide entry points, no min and max macros, Windows 10 calls.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)

# stb_image is a single header of the distribution's libstb-dev; the target
# build sees only a copy of it, not the build machine's /usr/include.
configure_file(/usr/include/stb/stb_image.h "${CMAKE_BINARY_DIR}/stb/stb/stb_image.h" COPYONLY)
# The tests write their sample images with its companion.
configure_file(/usr/include/stb/stb_image_write.h "${CMAKE_BINARY_DIR}/stb/stb/stb_image_write.h" COPYONLY)
add_library(stb_headers INTERFACE)
target_include_directories(stb_headers SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/stb")
