# SPDX-License-Identifier: MIT
# tolvane-runs on Windows, under Wine: a series with the fixture, its export
# read back, and a run that fails, hangs or is killed ending the series.
#   cmake -DEMULATOR=... -DRUNS=... -DFIXTURE=... -DWORKDIR=... -P THIS
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
set(ENV{WINEDEBUG} -all)
set(ENV{TOLVANE_FIXTURE_STATE} runs-done)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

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
