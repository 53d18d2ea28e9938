# The Windows program's libraries, for the cross-build (cmake/mingw-w64.cmake):
# OpenSSL and zstd (below), zlib of the target (libz-mingw-w64-dev, linked statically) and minizip, which
# Debian packages only for Linux, compiled from the contrib/minizip folder of the
# zlib source package that scripts/setup-win.sh fetches (VANTREL_MINIZIP_SOURCE).
# Everything is linked statically, so the .exe needs only the system's DLLs.
set(VANTREL_MINIZIP_SOURCE "" CACHE PATH "contrib/minizip of the zlib source package")
if(NOT EXISTS "${VANTREL_MINIZIP_SOURCE}/unzip.c")
  message(FATAL_ERROR "VANTREL_MINIZIP_SOURCE must name zlib's contrib/minizip (scripts/setup-win.sh fetches it)")
endif()

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

add_library(vantrel_minizip STATIC
  ${VANTREL_MINIZIP_SOURCE}/unzip.c ${VANTREL_MINIZIP_SOURCE}/zip.c ${VANTREL_MINIZIP_SOURCE}/ioapi.c)
target_include_directories(vantrel_minizip SYSTEM PUBLIC ${VANTREL_MINIZIP_SOURCE})
target_link_libraries(vantrel_minizip PUBLIC ZLIB::ZLIB)
target_compile_options(vantrel_minizip PRIVATE -w)  # not our code

# OpenSSL's static libraries, built for Windows from Debian's openssl source
# package by scripts/setup-win.sh (VANTREL_OPENSSL_ROOT holds include/ and lib/).
set(VANTREL_OPENSSL_ROOT "" CACHE PATH "OpenSSL built for Windows (include/ and lib/)")
if(NOT EXISTS "${VANTREL_OPENSSL_ROOT}/lib/libssl.a")
  message(FATAL_ERROR "VANTREL_OPENSSL_ROOT must name OpenSSL built for Windows (scripts/setup-win.sh builds it)")
endif()
add_library(vantrel_openssl INTERFACE)
target_include_directories(vantrel_openssl SYSTEM INTERFACE ${VANTREL_OPENSSL_ROOT}/include)
target_link_libraries(vantrel_openssl INTERFACE ${VANTREL_OPENSSL_ROOT}/lib/libssl.a
  ${VANTREL_OPENSSL_ROOT}/lib/libcrypto.a ws2_32 crypt32 user32 advapi32)

# zstd (the chunk store's packing), compiled from the lib/ folder of Debian's
# libzstd source package that scripts/setup-win.sh fetches (VANTREL_ZSTD_SOURCE):
# single-threaded, without the hand-written x86-64 assembler.
set(VANTREL_ZSTD_SOURCE "" CACHE PATH "lib/ of the libzstd source package")
if(NOT EXISTS "${VANTREL_ZSTD_SOURCE}/zstd.h")
  message(FATAL_ERROR "VANTREL_ZSTD_SOURCE must name the lib/ folder of libzstd's sources (scripts/setup-win.sh fetches it)")
endif()
file(GLOB vantrel_zstd_sources ${VANTREL_ZSTD_SOURCE}/common/*.c ${VANTREL_ZSTD_SOURCE}/compress/*.c
     ${VANTREL_ZSTD_SOURCE}/decompress/*.c)
add_library(vantrel_zstd STATIC ${vantrel_zstd_sources})
target_include_directories(vantrel_zstd SYSTEM PUBLIC ${VANTREL_ZSTD_SOURCE})
target_compile_definitions(vantrel_zstd PRIVATE ZSTD_DISABLE_ASM=1)
target_compile_options(vantrel_zstd PRIVATE -w)  # not our code

# The C and C++ runtimes and winpthread go into the program.
add_link_options(-static -static-libgcc -static-libstdc++)
