# nlohmann-json (header only) as the target tavirel_json. A Windows cross build
# takes the build machine's headers (Debian's nlohmann-json3-dev) but only
# them: the rest of the host's /usr/include must stay out of a mingw build.
# Included by every folder that needs it, defined once.
include_guard(GLOBAL)
find_package(nlohmann_json 3.2 REQUIRED)
add_library(tavirel_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  get_target_property(json_dirs nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  find_path(TAVIREL_JSON_DIR nlohmann/json.hpp PATHS ${json_dirs} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(json_only ${PROJECT_BINARY_DIR}/json_include)
  file(MAKE_DIRECTORY ${json_only})
  file(CREATE_LINK ${TAVIREL_JSON_DIR}/nlohmann ${json_only}/nlohmann SYMBOLIC)
  target_include_directories(tavirel_json SYSTEM INTERFACE ${json_only})
else()
  target_link_libraries(tavirel_json INTERFACE nlohmann_json::nlohmann_json)
endif()
