# A library's sources are compiled a few at a time in one unit each, so that the headers
# they share are parsed once per unit. A source whose file-local names clash with another's
# is compiled alone (SKIP_UNITY_BUILD_INCLUSION).
option(TONVIX_UNITY "Compile the libraries' sources in batches" ON)

# One static library per source folder, made of every source file in the folder.
function(tonvix_folder_library name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TONVIX_UNITY})
endfunction()

# Most of the compile time of a window library's source goes into parsing the Qt, chart
# and OpenCV headers that its sources share: these are parsed once per library instead.
option(TONVIX_PCH "Precompile the headers that a window library's sources share" ON)
function(tonvix_precompile_headers name)
  if(TONVIX_PCH)
    target_precompile_headers(${name} PRIVATE ${ARGN})
  endif()
endfunction()
