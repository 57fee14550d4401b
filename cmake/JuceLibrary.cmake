# JUCE's modules, compiled once into one static library that the plug-in, the
# test runner and the benchmarks all link.
add_library(quorvex_juce STATIC)

# JUCE's optimisation flags are the modules' own (in a release build they are the
# build type's -O3 again); an instrumented module library takes the sanitizer's.
# What links the modules is compiled with the build type's flags, the same in the
# release and the address builds.
if(QVX_SANITIZE_JUCE)
    set(qvx_juce_config_flags)
else()
    set(qvx_juce_config_flags PRIVATE juce::juce_recommended_config_flags)
endif()

target_link_libraries(quorvex_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_cryptography
    ${qvx_juce_config_flags}
    PUBLIC
        PkgConfig::QVX_SYSLIBS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)

target_compile_definitions(quorvex_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_JACK=0
        JUCE_ALSA=1)

# Consumers see exactly the include paths and definitions the modules were built with.
target_include_directories(quorvex_juce INTERFACE
    $<TARGET_PROPERTY:quorvex_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorvex_juce INTERFACE
    $<TARGET_PROPERTY:quorvex_juce,COMPILE_DEFINITIONS>)

set_target_properties(quorvex_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

if(QVX_SANITIZE_JUCE)
    qvx_sanitize(quorvex_juce)
endif()
