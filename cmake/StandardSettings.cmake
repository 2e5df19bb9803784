# SPDX-License-Identifier: GPL-3.0-or-later
# Shared compile settings, linked PRIVATE by every target of the project.
add_library(pw_settings INTERFACE)
target_compile_options(pw_settings INTERFACE -Wall -Wextra -Wshadow -Wpedantic -Wnon-virtual-dtor
                                             -Woverloaded-virtual)
if(PW_WERROR)
  target_compile_options(pw_settings INTERFACE -Werror)
endif()
if(PW_SANITIZE AND NOT PW_SANITIZE MATCHES "^(ON|TRUE|YES|1|address|thread)$")
  message(FATAL_ERROR "PW_SANITIZE is OFF, ON, address or thread, not '${PW_SANITIZE}'")
endif()
if(PW_SANITIZE STREQUAL "thread")
  target_compile_options(pw_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pw_settings INTERFACE -fsanitize=thread)
elseif(PW_SANITIZE)
  target_compile_options(pw_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(pw_settings INTERFACE -fsanitize=address,undefined)
endif()
if(PW_FUZZ)
  target_compile_options(pw_settings INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                               -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pw_settings INTERFACE -fsanitize=address,undefined)
endif()
