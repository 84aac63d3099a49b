# Every third-party library comes from the system (Debian packages, see scripts/setup).
find_package(Threads REQUIRED)
find_package(glm REQUIRED CONFIG)
find_package(nlohmann_json 3.11 REQUIRED CONFIG)
find_package(CLI11 REQUIRED CONFIG)
find_package(SDL2 2.26 REQUIRED CONFIG)
find_package(CURL REQUIRED)
find_package(Bullet REQUIRED)  # module mode: Debian's config file carries relative paths
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

add_library(bullet_iface INTERFACE)
target_include_directories(bullet_iface SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(bullet_iface INTERFACE ${BULLET_LIBRARIES})

if(CRUMB_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(CRUMB_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
