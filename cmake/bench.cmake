# The benchmarks: the real-time pace's figures, and Google Benchmark's where it is installed.
add_executable(vespera_pace bench/show_pace.cpp)
target_link_libraries(vespera_pace PRIVATE vespera_sdl vespera_virtual vespera_warnings)
# The frames' zlib level: each level's encoding time and size over the whole show.
add_executable(vespera_frames_bench bench/frames_bench.cpp)
target_link_libraries(vespera_frames_bench PRIVATE vespera_png vespera_picture vespera_virtual vespera_warnings)
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(vespera_bench bench/lines_bench.cpp bench/music_bench.cpp)
  target_link_libraries(vespera_bench PRIVATE vespera_core vespera_speaker benchmark::benchmark
                                              benchmark::benchmark_main vespera_warnings)
  # A jump's travel to each scene's start.
  add_executable(vespera_travel_bench bench/travel_bench.cpp)
  target_link_libraries(vespera_travel_bench PRIVATE vespera_driver benchmark::benchmark benchmark::benchmark_main
                                                     vespera_warnings)
endif()
