# Finds the host JDK's JNI headers and Java tools. Debian has no default-java
# link, so when JAVA_HOME is unset it is derived from the real path of javac.
if(NOT DEFINED ENV{JAVA_HOME})
  find_program(LUMENO_JAVAC javac REQUIRED)
  file(REAL_PATH "${LUMENO_JAVAC}" javac_path)
  get_filename_component(jdk_bin "${javac_path}" DIRECTORY)
  get_filename_component(jdk_home "${jdk_bin}" DIRECTORY)
  set(ENV{JAVA_HOME} "${jdk_home}")
endif()
find_package(JNI REQUIRED COMPONENTS JVM)
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)
