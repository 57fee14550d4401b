# Everything of the plug-in except its entry point, as one static library that
# the plug-in, the tests and the benchmarks share. New source files are picked
# up from the layout's folders.
set(QVX_SOURCE_DIRS
    platform engine pipeline editing processor presets widgets
    curve_editor panels editor browser community)

set(QVX_CORE_SOURCES)
foreach(dir IN LISTS QVX_SOURCE_DIRS)
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/${dir}/*.cpp"
        "${CMAKE_SOURCE_DIR}/${dir}/*.h")
    list(APPEND QVX_CORE_SOURCES ${dir_sources})
endforeach()

# The plug-in's entry point belongs to the plug-in target alone.
list(FILTER QVX_CORE_SOURCES EXCLUDE REGEX "/processor/PluginEntry\\.cpp$")
# exprtk is slow to compile: it lives in one translation unit that gets its own flags.
set(QVX_EXPRTK_SOURCES ${QVX_CORE_SOURCES})
list(FILTER QVX_EXPRTK_SOURCES INCLUDE REGEX "Exprtk[A-Za-z]*\\.cpp$")

add_library(quorvex_core STATIC ${QVX_CORE_SOURCES})
target_include_directories(quorvex_core PUBLIC "${CMAKE_SOURCE_DIR}")
# The typefaces' header is for one source file: they are linked, not included, by
# what links the core, so the test files' compile commands name no build folder.
target_link_libraries(quorvex_core PUBLIC quorvex_juce PkgConfig::XXHASH PRIVATE quorvex_fonts)
target_include_directories(quorvex_core SYSTEM PRIVATE /usr/include/mrpt/expr/include)
target_compile_options(quorvex_core PRIVATE -Wall -Wextra -Wno-unused-parameter)
qvx_sanitize(quorvex_core)
if(QVX_EXPRTK_SOURCES)
    set(qvx_exprtk_options -w -O1)
    # The parser is third-party code, and with a sanitizer it compiles about five
    # times slower than without: sanitized builds leave it uninstrumented, as the
    # address build does JUCE's modules (it shares no state between threads).
    if(QVX_SANITIZE)
        list(APPEND qvx_exprtk_options -fno-sanitize=all)
    endif()
    set_source_files_properties(${QVX_EXPRTK_SOURCES} PROPERTIES COMPILE_OPTIONS "${qvx_exprtk_options}")
endif()
# Only the fallback typeface talks to fontconfig and FreeType: their headers
# reach that one file, so the other files' compile commands stay as they were.
target_link_libraries(quorvex_core PUBLIC ${QVX_TYPEFACES_LINK_LIBRARIES})
set_source_files_properties("${CMAKE_SOURCE_DIR}/widgets/FallbackTypeface.cpp" PROPERTIES
    INCLUDE_DIRECTORIES "${QVX_TYPEFACES_INCLUDE_DIRS}")
# The version text reaches one source file only, so a version bump recompiles just that.
set_source_files_properties("${CMAKE_SOURCE_DIR}/editor/ProductVersion.cpp" PROPERTIES
    COMPILE_DEFINITIONS "QVX_PRODUCT_VERSION=\"${PROJECT_VERSION}\"")
set_target_properties(quorvex_core PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)
qvx_unity(16 quorvex_core)
