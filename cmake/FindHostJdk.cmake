# Finds the host JDK's JNI headers and Java tools. Debian has no default-java
# link, so when JAVA_HOME is unset it is derived from the real path of javac.
if(NOT DEFINED ENV{JAVA_HOME})
  find_program(LUMENO_JAVAC javac REQUIRED)
  file(REAL_PATH "${LUMENO_JAVAC}" javac_path)
  get_filename_component(jdk_bin "${javac_path}" DIRECTORY)
  get_filename_component(jdk_home "${jdk_bin}" DIRECTORY)
  set(ENV{JAVA_HOME} "${jdk_home}")
endif()

if(CMAKE_CROSSCOMPILING)
  # A cross build only needs the headers; jni.h and the Linux jni_md.h are
  # the same for every Linux architecture.
  set(JNI_INCLUDE_DIRS "$ENV{JAVA_HOME}/include" "$ENV{JAVA_HOME}/include/linux")
  if(NOT EXISTS "$ENV{JAVA_HOME}/include/jni.h")
    message(FATAL_ERROR "jni.h not found under $ENV{JAVA_HOME}/include")
  endif()
else()
  find_package(JNI REQUIRED COMPONENTS JVM)
  find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
  include(UseJava)
  set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all -Werror)
endif()
