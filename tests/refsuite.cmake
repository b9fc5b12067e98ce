# Reference rendering check: when the shared reference cases are present beside the checkout,
# their harness is built and run, through the shared library, over the cases listed in
# tests/refsuite/passing.txt (the cases this edition renders as the reference does). The cases
# stay outside the project; only their names are listed here.
set(KARVANE_REFSUITE_DIR "${CMAKE_SOURCE_DIR}/../shared/refsuite" CACHE PATH "Reference cases and harness")
set(KARVANE_REFSUITE_LIST "${CMAKE_SOURCE_DIR}/tests/refsuite/passing.txt")
# The harness loads the library with dlopen, so it runs only in the plain build.
if(KARVANE_SANITIZE)
  return()
endif()
if(EXISTS "${KARVANE_REFSUITE_DIR}/refsuite.cpp" AND EXISTS "${KARVANE_REFSUITE_LIST}")
  find_package(PNG REQUIRED)
  add_executable(refsuite "${KARVANE_REFSUITE_DIR}/refsuite.cpp")
  target_compile_options(refsuite PRIVATE -O2)
  target_link_libraries(refsuite PRIVATE PNG::PNG ${CMAKE_DL_LIBS})
  add_dependencies(refsuite KarvaneSVG)
  add_test(NAME refsuite
    COMMAND refsuite --lib $<TARGET_FILE:KarvaneSVG> --cases "${KARVANE_REFSUITE_DIR}/cases"
            --fonts "${KARVANE_REFSUITE_DIR}/fonts" --list "${KARVANE_REFSUITE_LIST}")
else()
  # Reported as skipped, so that a run without the cases still shows the check exists.
  add_test(NAME refsuite COMMAND ${CMAKE_COMMAND} -E echo "reference cases not found: skipped")
  set_tests_properties(refsuite PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
endif()
