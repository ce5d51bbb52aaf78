# JUnit 5 suites run by Debian's console launcher in a real JVM that loads the
# library from the build tree; one CTest test per test class, labelled junit,
# each leaving an XML report that the test command counts test methods from.
find_jar(LUMENO_JUNIT_CONSOLE NAMES junit-platform-console-standalone PATHS /usr/share/java)
if(NOT LUMENO_JUNIT_CONSOLE)
  message(FATAL_ERROR "junit-platform-console-standalone.jar not found: install the junit5 package")
endif()

# lumeno_add_junit_tests(<test jar target> JARS <jar targets> CLASSES <classes>
#                        [TOLERATE_JDK_JNI_WARNINGS])
# -Xcheck:jni reports misuse as warnings the exit code does not show, so any
# such line fails the test. The JDK's font code raises some of its own when
# text is drawn; TOLERATE_JDK_JNI_WARNINGS fails only on those raised in our
# native methods.
function(lumeno_add_junit_tests test_jar)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TOLERATE_JDK_JNI_WARNINGS" "" "JARS;CLASSES")
  set(class_path "")
  foreach(jar IN LISTS test_jar arg_JARS)
    get_target_property(jar_file ${jar} JAR_FILE)
    list(APPEND class_path ${jar_file})
  endforeach()
  string(REPLACE ";" ":" class_path "${class_path}")
  if(arg_TOLERATE_JDK_JNI_WARNINGS)
    set(failure "WARNING in native method:[^\n]*\n[ \t]*at com\\.tovu\\.ai\\.lumeno\\.")
  else()
    set(failure "WARNING in native method;WARNING: JNI;FATAL ERROR in native method")
  endif()
  foreach(class IN LISTS arg_CLASSES)
    string(REGEX REPLACE "^.*\\." "" test_name "${class}")
    add_test(NAME ${test_name}
      COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.awt.headless=true
        -Djava.library.path=$<TARGET_FILE_DIR:native-lib-lumeno>
        -jar ${LUMENO_JUNIT_CONSOLE}
        --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
        --reports-dir ${CMAKE_CURRENT_BINARY_DIR}/junit-reports/${test_name}
        --class-path ${class_path} --select-class ${class}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # The label lets the test command run the JUnit suites as a stage of their own.
    set_tests_properties(${test_name} PROPERTIES FAIL_REGULAR_EXPRESSION "${failure}" LABELS junit)
  endforeach()
endfunction()
