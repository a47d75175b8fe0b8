# The video library in the Windows cross build: the same sources without
# FFmpeg (no video file opens there), for a project that defines KW_ROOT.
# Direct3D 8 is reached through its interfaces only and the clock through
# kernel32, so nothing beyond the system libraries is linked.
file(GLOB BINK_SOURCES CONFIGURE_DEPENDS ${KW_ROOT}/platform/bink/src/*.cpp)
add_library(binkw32 SHARED ${BINK_SOURCES})
set_target_properties(binkw32 PROPERTIES PREFIX "")
target_include_directories(binkw32 PUBLIC ${KW_ROOT}/platform/bink/include
                                   PRIVATE ${KW_ROOT}/platform/bink/src ${KW_ROOT}/platform/bink/testing)
target_compile_definitions(binkw32 PRIVATE BINK_BUILDING_LIBRARY=1)
