# Rendered chessboards with known corners, for the detector's tests and benchmark.
include_guard(GLOBAL)
add_library(tonvix_boardrender STATIC ${CMAKE_CURRENT_LIST_DIR}/RenderedBoard.cpp ${CMAKE_CURRENT_LIST_DIR}/RenderedBoard.h)
target_link_libraries(tonvix_boardrender PUBLIC opencv_core opencv_imgproc)
target_include_directories(tonvix_boardrender PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(tonvix_boardrender PRIVATE $<$<CONFIG:Debug>:-O2>)
