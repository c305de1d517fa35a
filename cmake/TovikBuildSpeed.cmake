# Shared precompiled headers: most of a source file's compile time goes into
# parsing the standard library and Qt, the same for every file. Each kind of
# target (Qt Widgets or not, GoogleTest or not, position-independent or not)
# gets one precompiled header, made once by a small carrier target and reused
# by every target of that kind. Called once, after every target exists, so a
# new library or test needs nothing here.
option(TOVIK_PRECOMPILED_HEADERS "Share precompiled headers between targets (GCC)" ON)
option(TOVIK_LEAN_TESTS "Test programs compile with -Og and line numbers only (RelWithDebInfo)" ON)
option(TOVIK_SPLIT_DEBUG_INFO "Keep debug information in .dwo files beside the objects (GCC)" ON)
option(TOVIK_UNITY_BUILD "Compile the sources of a target in batches, one compiler run per batch" ON)
set(TOVIK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# Every test program links most of the app's static libraries, and with them
# their debug information: about 180 MB a program, written again by every
# link. Split into .dwo files it stays beside the objects (the debugger reads
# it from there), and gold links in about half the time of the default linker.
function(tovik_speed_up_linking)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR TOVIK_BUILD_FUZZ)
    return()
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=gold" TOVIK_HAVE_GOLD)
  if(TOVIK_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
  # The sanitizers' reports read line numbers from the program itself.
  if(TOVIK_SPLIT_DEBUG_INFO AND NOT TOVIK_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
    add_compile_options(-gsplit-dwarf)
    if(TOVIK_HAVE_GOLD)
      add_link_options(-Wl,--gdb-index)
    endif()
  endif()
endfunction()

# Given to the carriers and to every target that reuses their headers. Some
# pkg-config libraries compile with -pthread, which defines _REENTRANT, and a
# header made without it is refused: all compile with it (it changes nothing
# else with glibc). A header the compiler cannot use is said in the log, not
# silently parsed again.
set(_tovik_pch_options $<$<COMPILE_LANGUAGE:CXX>:-pthread> $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)

# Test programs are most of the build, and most of their compile time goes
# into optimising and describing the expanded test macros. -Og with line
# tables only takes about half of -O2 -g; the libraries they test keep the
# build type's flags, and a failure's backtrace keeps its file and line.
set(_tovik_lean_test_condition $<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANGUAGE:CXX>>)
set(_tovik_lean_test_options $<${_tovik_lean_test_condition}:-Og> $<${_tovik_lean_test_condition}:-g1>)

# Every build target under `dir`.
function(_tovik_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _tovik_targets_under(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets whose compile usage `target` takes: its own link libraries and,
# from there on, what each passes on to those that link it.
function(_tovik_usage_closure target out)
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    if(NOT item OR item IN_LIST seen OR item MATCHES "^\\$<" OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(passed ${item} INTERFACE_LINK_LIBRARIES)
    if(passed)
      list(APPEND pending ${passed})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The carrier of one kind's precompiled header, made on first use.
function(_tovik_pch_carrier kind out)
  set(carrier tovik-pch-${kind})
  if(NOT TARGET ${carrier})
    add_library(${carrier} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp)
    set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/std.h)
    if(kind MATCHES "qt")
      target_link_libraries(${carrier} PRIVATE Qt6::Widgets)
      set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/qt-widgets.h)
    endif()
    if(kind MATCHES "test")
      target_link_libraries(${carrier} PRIVATE GTest::gtest GTest::gmock)
      list(APPEND headers <gtest/gtest.h>)
      if(TOVIK_LEAN_TESTS)
        target_compile_options(${carrier} PRIVATE ${_tovik_lean_test_options})
      endif()
    endif()
    # Qt asks for position-independent code; the rest only in shared libraries.
    if(kind MATCHES "pic")
      set_target_properties(${carrier} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_compile_options(${carrier} PRIVATE ${_tovik_pch_options})
    set_target_properties(${carrier} PROPERTIES AUTOMOC OFF)
    target_precompile_headers(${carrier} PRIVATE ${headers})
  endif()
  set(${out} ${carrier} PARENT_SCOPE)
endfunction()

# Unity builds: each batch of a target's sources is compiled as one file, so
# the headers they share are parsed and their templates instantiated once per
# batch instead of once per file. A source that cannot share a batch (its
# file-local names clash with another file's, or it undefines Qt's keywords)
# is listed in cmake/unity-alone.txt and compiled on its own.
function(_tovik_unity_build)
  if(NOT TOVIK_UNITY_BUILD)
    return()
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-alone.txt alone REGEX "^[^#]")
  list(TRANSFORM alone PREPEND ${PROJECT_SOURCE_DIR}/)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/unity-alone.txt)
  _tovik_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$" OR target MATCHES "^tovik-pch-")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOVIK_UNITY_BATCH_SIZE})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      if(source IN_LIST alone)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Lean flags for the test programs and a shared precompiled header for every
# target that can use one.
function(tovik_tune_targets)
  _tovik_unity_build()
  # The fuzzers build with clang and their own flags; they stay as they are.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR TOVIK_BUILD_FUZZ)
    return()
  endif()
  _tovik_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY)$" OR target MATCHES "^tovik-pch-")
      continue()
    endif()
    _tovik_usage_closure(${target} uses)
    set(test FALSE)
    if("GTest::gtest" IN_LIST uses)
      set(test TRUE)
      if(TOVIK_LEAN_TESTS)
        target_compile_options(${target} PRIVATE ${_tovik_lean_test_options})
      endif()
    endif()
    if(NOT TOVIK_PRECOMPILED_HEADERS)
      continue()
    endif()
    set(kind "")
    if("Qt6::Widgets" IN_LIST uses)
      set(kind "qt")
    elseif("Qt6::Core" IN_LIST uses)
      continue()  # Qt without Widgets: too few files to be worth a kind of their own
    else()
      set(kind "std")
    endif()
    if(test)
      string(APPEND kind "-test")
    endif()
    if(kind MATCHES "^qt" OR type STREQUAL "SHARED_LIBRARY")
      string(APPEND kind "-pic")
    endif()

    _tovik_pch_carrier(${kind} carrier)
    target_precompile_headers(${target} REUSE_FROM ${carrier})
    target_compile_options(${target} PRIVATE ${_tovik_pch_options})
  endforeach()
endfunction()
