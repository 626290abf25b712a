# The CI build compiles the sources of each target in batches (one compiler run for several files),
# which cuts its build time to about a third. Within a batch, file-local names must not clash:
# the logging helpers most files define for themselves (kTag, logInfo, ...) are given a name unique
# to their file here; any other name in an anonymous namespace must differ from those of the other
# files of its target.
option(KOVIRA_UNITY_BUILD "Compile the sources of each target in batches" OFF)
set(KOVIRA_UNITY_BATCH_SIZE 8 CACHE STRING "Number of sources compiled together in a batch")

set(KOVIRA_UNITY_FILE_LOCAL_NAMES kTag kPrefix logInfo logWarning logError logDebug)

if(KOVIRA_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KOVIRA_UNITY_BATCH_SIZE})
  # A .cpp included into a batch is no longer the main file, so GCC 12 takes the coroutine frames
  # and lambdas of its functions for types of a header that use the anonymous namespace (a false
  # -Wsubobject-linkage that a file compiled alone never shows).
  add_compile_options(-Wno-subobject-linkage)
endif()

function(kovira_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kovira_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once every target is defined.
function(kovira_give_file_local_names_in_batches)
  if(NOT KOVIRA_UNITY_BUILD)
    return()
  endif()
  set(before "#define KOVIRA_FILE_LOCAL_JOIN(a, b) a##_##b\n#define KOVIRA_FILE_LOCAL(a, b) KOVIRA_FILE_LOCAL_JOIN(a, b)\n")
  set(after "")
  foreach(name ${KOVIRA_UNITY_FILE_LOCAL_NAMES})
    string(APPEND before "#define ${name} KOVIRA_FILE_LOCAL(${name}, KOVIRA_UNITY_FILE_ID)\n")
    string(APPEND after "#undef ${name}\n")
  endforeach()
  kovira_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD_UNIQUE_ID KOVIRA_UNITY_FILE_ID
        UNITY_BUILD_CODE_BEFORE_INCLUDE "${before}"
        UNITY_BUILD_CODE_AFTER_INCLUDE "${after}")
    endif()
  endforeach()
endfunction()
