# Every library takes all sources under its folder, so adding a file needs no CMake edit.
function(trn2_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
  # A program's entry (WinMain.cpp) belongs to its executable, not to the library.
  list(FILTER srcs EXCLUDE REGEX "/WinMain\\.cpp$")
  if(NOT srcs)
    # A folder with headers only still makes a linkable library.
    set(empty "${CMAKE_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${empty}" "")
    set(srcs "${empty}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()
