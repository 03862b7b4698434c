# Runs one benchmark program briefly: cmake -DPROGRAM=<program> -DSCRATCH=<folder> -P RunOnce.cmake.
# The program runs in SCRATCH with SCRATCH/tmp as its temporary folder; the test fails when it
# fails or when it leaves anything behind there.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/tmp")
set(ENV{TMPDIR} "${SCRATCH}/tmp")
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
# Leaks are looked for as everywhere, less those of the libraries below (lsan-bench.supp).
set(ENV{LSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-bench.supp")
execute_process(COMMAND "${PROGRAM}" --benchmark_min_time=0.000001
                WORKING_DIRECTORY "${SCRATCH}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
file(GLOB left LIST_DIRECTORIES true "${SCRATCH}/tmp/*")
if(left)
  message(FATAL_ERROR "${PROGRAM} left behind: ${left}")
endif()
