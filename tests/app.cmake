orv_add_test(app_window_test SOURCES app_window_test.cpp vcl_qt_environment.cpp LIBS orv_app)
orv_add_test(app_options_test SOURCES app_options_test.cpp LIBS orv_app)
