# Runs the instrumented vorara-run over the training corpus, writing fresh counts.
#   cmake -DRUN=vorara-run -DPROFILE_DIR=dir -DCORPUS=tests/diff -DSTAMP=file -P pgo_train.cmake
# The corpus is the differential cases of the areas the VM runs (CORPUS/areas): ordinary
# programs over the whole language and library, none of them a benchmark. A case's outcome does
# not matter here (some raise on purpose), only that it ran; one that hangs is stopped.
foreach(var RUN PROFILE_DIR CORPUS STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pgo_train: ${var} not given")
  endif()
endforeach()

# Counts add up across runs: old ones, from other sources, must not mix in.
file(REMOVE_RECURSE "${PROFILE_DIR}")
file(MAKE_DIRECTORY "${PROFILE_DIR}")

file(STRINGS "${CORPUS}/areas" areas REGEX "^[^#]")
set(runs 0)
foreach(area IN LISTS areas)
  file(GLOB cases "${CORPUS}/cases/${area}/*.py")
  list(SORT cases)
  foreach(case IN LISTS cases)
    get_filename_component(dir "${case}" DIRECTORY)
    execute_process(COMMAND "${RUN}" "${case}"
      WORKING_DIRECTORY "${dir}"
      INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET
      TIMEOUT 20)
    math(EXPR runs "${runs} + 1")
  endforeach()
endforeach()

file(GLOB_RECURSE counts "${PROFILE_DIR}/*.gcda")
list(LENGTH counts n)
if(runs EQUAL 0 OR n EQUAL 0)
  message(FATAL_ERROR "pgo_train: no counts written (${runs} programs run with ${RUN})")
endif()
message(STATUS "pgo_train: ${runs} programs run, counts for ${n} sources")
file(TOUCH "${STAMP}")
