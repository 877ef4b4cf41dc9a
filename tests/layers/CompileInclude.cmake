# Compiles one #include with a layer's include directories and checks the
# outcome:
#   cmake -DCOMPILER=<c++> -DINCLUDES=<dir|dir|...> -DHEADER=<layer/File.h>
#         -DEXPECT=<refused|accepted> -DPROBE=<file.cpp> -P CompileInclude.cmake
# "refused" passes only when the compiler cannot find that very header, so a
# file that fails for any other reason does not count as refused.
string(REPLACE "|" ";" include_dirs "${INCLUDES}")
set(flags -std=c++20 -fsyntax-only)
foreach(dir ${include_dirs})
  list(APPEND flags -I${dir})
endforeach()
file(WRITE ${PROBE} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} ${flags} ${PROBE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

string(REGEX REPLACE "([.+*?^$()[\\]])" "\\\\\\1" header_pattern "${HEADER}")
if(EXPECT STREQUAL "refused")
  if(result EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiled, but this layer may not use it")
  elseif(NOT output MATCHES "${header_pattern}.*(No such file or directory|file not found)")
    message(FATAL_ERROR "${HEADER} failed for another reason than not being found:\n${output}")
  endif()
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER} did not compile, but this layer may use it:\n${output}")
endif()
