# JUnit 5 suites run by Debian's console launcher in a real JVM that loads the
# library from the build tree; one CTest test per test class.
set(LUMENO_JUNIT_CONSOLE /usr/share/java/junit-platform-console-standalone.jar)
set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all -Werror)

# lumeno_add_junit_tests(<test jar target> JARS <jar targets> CLASSES <classes>)
function(lumeno_add_junit_tests test_jar)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "JARS;CLASSES")
  set(class_path "")
  foreach(jar IN LISTS test_jar arg_JARS)
    get_target_property(jar_file ${jar} JAR_FILE)
    list(APPEND class_path ${jar_file})
  endforeach()
  string(REPLACE ";" ":" class_path "${class_path}")
  foreach(class IN LISTS arg_CLASSES)
    string(REGEX REPLACE "^.*\\." "" test_name "${class}")
    add_test(NAME ${test_name}
      COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.awt.headless=true
        -Djava.library.path=$<TARGET_FILE_DIR:native-lib-lumeno>
        -jar ${LUMENO_JUNIT_CONSOLE}
        --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
        --class-path ${class_path} --select-class ${class}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # -Xcheck:jni reports misuse as warnings; those raised in our own native
    # methods fail the test. The JDK's font code raises some of its own.
    set_tests_properties(${test_name} PROPERTIES
      FAIL_REGULAR_EXPRESSION "WARNING in native method:[^\n]*\n[ \t]*at com\\.tovu\\.ai\\.lumeno\\.")
  endforeach()
endfunction()
