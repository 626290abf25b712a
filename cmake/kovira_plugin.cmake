# kovira_add_plugin(<target> <sources...>): a stand-in plugin library lib<target>.so in bin/.
function(kovira_add_plugin target)
  add_library(${target} SHARED ${ARGN})
  target_link_libraries(${target} PRIVATE kovira_native_common)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden)
  set_property(GLOBAL APPEND PROPERTY KOVIRA_PLUGIN_TARGETS ${target})
endfunction()
