# find_package(Aurivex) for the author kit: an installed Aurivex tree holds
# include/ (aurx.h, driver.def), lib/x64 and lib/x86 (import libraries of
# Aurx) and x64/ and x86/ (Aurx.dll). This file lies in lib/cmake/Aurivex/.
#
#   find_package(Aurivex REQUIRED)
#   target_link_libraries(my_client PRIVATE Aurivex::Aurx)     linked against Aurx
#   target_link_libraries(my_driver PRIVATE Aurivex::Headers)  aurx.h alone
#   add_library(my_driver SHARED driver.c ${Aurivex_DRIVER_DEF})
#
# Aurivex::Aurx is the Aurx of the bitness being built (x64 or x86), with
# AURX_IMPORT defined for its users; a tree without that bitness's import
# library sets Aurivex_FOUND to false and says why.
get_filename_component(_aurivex_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(Aurivex_ARCH x64)
else()
  set(Aurivex_ARCH x86)
endif()
set(Aurivex_INCLUDE_DIR "${_aurivex_root}/include")
set(Aurivex_DRIVER_DEF "${_aurivex_root}/include/driver.def")
set(Aurivex_DLL "${_aurivex_root}/${Aurivex_ARCH}/Aurx.dll")
if(MSVC)
  set(_aurivex_implib "${_aurivex_root}/lib/${Aurivex_ARCH}/Aurx.lib")
else()
  set(_aurivex_implib "${_aurivex_root}/lib/${Aurivex_ARCH}/libAurx.dll.a")
endif()

if(NOT EXISTS "${Aurivex_INCLUDE_DIR}/aurx.h")
  set(Aurivex_FOUND FALSE)
  set(Aurivex_NOT_FOUND_MESSAGE "${Aurivex_INCLUDE_DIR} holds no aurx.h: this is not an installed Aurivex tree")
elseif(NOT EXISTS "${_aurivex_implib}")
  set(Aurivex_FOUND FALSE)
  set(Aurivex_NOT_FOUND_MESSAGE
      "${_aurivex_implib} is missing: this Aurivex tree has no ${Aurivex_ARCH} import library for this compiler")
else()
  if(NOT TARGET Aurivex::Headers)
    add_library(Aurivex::Headers INTERFACE IMPORTED)
    set_target_properties(Aurivex::Headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${Aurivex_INCLUDE_DIR}")
  endif()
  if(NOT TARGET Aurivex::Aurx)
    add_library(Aurivex::Aurx SHARED IMPORTED)
    set_target_properties(Aurivex::Aurx PROPERTIES
      IMPORTED_LOCATION "${Aurivex_DLL}"
      IMPORTED_IMPLIB "${_aurivex_implib}"
      INTERFACE_INCLUDE_DIRECTORIES "${Aurivex_INCLUDE_DIR}"
      INTERFACE_COMPILE_DEFINITIONS AURX_IMPORT)
  endif()
  set(Aurivex_FOUND TRUE)
endif()
unset(_aurivex_root)
unset(_aurivex_implib)
