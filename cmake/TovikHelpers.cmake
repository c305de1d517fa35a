# Adds every direct child folder of the current source folder that has its own
# CMakeLists.txt, so that a new subsystem or test folder needs no edit here.
function(tovik_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tovik_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable, registered with CTest test by test.
function(tovik_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# tovik_add_check(NAME name SOURCES ... LIBS ... [SCREENSHOTS folder] [DEFINES ...] [DEPENDS ...])
# A check that is a process of its own (its own X server, bus or program to
# start), registered with CTest by its caller: it links GoogleTest without its
# main, sees the test support, and draws its pictures under the build's
# screenshots folder (or its SCREENSHOTS subfolder).
function(tovik_add_check)
  cmake_parse_arguments(C "" "NAME;SCREENSHOTS" "SOURCES;LIBS;DEFINES;DEPENDS" ${ARGN})
  set(screenshots "${CMAKE_BINARY_DIR}/screenshots")
  if(C_SCREENSHOTS)
    string(APPEND screenshots "/${C_SCREENSHOTS}")
  endif()
  add_executable(${C_NAME} ${C_SOURCES})
  target_link_libraries(${C_NAME} PRIVATE ${C_LIBS} GTest::gtest)
  target_include_directories(${C_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Tovik/TestSupport)
  target_compile_definitions(${C_NAME} PRIVATE TOVIK_SCREENSHOT_DIR="${screenshots}" ${C_DEFINES})
  if(C_DEPENDS)
    add_dependencies(${C_NAME} ${C_DEPENDS})
  endif()
endfunction()

# Registers a library that the Tovik executable links; each subsystem folder
# calls it for its own library.
function(tovik_app_library name)
  set_property(GLOBAL APPEND PROPERTY TOVIK_APP_LIBS ${name})
endfunction()

# The .cpp files of the current source folder (not its children), so that
# adding a file needs no edit of the folder's CMakeLists.txt.
function(tovik_folder_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The *Test.cpp files of the current test folder.
function(tovik_folder_tests out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The bundle's information file: identifier, version and build and, when the
# build is given them, the update feed's address and the key that signs it.
# A build without a key never updates itself.
set(TOVIK_BUILD_NUMBER "1" CACHE STRING "The build number a release carries")
set(TOVIK_UPDATE_FEED_URL "" CACHE STRING "The update feed's address")
set(TOVIK_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 of the Ed25519 key that signs the update feed")
function(tovik_write_bundle_info out)
  set(json "{}")
  string(JSON json SET "${json}" CFBundleIdentifier "\"com.fennowick.Tovik\"")
  string(JSON json SET "${json}" CFBundleShortVersionString "\"${PROJECT_VERSION}\"")
  string(JSON json SET "${json}" CFBundleVersion "\"${TOVIK_BUILD_NUMBER}\"")
  if(TOVIK_UPDATE_FEED_URL AND TOVIK_UPDATE_PUBLIC_KEY)
    string(JSON json SET "${json}" TovikUpdateFeedURL "\"${TOVIK_UPDATE_FEED_URL}\"")
    string(JSON json SET "${json}" TovikUpdatePublicKey "\"${TOVIK_UPDATE_PUBLIC_KEY}\"")
  endif()
  file(GENERATE OUTPUT ${out} CONTENT "${json}\n")
endfunction()
