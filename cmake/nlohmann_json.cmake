# aurx_json: the header-only nlohmann-json (Debian's nlohmann-json3-dev, or a
# package manager's on Windows). A cross build must not search the host's
# /usr/include, whose C headers would shadow MinGW's, so it sees only the
# nlohmann folder, through a link in the build tree.
if(TARGET aurx_json)
  return()
endif()
add_library(aurx_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(AURX_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT AURX_JSON_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/setup.sh does).")
  endif()
  set(json_view ${CMAKE_BINARY_DIR}/json_include)
  file(MAKE_DIRECTORY ${json_view})
  file(CREATE_LINK ${AURX_JSON_INCLUDE}/nlohmann ${json_view}/nlohmann SYMBOLIC)
  target_include_directories(aurx_json SYSTEM INTERFACE ${json_view})
else()
  find_package(nlohmann_json 3.9 REQUIRED)
  target_link_libraries(aurx_json INTERFACE nlohmann_json::nlohmann_json)
endif()
