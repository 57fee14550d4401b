# The editor's typefaces, embedded into quorvex_core. scripts/setup fetches them
# from npm into .cache/fonts/; nothing of them is committed.
set(QVX_FONT_DIR "${CMAKE_SOURCE_DIR}/.cache/fonts")
set(QVX_FONT_FILES
    Inter-Regular.ttf Inter-Medium.ttf Inter-SemiBold.ttf Inter-Bold.ttf
    Nunito-Regular.ttf Nunito-Medium.ttf Nunito-SemiBold.ttf Nunito-Bold.ttf
    SpaceMono-Regular.ttf SpaceMono-Bold.ttf)

set(QVX_FONT_PATHS)
foreach(font IN LISTS QVX_FONT_FILES)
    if(NOT EXISTS "${QVX_FONT_DIR}/${font}")
        message(FATAL_ERROR "Font ${font} is missing from ${QVX_FONT_DIR}: run scripts/setup first.")
    endif()
    list(APPEND QVX_FONT_PATHS "${QVX_FONT_DIR}/${font}")
endforeach()

# juceaide names each resource after its file: BinaryData::InterRegular_ttf, ...
juce_add_binary_data(quorvex_fonts
    HEADER_NAME QuorvexFonts.h
    NAMESPACE BinaryData
    SOURCES ${QVX_FONT_PATHS})
set_target_properties(quorvex_fonts PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
