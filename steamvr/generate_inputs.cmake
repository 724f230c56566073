# Makes, from inputs.json (the one table of where each controller input
# goes), the driver's table and the files SteamVR reads:
#   aurivex_inputs.h                       the rows the driver creates and updates
#   aurivex_controller_profile.json        the input profile
#   aurivex_controller_legacy.json         its bindings for applications of the legacy input API
#
#   aurx_generate_inputs(TABLE_JSON OUTPUT_DIR)
function(aurx_generate_inputs table out)
  file(READ ${table} json)
  string(JSON type GET "${json}" controller_type)
  string(JSON press GET "${json}" trigger_click press)
  string(JSON release GET "${json}" trigger_click release)
  string(JSON count LENGTH "${json}" inputs)
  math(EXPR last "${count} - 1")

  set(rows "")
  set(groups "")  # input paths in first-seen order
  foreach(i RANGE ${last})
    string(JSON from GET "${json}" inputs ${i} from)
    string(JSON component GET "${json}" inputs ${i} component)
    string(JSON legacy ERROR_VARIABLE no_legacy GET "${json}" inputs ${i} legacy)
    string(REGEX MATCH "^(.*)/([a-z]+)$" whole "${component}")
    set(group ${CMAKE_MATCH_1})
    set(leaf ${CMAKE_MATCH_2})
    if(leaf STREQUAL "value")
      set(kind ScalarOneSided)
      set(gtype trigger)
      set(role pull)
    elseif(leaf STREQUAL "x" OR leaf STREQUAL "y")
      set(kind ScalarTwoSided)
      set(gtype joystick)
      set(role position)
    elseif(leaf STREQUAL "click")
      set(kind Boolean)
      set(role click)
    else()
      message(FATAL_ERROR "${table}: ${component}: a component ends in value, x, y or click")
    endif()
    if(from MATCHES "^Buttons ([0-9]+)$")
      set(source "InputFrom::Button, ${CMAKE_MATCH_1}")
    elseif(from STREQUAL "Trigger" AND kind STREQUAL "Boolean")
      set(source "InputFrom::TriggerClick, 0")
    elseif(from MATCHES "^(Trigger|AxisX|AxisY)$")
      set(source "InputFrom::${from}, 0")
    else()
      message(FATAL_ERROR "${table}: ${from}: not a field of ControllerData")
    endif()
    string(APPEND rows "    {${source}, \"${component}\", InputKind::${kind}},\n")
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(type_${group} button)
      set(click_${group} false)
      set(legacy_${group} "")
    endif()
    if(NOT kind STREQUAL "Boolean")
      set(type_${group} ${gtype})
    else()
      set(click_${group} true)
    endif()
    if(no_legacy STREQUAL "NOTFOUND")
      list(APPEND legacy_${group} "${role}=${legacy}")
    endif()
  endforeach()

  file(WRITE ${out}/aurivex_inputs.h.new
    "// Made by the build from steamvr/inputs.json; edit that file instead.\n"
    "#pragma once\n"
    "#include \"input_row.h\"\n\n"
    "namespace aurx::steamvr {\n\n"
    "constexpr const char* kControllerType = \"${type}\";\n"
    "constexpr float kTriggerClickPress = ${press}f;\n"
    "constexpr float kTriggerClickRelease = ${release}f;\n"
    "constexpr InputRow kInputRows[] = {\n${rows}};\n\n"
    "}  // namespace aurx::steamvr\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${out}/aurivex_inputs.h.new ${out}/aurivex_inputs.h)

  # The profile: one input source per component group, in table order.
  set(sources "")
  set(order 1)
  foreach(group IN LISTS groups)
    set(entry "    \"${group}\": {\n      \"type\": \"${type_${group}}\",\n")
    if(click_${group} AND NOT type_${group} STREQUAL "button")
      string(APPEND entry "      \"click\": true,\n")
    endif()
    string(APPEND entry "      \"order\": ${order}\n    },\n")
    string(APPEND sources "${entry}")
    math(EXPR order "${order} + 1")
  endforeach()
  file(WRITE ${out}/aurivex_controller_profile.json
    "{\n"
    "  \"jsonid\": \"input_profile\",\n"
    "  \"controller_type\": \"${type}\",\n"
    "  \"device_class\": \"TrackedDeviceClass_Controller\",\n"
    "  \"resource_root\": \"aurivex\",\n"
    "  \"driver_name\": \"aurivex\",\n"
    "  \"legacy_binding\": \"{aurivex}/input/aurivex_controller_legacy.json\",\n"
    "  \"input_bindingui_mode\": \"controller_handed\",\n"
    "  \"input_bindingui_left\": { \"image\": \"{aurivex}/icons/controller_ready.png\" },\n"
    "  \"input_bindingui_right\": { \"image\": \"{aurivex}/icons/controller_ready.png\" },\n"
    "  \"input_source\": {\n"
    "${sources}"
    "    \"/output/haptic\": { \"type\": \"vibration\", \"order\": ${order} },\n"
    "    \"/pose/raw\": { \"type\": \"pose\" }\n"
    "  },\n"
    "  \"default_bindings\": []\n"
    "}\n")

  # Legacy bindings: the same sources for either hand.
  set(legacy_sources "")
  foreach(hand left right)
    foreach(group IN LISTS groups)
      if(NOT legacy_${group})
        continue()
      endif()
      set(inputs "")
      foreach(pair IN LISTS legacy_${group})
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 role)
        list(GET pair 1 action)
        if(inputs)
          string(APPEND inputs ",\n")
        endif()
        string(APPEND inputs "            \"${role}\": { \"output\": \"/actions/legacy/in/${hand}_${action}\" }")
      endforeach()
      string(APPEND legacy_sources
        "        {\n"
        "          \"path\": \"/user/hand/${hand}${group}\",\n"
        "          \"mode\": \"${type_${group}}\",\n"
        "          \"inputs\": {\n${inputs}\n          }\n"
        "        },\n")
    endforeach()
  endforeach()
  string(REGEX REPLACE ",\n$" "\n" legacy_sources "${legacy_sources}")
  file(WRITE ${out}/aurivex_controller_legacy.json
    "{\n"
    "  \"controller_type\": \"${type}\",\n"
    "  \"name\": \"Aurivex controller, legacy applications\",\n"
    "  \"description\": \"Trigger, joystick as the touchpad, grip, menu, system and A for applications of the legacy input API\",\n"
    "  \"bindings\": {\n"
    "    \"/actions/legacy\": {\n"
    "      \"sources\": [\n${legacy_sources}      ],\n"
    "      \"poses\": [\n"
    "        { \"output\": \"/actions/legacy/in/left_pose_raw\", \"path\": \"/user/hand/left/pose/raw\" },\n"
    "        { \"output\": \"/actions/legacy/in/right_pose_raw\", \"path\": \"/user/hand/right/pose/raw\" }\n"
    "      ],\n"
    "      \"haptics\": [\n"
    "        { \"output\": \"/actions/legacy/out/left_haptic\", \"path\": \"/user/hand/left/output/haptic\" },\n"
    "        { \"output\": \"/actions/legacy/out/right_haptic\", \"path\": \"/user/hand/right/output/haptic\" }\n"
    "      ]\n"
    "    }\n"
    "  }\n"
    "}\n")
endfunction()
