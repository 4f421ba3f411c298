# Copies the program data of a build's data folder (FROM) beside the
# programs (TO), as the installer stages it: the build system's own files
# (CMakeFiles, Makefiles, *.cmake, stamps) and the settings tree, which the
# installer seeds into the registry instead, are left out. Files whose
# content is unchanged are not rewritten.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${FROM} ${FROM}/*)
foreach(rel IN LISTS files)
  if(rel MATCHES "(^|/)(CMakeFiles|[^/]*_autogen)/" OR rel MATCHES "^registry/" OR rel MATCHES "(^|/)\\.")
    continue()
  endif()
  get_filename_component(name ${rel} NAME)
  if(name MATCHES "^(Makefile|CMakeLists\\.txt|build\\.ninja)$" OR name MATCHES "\\.(cmake|ninja|stamp|o|d)$")
    continue()
  endif()
  configure_file(${FROM}/${rel} ${TO}/${rel} COPYONLY)
endforeach()
