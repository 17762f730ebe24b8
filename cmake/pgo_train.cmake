# Runs the instrumented vorara-run over the training corpus, writing fresh counts.
#   cmake -DRUN=vorara-run -DPROFILE_DIR=dir -DCORPUS=tests/diff -DSTAMP=file
#         -DFROM_TREE=instrumented-tree -DTO_TREE=tree -P pgo_train.cmake
# The corpus is the differential cases of the areas the VM runs (CORPUS/areas): ordinary
# programs over the whole language and library, none of them a benchmark. A case's outcome does
# not matter here (some raise on purpose), only that it ran; one that hangs is stopped.
foreach(var RUN PROFILE_DIR CORPUS STAMP FROM_TREE TO_TREE)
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

# GCC names an object's counts after the object's absolute path, "/" turned into "#". The
# instrumented objects live in FROM_TREE, the ones that read the counts at the same place in
# TO_TREE: the files are renamed for them. (GCC's -fprofile-prefix-path would do it in the
# compiler, but ccache does not know it; under plain names ccache finds the counts a compile
# reads and hashes them, so that no object made with other counts comes from its cache.)
string(REPLACE "/" "#" from "${FROM_TREE}/")
string(REPLACE "/" "#" to "${TO_TREE}/")
string(LENGTH "${from}" from_length)
file(GLOB counts RELATIVE "${PROFILE_DIR}" "${PROFILE_DIR}/*.gcda")
set(n 0)
foreach(name IN LISTS counts)
  string(FIND "${name}" "${from}" at)
  if(at EQUAL 0)
    string(SUBSTRING "${name}" ${from_length} -1 rest)
    file(RENAME "${PROFILE_DIR}/${name}" "${PROFILE_DIR}/${to}${rest}")
    math(EXPR n "${n} + 1")
  endif()
endforeach()
if(runs EQUAL 0 OR n EQUAL 0)
  message(FATAL_ERROR "pgo_train: no counts written under ${PROFILE_DIR} (${runs} programs run with ${RUN})")
endif()
message(STATUS "pgo_train: ${runs} programs run, counts for ${n} sources")
file(TOUCH "${STAMP}")
