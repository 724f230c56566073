# Runs inside cpack after both trees are installed into the staging folder and
# before makensis: writes deliverables.nsh, which tells the installer script
# which drivers it can offer and which programs get a Start-menu entry.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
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

# The driver page's lines, in this order; a driver shipped without a line
# here is still listed, by its name alone.
set(descriptions
  "Emulation|devices present and at rest (no hardware needed)"
  "Fake|poses switched by the hot keys Ctrl+Alt+1 to Ctrl+Alt+5"
  "Udp|head poses from opentrack or a phone tracker (UDP, port 4242)"
  "XInput|gamepad 0 as two controllers"
  "Orbsense|the motion-tracking service (needs it installed and running)"
  "Sample|no devices at all")
set(page_lines "")
set(described "")
foreach(entry IN LISTS descriptions)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 line)
  if(name IN_LIST drivers)
    list(APPEND page_lines "${name}: ${line}")
    list(APPEND described ${name})
  endif()
endforeach()
foreach(name IN LISTS drivers)
  if(NOT name IN_LIST described)
    list(APPEND page_lines "${name}")
  endif()
endforeach()
set(without_x86 "")
foreach(name IN LISTS drivers)
  if(NOT name IN_LIST x86_drivers)
    list(APPEND without_x86 ${name})
  endif()
endforeach()
if(without_x86)
  list(LENGTH without_x86 count)
  list(JOIN without_x86 " and " names)
  set(verb have)
  if(count EQUAL 1)
    set(verb has)
  endif()
  list(APPEND page_lines "x86 applications get the driver's x86 build (${names} ${verb} none).")
else()
  list(APPEND page_lines "x86 applications get the driver's x86 build.")
endif()
list(LENGTH page_lines page_line_count)
list(JOIN page_lines "$\\r$\\n" page_text)

set(text "; Generated at packaging time from the staged deliverables.\n")
string(APPEND text "!define AURX_DRIVER_PAGE_TEXT \"${page_text}\"\n")
math(EXPR page_text_height "(${page_line_count} + 2) * 10")
string(APPEND text "!define AURX_DRIVER_PAGE_TEXT_HEIGHT ${page_text_height}\n")
# The SteamVR driver's folder, and the window program the finish page can
# start, each only when the trees installed it.
if(EXISTS ${staged}/SteamVR/aurivex/driver.vrdrivermanifest)
  string(APPEND text "!define AURX_STEAMVR_DRIVER\n")
endif()
if(EXISTS ${staged}/x64/Aurivex.exe)
  string(APPEND text "!define AURX_WINDOW_PROGRAM \"x64\\Aurivex.exe\"\n")
endif()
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
