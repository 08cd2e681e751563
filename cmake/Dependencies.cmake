# Third-party libraries. They are installed by scripts/setup.sh, never kept in the tree.

find_package(Qt5 5.8 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Test Charts PrintSupport)

# cJSON with its pointer and patch utilities, built by the set-up script.
set(TONVIX_DEPS "/opt/tonvix-deps" CACHE PATH "Prefix of the dependencies built by scripts/setup.sh")
find_path(CJSON_INCLUDE_DIR cJSON_Utils.h
  PATHS ${TONVIX_DEPS}/include/cjson NO_DEFAULT_PATH)
find_library(CJSON_LIBRARY NAMES libcjson.a cjson PATHS ${TONVIX_DEPS}/lib NO_DEFAULT_PATH)
find_library(CJSON_UTILS_LIBRARY NAMES libcjson_utils.a cjson_utils PATHS ${TONVIX_DEPS}/lib NO_DEFAULT_PATH)
if(NOT CJSON_INCLUDE_DIR OR NOT CJSON_LIBRARY OR NOT CJSON_UTILS_LIBRARY)
  message(FATAL_ERROR "cJSON with cJSON_Utils not found under ${TONVIX_DEPS}; run scripts/setup.sh")
endif()
add_library(cjson::cjson INTERFACE IMPORTED)
set_target_properties(cjson::cjson PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CJSON_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${CJSON_UTILS_LIBRARY};${CJSON_LIBRARY}")

find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs calib3d)

# The digests of the files a window writes (libcrypto's SHA-256).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

find_path(QCUSTOMPLOT_INCLUDE_DIR qcustomplot.h)
# Debian names the Qt 5 build libQCustomPlot.
find_library(QCUSTOMPLOT_LIBRARY NAMES qcustomplot QCustomPlot)
if(NOT QCUSTOMPLOT_INCLUDE_DIR OR NOT QCUSTOMPLOT_LIBRARY)
  message(FATAL_ERROR "QCustomPlot not found; run scripts/setup.sh")
endif()
add_library(qcustomplot::qcustomplot INTERFACE IMPORTED)
set_target_properties(qcustomplot::qcustomplot PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${QCUSTOMPLOT_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${QCUSTOMPLOT_LIBRARY};Qt5::Widgets;Qt5::PrintSupport"
  INTERFACE_COMPILE_DEFINITIONS QCUSTOMPLOT_USE_LIBRARY)

if(TONVIX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
