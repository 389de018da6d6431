# High warning level for every target of ours; Qt's headers come in as system
# headers and stay quiet. SIGILLA_WERROR turns the warnings into errors.
option(SIGILLA_WERROR "Treat warnings as errors" OFF)

function(sigilla_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
    -Wmisleading-indentation -Wduplicated-cond -Wlogical-op -Wundef)
  if(SIGILLA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()
