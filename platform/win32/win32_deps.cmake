# Extra dependencies of the driver-side Win32 stand-in: iconv comes with glibc; SDL2 gives
# windows a real on-screen counterpart when a display is present.
pkg_check_modules(KW_SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(win32 PRIVATE PkgConfig::KW_SDL2)
target_include_directories(win32 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/internal)

# Private hooks between the stand-ins (never for driver or launcher code): the Direct3D 8
# stand-in links win32_internal to reach internal/w32s_display.h.
add_library(win32_internal INTERFACE)
target_include_directories(win32_internal INTERFACE ${CMAKE_CURRENT_LIST_DIR}/internal)
target_link_libraries(win32_internal INTERFACE win32)

# GDI fonts: faces found by fontconfig, rendered by FreeType.
pkg_check_modules(KW_FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
target_link_libraries(win32 PRIVATE PkgConfig::KW_FONTS)
