# C++20, strict warnings and strict Qt string handling for every Kestrune target.
add_library(kestrune_warnings INTERFACE)
target_compile_features(kestrune_warnings INTERFACE cxx_std_20)
target_compile_options(kestrune_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual
    -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations -Wundef)
target_compile_definitions(kestrune_warnings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH
    QT_NO_KEYWORDS)
if(Qt6_VERSION VERSION_GREATER_EQUAL 6.7)
    target_compile_definitions(kestrune_warnings INTERFACE QT_NO_CONTEXTLESS_CONNECT)
endif()
