# Runs inside cpack after both trees are installed into the staging folder and
# before makensis: writes deliverables.nsh, which tells the installer script
# which drivers it can offer and which programs get a Start-menu entry.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
set(default_driver Emulation)
# What x86 clients get when the chosen driver has no x86 build and no x86
# driver is configured yet: no device, which is the truth for them.
set(x86_fallback Sample)

foreach(required x64/Aurx.dll x86/Aurx.dll x64/${default_driver}.dll x64/${default_driver}32.dll
                 x64/${x86_fallback}32.dll)
  if(NOT EXISTS ${staged}/${required})
    message(FATAL_ERROR "${required} is not among the installed deliverables: build and install both "
                        "Windows trees (scripts/build.sh win64 win32) before packaging.")
  endif()
endforeach()

# Every library in x64/ except Aurx itself is a driver; NAME32.dll beside
# NAME.dll is the x86 build of NAME.
file(GLOB libraries RELATIVE ${staged}/x64 ${staged}/x64/*.dll)
list(REMOVE_ITEM libraries Aurx.dll)
list(SORT libraries CASE INSENSITIVE)
set(drivers "")
set(x86_drivers "")
foreach(file IN LISTS libraries)
  string(REGEX REPLACE "\\.dll$" "" name ${file})
  string(REGEX REPLACE "32$" "" base ${name})
  if(NOT base STREQUAL name AND EXISTS ${staged}/x64/${base}.dll)
    list(APPEND x86_drivers ${base})
  else()
    list(APPEND drivers ${name})
  endif()
endforeach()

# Every x64 program gets an entry (the x86 builds are there for x86 clients),
# except the console settings tool: the window program is its entry, and
# Aurxconf stays installed for scripts.
file(GLOB programs RELATIVE ${staged}/x64 ${staged}/x64/*.exe)
if(EXISTS ${staged}/x64/Aurivex.exe)
  list(REMOVE_ITEM programs Aurxconf.exe)
endif()
list(SORT programs CASE INSENSITIVE)

set(text "; Generated at packaging time from the staged deliverables.\n")
list(JOIN drivers ", " driver_list)
string(APPEND text "!define AURX_DRIVER_LIST \"${driver_list}\"\n")
string(APPEND text "!define AURX_DEFAULT_DRIVER \"${default_driver}\"\n")
string(APPEND text "!macro AURX_FOR_EACH_DRIVER MACRO\n")
foreach(name IN LISTS drivers)
  string(APPEND text "  !insertmacro \${MACRO} \"${name}\"\n")
endforeach()
string(APPEND text "!macroend\n!define AURX_X86_FALLBACK \"${x86_fallback}\"\n")
string(APPEND text "!macro AURX_FOR_EACH_X86_DRIVER MACRO\n")
foreach(name IN LISTS x86_drivers)
  string(APPEND text "  !insertmacro \${MACRO} \"${name}\"\n")
endforeach()
string(APPEND text "!macroend\n!macro AURX_FOR_EACH_SHORTCUT MACRO\n")
foreach(file IN LISTS programs)
  string(REGEX REPLACE "\\.exe$" "" name ${file})
  string(APPEND text "  !insertmacro \${MACRO} \"${name}\" \"x64\\${file}\"\n")
endforeach()
string(APPEND text "!macroend\n")
file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/deliverables.nsh "${text}")
message(STATUS "Installer drivers: ${driver_list}; with an x86 build: ${x86_drivers}; Start-menu entries: ${programs}")
