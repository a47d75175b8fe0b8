# kw_add_subdirectories(a b ...): adds each folder named, in order. The folders are listed
# by name so that a missing or misspelt one stops the configuration instead of vanishing.
function(kw_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# kw_add_test(NAME [OWN_MAIN] SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A GoogleTest executable whose cases are registered with CTest one by one. OWN_MAIN: the
# sources define main() themselves (GoogleTest's is not linked).
function(kw_add_test name)
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # KW_HEADLESS keeps a test run on a desktop from opening real windows.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT KW_HEADLESS=1)
endfunction()

# kw_add_benchmark(NAME SOURCES ... LIBS ...): a Google Benchmark executable bench_NAME.
function(kw_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
