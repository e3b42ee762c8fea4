# Runs cmake/check_layers.cmake over a small tree of its own, made in the
# temporary folder and removed again: first with only includes that are
# allowed (the check passes), then with a breach of each rule added (the
# check fails and names every breach by file and line, and nothing else).
#   cmake -DCHECK=<check_layers.cmake> -P check_layers_probe.cmake
cmake_minimum_required(VERSION 3.16)

# Each row: FILE|LINE. Every probe file holds its line third, after a
# comment and an allowed include, so the line number named must be 3.
set(allowed
  "src/platform/qt/probe_ok.cpp|#include \"platform/qt/qt_window.h\""
  "src/platform/qt/probe_ok.h|#include \"common/window_queue.h\""
  "src/platform/qt/probe_toolkit.cpp|#include <QtWidgets/QWidget>"
  "src/platform/qt/probe_layout.cpp|#include \"platform/service_panel_layout.h\""
  "src/platform/posix/probe_ok.cpp|#include \"platform/posix/system_error.h\""
  "src/platform/posix/probe_system.cpp|#include <linux/serial.h>"
  "src/platform/win32/probe_ok.cpp|#include <windows.h>"
  "src/platform/win32/probe_ok.rc|#include \"resource_ids.h\""
  "src/platform/win32/probe_shared.cpp|#include \"platform/ids.h\""
  "src/app/probe_ok.cpp|#include \"guide/guide.h\""
  "src/link/probe_ok.cpp|#include \"model/event_log.h\""
)
set(breaches
  # the back ends
  "src/platform/qt/probe_shell.cpp|#include \"app/shell.h\""
  "src/platform/qt/probe_readout.h|#include \"sim/sim_readout.h\""
  "src/platform/qt/probe_program.cpp|#include \"qt_program/readout_window.h\""
  "src/platform/qt/probe_posix.cpp|#include \"platform/posix/posix_ports.h\""
  "src/platform/posix/probe_services.cpp|#include \"services/front_end_services.h\""
  "src/platform/posix/probe_cli.cpp|#include <cli/cli_options.h>"
  "src/platform/win32/probe_qt.cpp|#include \"platform/qt/qt_window.h\""
  "src/platform/win32/probe_climb.cpp|#include \"../../guide/guide.h\""
  "src/platform/win32/probe_model.h|#  include \"model/event_log.h\""
  "src/platform/win32/deeper/probe_link.cpp|#include \"link/frame.h\""
  # the core
  "src/link/probe_up.cpp|#include \"guide/guide.h\""
  "src/serial/probe_os.cpp|#include <termios.h>"
  "src/model/probe_sim.cpp|#include \"sim/sim_readout.h\""
  "src/app/probe_errno.cpp|    if (errno == EINTR) {}"
)

if(NOT CHECK)
  message(FATAL_ERROR "check_layers_probe.cmake: give -DCHECK=<check_layers.cmake>")
endif()
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 12 suffix)
set(root "${tmp}/orlant-layers-probe-${suffix}")

function(write_probes rows)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 file)
    list(GET fields 1 line)
    file(WRITE "${root}/${file}" "// probe\n#include \"platform/window.h\"\n${line}\n")
  endforeach()
endfunction()

function(run_check out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(problems "")

write_probes("${allowed}")
run_check(result output)
if(NOT result EQUAL 0)
  list(APPEND problems "the check failed a tree of allowed includes:\n${output}")
endif()

write_probes("${breaches}")
# The same breach twice, and quoted in a comment before: each is named by
# its own line.
file(WRITE "${root}/src/platform/qt/probe_twice.cpp"
  "// Was: #include \"app/shell.h\"\n#include \"platform/window.h\"\n#include \"app/shell.h\"\n"
  "#include \"platform/timing.h\"\n#include \"app/shell.h\"\n")
list(APPEND breaches
  "src/platform/qt/probe_twice.cpp|#include \"app/shell.h\"|3"
  "src/platform/qt/probe_twice.cpp|#include \"app/shell.h\"|5")
run_check(result output)
if(result EQUAL 0)
  list(APPEND problems "the check passed a tree with breaches:\n${output}")
endif()
foreach(row IN LISTS breaches)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  set(number 3)
  list(LENGTH fields count)
  if(count GREATER 2)
    list(GET fields 2 number)
  endif()
  string(FIND "${output}" "${file}:${number}: ${line}" at)
  if(at EQUAL -1)
    list(APPEND problems "not named: ${file}:${number}: ${line}")
  endif()
endforeach()
string(FIND "${output}" "src/platform/qt/probe_shell.cpp:3: #include \"app/shell.h\" (a back end includes only platform/*.h, platform/qt/ and common/)" at)
if(at EQUAL -1)
  list(APPEND problems "the back end's rule is not given with its breach")
endif()
if(output MATCHES "probe_[a-z]+\\.[a-z]+:[12]: " OR output MATCHES "probe_(ok|toolkit|layout|system|shared)\\.")
  list(APPEND problems "an allowed line was named:\n${output}")
endif()

file(REMOVE_RECURSE "${root}")
if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "the layers check finds every breach and passes what is allowed")
