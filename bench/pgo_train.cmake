# Makes the profile of the profile-guided build (VELKAN_PGO): runs the
# instrumented search bench and perft, whose counters go into PROFILE_DIR,
# checks that the files are where the profiled build looks for them, then
# writes STAMP, the header that every profiled object includes, so that those
# objects are compiled again whenever the profile is made again.
#
#   cmake -DPROFILE_DIR=DIR -DSTAMP=FILE -DSEARCH_BENCH=PROGRAM -DSEARCH_DEPTH=N
#         -DPERFT_BENCH=PROGRAM -DPERFT_DEPTH=N -P pgo_train.cmake

foreach(variable PROFILE_DIR STAMP SEARCH_BENCH SEARCH_DEPTH PERFT_BENCH PERFT_DEPTH)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "pgo_train.cmake: ${variable} is not set")
  endif()
endforeach()

# The programs add their counts to the files they find: an earlier profile
# would be counted into this one.
file(REMOVE_RECURSE ${PROFILE_DIR})
file(REMOVE ${STAMP})
file(MAKE_DIRECTORY ${PROFILE_DIR})
get_filename_component(log_dir ${STAMP} DIRECTORY)
execute_process(COMMAND ${SEARCH_BENCH} ${SEARCH_DEPTH}
  OUTPUT_FILE ${log_dir}/training_search.log COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PERFT_BENCH} ${PERFT_DEPTH}
  OUTPUT_FILE ${log_dir}/training_perft.log COMMAND_ERROR_IS_FATAL ANY)

# The counts go into a tree under PROFILE_DIR named after the objects'
# auxiliary names (pgo/units/...). The profiled build does not warn about a
# missing file (the trainers do not link some of the library's files), so a
# naming gone wrong would leave the profile unused without a word: the
# programs' own files must be there.
file(GLOB_RECURSE written RELATIVE ${PROFILE_DIR} ${PROFILE_DIR}/*.gcda)
foreach(program ${SEARCH_BENCH} ${PERFT_BENCH})
  get_filename_component(name ${program} NAME)
  string(REGEX REPLACE "_instrumented$" "" name ${name})
  if(NOT "${written}" MATCHES "/pgo/units/bench/${name}\\.cpp\\.gcda(;|$)")
    message(FATAL_ERROR "The training wrote no counts of bench/${name}.cpp into "
      "${PROFILE_DIR}/.../pgo/units/; it wrote: ${written}")
  endif()
endforeach()

file(WRITE ${STAMP} "// Written by bench/pgo_train.cmake when it made the profile in\n"
  "// ${PROFILE_DIR}: every profiled object includes this file, so it is\n"
  "// compiled again whenever the profile is made again.\n")
