# The optimised build that users run and the packages carry gets the
# system's usual hardening: a stack protector, checked string and memory
# functions, and on Linux relocations made read-only and bound at start.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND NOT QUORVEL_SANITIZE AND NOT QUORVEL_FUZZ)
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  if(WIN32)
    # mingw-w64's C runtime has no stack-protector or checked functions: the
    # compiler's libssp brings them (linked statically like the rest of the
    # runtime, as the flag at link time asks for it).
    add_link_options(-fstack-protector-strong)
  else()
    # ELF only: the PE linker refuses them.
    add_link_options(LINKER:-z,relro LINKER:-z,now)
  endif()
endif()

# Every Windows image may be loaded at any address and never runs code from
# its data (ASLR and DEP); a 64-bit one may be placed anywhere in the whole
# address space. The linker's defaults today, named so that they stay.
if(WIN32)
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(LINKER:--high-entropy-va)
  endif()
endif()
