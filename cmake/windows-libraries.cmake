# The libraries of the Windows build: static archives from scripts/build-windows's folder, found
# without pkg-config. The targets carry the names that pkg-config's searches give them on Linux.
function(tovanel_windows_library name header)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ARCHIVES;SYSTEM;DEFINES")
  find_path(TOVANEL_${name}_INCLUDE_DIR ${header} REQUIRED)
  set(archives)
  foreach(archive IN LISTS arg_ARCHIVES)
    find_library(TOVANEL_${archive}_ARCHIVE lib${archive}.a REQUIRED)
    list(APPEND archives ${TOVANEL_${archive}_ARCHIVE})
  endforeach()
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TOVANEL_${name}_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${archives};${arg_SYSTEM}"
    INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}")
endfunction()

# localtime_r and the like, which MinGW's headers give only then.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

set(tovanel_crypto_system ws2_32 gdi32 crypt32 user32 advapi32)
tovanel_windows_library(CURL curl/curl.h ARCHIVES curl z
  SYSTEM ws2_32 winmm crypt32 secur32 bcrypt advapi32 DEFINES CURL_STATICLIB)
tovanel_windows_library(XLSXWRITER xlsxwriter.h ARCHIVES xlsxwriter minizip crypto z
  SYSTEM ${tovanel_crypto_system})
tovanel_windows_library(MINIZIP minizip/unzip.h ARCHIVES minizip z)
tovanel_windows_library(EXPAT expat.h ARCHIVES expat DEFINES XML_STATIC)
if(TOVANEL_TESTS)
  # The tests' HTTPS server, as on Linux with OpenSSL and zlib.
  tovanel_windows_library(HTTPLIB httplib.h ARCHIVES ssl crypto z SYSTEM ${tovanel_crypto_system}
    DEFINES CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT)
endif()
if(NOT TOVANEL_ENGINE_ONLY)
  tovanel_windows_library(SQLCIPHER sqlcipher/sqlite3.h ARCHIVES sqlcipher crypto
    SYSTEM ${tovanel_crypto_system})
endif()
