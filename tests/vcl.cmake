orv_add_test(vcl_controls_test SOURCES vcl_controls_test.cpp vcl_qt_environment.cpp LIBS orv_vcl)
