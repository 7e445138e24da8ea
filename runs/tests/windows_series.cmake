# SPDX-License-Identifier: MIT
# tolvane-runs on Windows, under Wine: a series with the fixture, its export
# read back, its progress off a console, and a run that fails, hangs or is
# killed ending the series; the hang limit ending the run's own child too; a
# second series on the export of a running one refused, and an empty export
# name.
#   cmake -DEMULATOR=... -DRUNS=... -DFIXTURE=... -DWORKDIR=... -P THIS
set(ENV{WINEDEBUG} -all)
set(ENV{TOLVANE_FIXTURE_STATE} runs-done)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

# The second series, started beside a first one that holds series.json: it
# waits for the first to be under way, and leaves what it got in a file.
if(SECOND)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 4)
  execute_process(COMMAND ${emulator} ${RUNS} --runs 1 --program ${FIXTURE}
                          --export-json series.json
                  WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  file(WRITE ${WORKDIR}/second "${status}\n${out}${err}")
  return()
endif()

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})

function(series plan expected_status)
  file(REMOVE ${WORKDIR}/runs-done)
  set(ENV{TOLVANE_FIXTURE_PLAN} ${plan})
  execute_process(COMMAND ${emulator} ${RUNS} --runs 3 --limit 5
                          --program ${FIXTURE} --export-json series.json
                  WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  message("${plan}: status ${status}\n${out}${err}")
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${plan}: status ${status}, not ${expected_status}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  file(READ ${WORKDIR}/series.json json)
  set(json "${json}" PARENT_SCOPE)
endfunction()

function(expect text in)
  string(FIND "${in}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not found: ${text}")
  endif()
endfunction()

series("4650,4600,4700" 0)
expect("median of 3 runs:  4650" "${out}")
string(FIND "${out}" "\r" overwrite)
if(NOT overwrite EQUAL -1)
  message(FATAL_ERROR "a pipe's progress overwrites its line")
endif()
string(JSON runs LENGTH "${json}" runs)
string(JSON last GET "${json}" runs 2 index)
string(JSON complete GET "${json}" complete)
if(NOT runs EQUAL 3 OR NOT last EQUAL 4700 OR NOT complete STREQUAL "ON")
  message(FATAL_ERROR "the export: ${runs} runs, the last ${last}, complete ${complete}")
endif()

foreach(fault exit1 hang kill)
  series("4650,${fault},4650" 1)
  expect("tolvane-runs: run 2 of 3 failed: " "${err}")
  if(fault STREQUAL "hang")
    expect("it was still running after 5.0 s" "${err}")
  endif()
  string(JSON runs LENGTH "${json}" runs)
  string(JSON first GET "${json}" runs 0 index)
  string(JSON complete GET "${json}" complete)
  if(NOT runs EQUAL 2 OR NOT first EQUAL 4650 OR NOT complete STREQUAL "OFF")
    message(FATAL_ERROR "${fault}: the runs before are not kept as they were")
  endif()
endforeach()

# The hang limit stops the run's own child too: it would write "survived"
# 8 s after it started.
file(REMOVE ${WORKDIR}/runs-done)
set(ENV{TOLVANE_FIXTURE_PLAN} "spawn")
execute_process(COMMAND ${emulator} ${RUNS} --runs 1 --limit 2
                        --program ${FIXTURE}
                WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
expect("it was still running after 2.0 s" "${err}")
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 9)
if(EXISTS ${WORKDIR}/survived)
  message(FATAL_ERROR "the run's own child outlived the hang limit")
endif()

file(REMOVE ${WORKDIR}/runs-done)
set(ENV{TOLVANE_FIXTURE_PLAN} "4650,hang")
execute_process(COMMAND ${emulator} ${RUNS} --runs 2 --limit 10
                        --program ${FIXTURE} --export-json series.json
                COMMAND ${CMAKE_COMMAND} -DSECOND=ON "-DEMULATOR=${EMULATOR}"
                        -DRUNS=${RUNS} -DFIXTURE=${FIXTURE}
                        -DWORKDIR=${WORKDIR} -P ${CMAKE_CURRENT_LIST_FILE}
                WORKING_DIRECTORY ${WORKDIR} RESULTS_VARIABLE statuses
                OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
file(READ ${WORKDIR}/second second)
message("two series on one export: ${statuses}\n${second}")
if(NOT statuses STREQUAL "1;0")
  message(FATAL_ERROR "the first series or the second's script: ${statuses}")
endif()
expect("2\n" "${second}")
expect("another series is exporting to it" "${second}")
file(READ ${WORKDIR}/runs-done done)
if(NOT done EQUAL 2)
  message(FATAL_ERROR "${done} runs, not the first series' 2")
endif()

execute_process(COMMAND ${emulator} ${RUNS} --program ${FIXTURE}
                        --export-json=
                WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "an empty export name: status ${status}")
endif()
expect("an empty name" "${err}")
