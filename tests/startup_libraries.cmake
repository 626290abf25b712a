# Fails when the application maps at start-up a library that only a later action uses: Qt Network
# (with Kerberos and the rest behind it) for downloads, libzip (with libcrypto) for log archives.
# Run as: cmake -DEXECUTABLE=<kovira_viewer> -P startup_libraries.cmake
execute_process(COMMAND ldd ${EXECUTABLE} OUTPUT_VARIABLE mapped RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${EXECUTABLE} failed (${status})")
endif()
foreach(library libQt6Network libzip libcrypto libgssapi_krb5 libproxy)
  if(mapped MATCHES "${library}\\.so")
    message(FATAL_ERROR "${EXECUTABLE} maps ${library} at start-up:\n${mapped}")
  endif()
endforeach()
