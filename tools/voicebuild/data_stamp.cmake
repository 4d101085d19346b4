# The stamp of the data the voice's analysis reads: writes OUT with the
# SHA-256 of every file named after the script, and rewrites it only when
# that text changes, so what depends on OUT reruns when the data does and
# not when a file is merely touched.
# Usage: cmake -DOUT=FILE -P data_stamp.cmake FILE...
if(NOT OUT)
  message(FATAL_ERROR "data_stamp.cmake: OUT is not set")
endif()
set(text "")
set(seen_script FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 0 ${last})
  set(arg "${CMAKE_ARGV${i}}")
  if(seen_script)
    if(NOT EXISTS "${arg}")
      message(FATAL_ERROR "data_stamp.cmake: ${arg}: no such file")
    endif()
    file(SHA256 "${arg}" sum)
    string(APPEND text "${sum}  ${arg}\n")
  elseif(arg MATCHES "data_stamp\\.cmake$")
    set(seen_script TRUE)
  endif()
endforeach()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
