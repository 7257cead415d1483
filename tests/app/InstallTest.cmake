# Installs the build into a fresh temporary prefix and checks what a user gets:
#  - both programs in bin/;
#  - the program folder share/kivdex: every file of data/program as it stands
#    (device lists, help, pictures, vector libraries), usb-ids.conf, the udev
#    rule, BLib and BLib2 empty, the stand-in bitstreams in simulator/ only;
#  - both installed programs, started with --check-startup against the
#    simulated programmer without a display and without a Qt platform named
#    (as on a server or over SSH), find that program folder (not the build
#    tree's), load the stand-ins from it and print only the check's own lines.
# cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -P InstallTest.cmake
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

string(RANDOM LENGTH 8 tag)
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp /tmp)
endif()
set(PREFIX "${tmp}/kivdex-install-${tag}")
file(REMOVE_RECURSE "${PREFIX}")
unset(ENV{DESTDIR})
# The default component only: the opt-in rule for /etc/udev/rules.d needs root.
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" --component Unspecified
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc)
  fail("cmake --install failed: ${err}")
endif()

set(app "${PREFIX}/share/kivdex")
foreach(program kivdex kivdex-en)
  if(NOT EXISTS "${PREFIX}/bin/${program}" OR IS_DIRECTORY "${PREFIX}/bin/${program}")
    fail("bin/${program} not installed")
  endif()
endforeach()

# Every file of the program folder data, byte for byte.
file(GLOB_RECURSE data RELATIVE "${SOURCE_DIR}/data/program" "${SOURCE_DIR}/data/program/*")
foreach(f ${data})
  if(NOT EXISTS "${app}/${f}")
    fail("share/kivdex/${f} not installed")
  endif()
  file(SHA256 "${SOURCE_DIR}/data/program/${f}" want)
  file(SHA256 "${app}/${f}" got)
  if(NOT want STREQUAL got)
    fail("share/kivdex/${f} differs from data/program/${f}")
  endif()
endforeach()
# Named here as well, so that a file left out of data/program is seen: every
# device list, and the help files when the source has them.
foreach(f device310.lst device4150.lst device4160.lst device4170.lst device4580.lst device4590.lst)
  if(NOT EXISTS "${app}/${f}")
    fail("device list ${f} not installed")
  endif()
endforeach()
file(GLOB help RELATIVE "${SOURCE_DIR}/data/program" "${SOURCE_DIR}/data/program/KIVDEXHLP*"
     "${SOURCE_DIR}/data/program/Config.*")
foreach(f ${help})
  if(NOT EXISTS "${app}/${f}")
    fail("help file ${f} not installed")
  endif()
endforeach()
foreach(f usb-ids.conf udev/60-kivdex.rules simulator/testpin.bit simulator/kiv4130.bit)
  if(NOT EXISTS "${app}/${f}")
    fail("share/kivdex/${f} not installed")
  endif()
endforeach()
foreach(d BLib BLib2)
  if(NOT IS_DIRECTORY "${app}/${d}")
    fail("share/kivdex/${d} missing")
  endif()
  file(GLOB inside "${app}/${d}/*")
  if(inside)
    fail("share/kivdex/${d} is not empty: ${inside}")
  endif()
endforeach()

# Started from bin/, with no KIVDEX_HOME and a current directory elsewhere;
# ARGN: the bitstream the connection must have loaded (the newer models
# remember it).
function(check_startup program model)
  file(MAKE_DIRECTORY "${PREFIX}/home")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=KIVDEX_HOME --unset=KIVDEX_USB_IDS
            --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            KIVDEX_SIMULATE=${model} HOME=${PREFIX}/home
            XDG_CONFIG_HOME=${PREFIX}/home/config XDG_DATA_HOME=${PREFIX}/home/data
            "${PREFIX}/bin/${program}" --check-startup
    WORKING_DIRECTORY "${PREFIX}/home"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(said "${program} (model ${model}) said:\n${out}\n${err}")
  if(NOT rc EQUAL 0)
    fail("${program} --check-startup ended with ${rc}; ${said}")
  endif()
  string(FIND "${out}" "program folder: ${app}/\n" at)
  if(at EQUAL -1)
    fail("${program} did not find its installed program folder ${app}/; ${said}")
  endif()
  string(FIND "${out}" "bitstream folder: ${app}/simulator/\n" at)
  if(at EQUAL -1)
    fail("${program} does not read the stand-ins from ${app}/simulator/; ${said}")
  endif()
  if(ARGN)
    string(FIND "${out}" "last bitstream: ${app}/simulator/${ARGN}\n" at)
    if(at EQUAL -1)
      fail("${program} did not load ${app}/simulator/${ARGN}; ${said}")
    endif()
  endif()
  string(FIND "${out}${err}" "${BUILD_DIR}" at)
  if(NOT at EQUAL -1)
    fail("${program} used the build tree; ${said}")
  endif()
  string(FIND "${err}" "缺" at)
  if(NOT at EQUAL -1)
    fail("${program} missed a file; ${said}")
  endif()
  # Only the check's own lines: nothing on the error output of a check that
  # found its programmer (no warnings of Qt's window-less platform), and
  # nothing else on the standard output.
  if(NOT err STREQUAL "")
    fail("${program} printed on the error output; ${said}")
  endif()
  string(REGEX REPLACE "\n$" "" lines "${out}")
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(program folder|programmer|bitstream folder|last bitstream): ")
      fail("${program} printed a line not its own: \"${line}\"; ${said}")
    endif()
  endforeach()
endfunction()
check_startup(kivdex 4590 testpin.bit)
check_startup(kivdex-en 4150)

file(REMOVE_RECURSE "${PREFIX}")
