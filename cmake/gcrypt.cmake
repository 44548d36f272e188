# libgcrypt, the cryptographic library the league's package signatures use
# (Ed25519 and SHA-256).  The Linux build links the system's shared library
# (Debian: libgcrypt20-dev; the .deb then depends on libgcrypt20); the
# Windows cross-build links the static libraries of libgcrypt-mingw-w64-dev
# and libgpg-error-mingw-w64-dev into the .EXE, so it needs no DLL beside it.
#
#   zr_link_gcrypt(<target>)   links <target> PUBLIC against it
if(WIN32)
  find_path(ZR_GCRYPT_INCLUDE gcrypt.h)
  # The static archives by their file names: the import libraries beside
  # them (libgcrypt.dll.a) would make the programs need the DLLs.
  find_library(ZR_GCRYPT_LIBRARY NAMES libgcrypt.a)
  find_library(ZR_GPG_ERROR_LIBRARY NAMES libgpg-error.a)
  if(NOT ZR_GCRYPT_INCLUDE OR NOT ZR_GCRYPT_LIBRARY OR NOT ZR_GPG_ERROR_LIBRARY)
    message(FATAL_ERROR "libgcrypt for MinGW-w64 is missing: apt-get install libgcrypt-mingw-w64-dev "
                        "libgpg-error-mingw-w64-dev (scripts/test-windows.sh installs them)")
  endif()
  add_library(zarlo_gcrypt INTERFACE)
  target_include_directories(zarlo_gcrypt INTERFACE ${ZR_GCRYPT_INCLUDE})
  target_link_libraries(zarlo_gcrypt INTERFACE ${ZR_GCRYPT_LIBRARY} ${ZR_GPG_ERROR_LIBRARY} ws2_32)
else()
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(ZR_GCRYPT QUIET IMPORTED_TARGET libgcrypt>=1.8)
  endif()
  add_library(zarlo_gcrypt INTERFACE)
  if(TARGET PkgConfig::ZR_GCRYPT)
    target_link_libraries(zarlo_gcrypt INTERFACE PkgConfig::ZR_GCRYPT)
  else()
    # Older systems ship libgcrypt-config instead of a pkg-config file.
    find_program(ZR_LIBGCRYPT_CONFIG libgcrypt-config)
    if(NOT ZR_LIBGCRYPT_CONFIG)
      message(FATAL_ERROR "libgcrypt is missing: apt-get install libgcrypt20-dev (scripts/install-deps.sh installs it)")
    endif()
    execute_process(COMMAND ${ZR_LIBGCRYPT_CONFIG} --cflags OUTPUT_VARIABLE ZR_GCRYPT_CFLAGS
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${ZR_LIBGCRYPT_CONFIG} --libs OUTPUT_VARIABLE ZR_GCRYPT_LIBS
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(ZR_GCRYPT_CFLAGS)
    separate_arguments(ZR_GCRYPT_LIBS)
    target_compile_options(zarlo_gcrypt INTERFACE ${ZR_GCRYPT_CFLAGS})
    target_link_libraries(zarlo_gcrypt INTERFACE ${ZR_GCRYPT_LIBS})
  endif()
endif()

function(zr_link_gcrypt target)
  target_link_libraries(${target} PUBLIC zarlo_gcrypt)
endfunction()
