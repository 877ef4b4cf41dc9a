# The optimised build that users run and the packages carry gets Debian's
# usual hardening: a stack protector, checked string and memory functions,
# and relocations made read-only and bound at start.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND NOT QUORVEL_SANITIZE AND NOT QUORVEL_FUZZ)
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
