# The plug-in: VST3 and Standalone.
juce_add_plugin(Quorvex
    PRODUCT_NAME "Quorvex"
    COMPANY_NAME "Halvik"
    BUNDLE_ID "com.halvik.quorvex"
    PLUGIN_MANUFACTURER_CODE HLVK
    PLUGIN_CODE QVXS
    FORMATS VST3 Standalone
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Distortion
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(Quorvex PRIVATE "${CMAKE_SOURCE_DIR}/processor/PluginEntry.cpp")
target_link_libraries(Quorvex PRIVATE quorvex_core)
target_compile_definitions(Quorvex PUBLIC JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=0 JUCE_VST3_CAN_REPLACE_VST2=0)
qvx_sanitize(Quorvex Quorvex_VST3 Quorvex_Standalone)

set(QVX_VST3_BUNDLE "${CMAKE_BINARY_DIR}/Quorvex_artefacts/${CMAKE_BUILD_TYPE}/VST3/Quorvex.vst3")
set(QVX_STANDALONE_BINARY "${CMAKE_BINARY_DIR}/Quorvex_artefacts/${CMAKE_BUILD_TYPE}/Standalone/Quorvex")
