/*
 * Exports the fisheye functions when building their library and imports them elsewhere.
 */
#pragma once

#if defined(_WIN32)
#  if defined(TONVIX_FISHEYE_BUILD)
#    define TONVIX_FISHEYE_API __declspec(dllexport)
#  else
#    define TONVIX_FISHEYE_API __declspec(dllimport)
#  endif
#else
#  define TONVIX_FISHEYE_API __attribute__((visibility("default")))
#endif
