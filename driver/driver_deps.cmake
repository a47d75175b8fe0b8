# Link dependencies of the driver objects beyond the engine, Direct3D and Win32.
target_link_libraries(kwdx8_objects PUBLIC d3dx8)
target_link_libraries(kwdx8_objects PUBLIC binkw32)
