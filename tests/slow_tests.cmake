# Labels "slow" the tests that wait for real time: the batch command's runs with their real pauses
# between requests, the interrupted runs, the stalled server and the 50 MB data file. ctest reads
# this after a folder's discovered tests (the <program>_TESTS lists); `ctest -LE slow` leaves
# them out.
set(TOVANEL_SLOW_TESTS
  "^[A-Za-z]+Cli\\."
  "^CliFetch\\."
  "^OfflineDemo\\."
  "^CityRefreshCli\\."
  "^MonthlyRun\\."  # whole runs with their real pauses, killed and resumed runs
  "Sigint|Interrupt"
  "^CliUsage\\.(QuietDropsTheProgressButNotTheEnd|OptionValuesReadAlikeInEverySpelling)$"
  "^DownloadFailure\\.NamesTheCauseAndLeavesNoFile$"  # a server that stalls
  "FiftyMegabyte")

get_cmake_property(tovanel_variables VARIABLES)
foreach(variable IN LISTS tovanel_variables)
  if(NOT variable MATCHES "_TESTS$")
    continue()
  endif()
  foreach(test IN LISTS ${variable})
    foreach(pattern IN LISTS TOVANEL_SLOW_TESTS)
      if(test MATCHES "${pattern}")
        set_tests_properties("${test}" PROPERTIES LABELS slow)
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
