add_library(orv_aspi_emulated STATIC ${CMAKE_CURRENT_LIST_DIR}/Emulated.cpp)
target_link_libraries(orv_aspi_emulated PUBLIC orv_aspi PRIVATE nlohmann_json::nlohmann_json)
