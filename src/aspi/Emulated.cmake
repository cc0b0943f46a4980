add_library(orv_aspi_emulated STATIC ${CMAKE_CURRENT_LIST_DIR}/Emulated.cpp)
target_link_libraries(orv_aspi_emulated PUBLIC orv_aspi PRIVATE orv_sysutils nlohmann_json::nlohmann_json)
