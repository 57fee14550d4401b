// The impulse-response pillbox: layout, the three buttons' callbacks, the placeholder,
// and which file drags and drops it takes.
#include "PanelTestSupport.h"
#include "panels/IRPresetPillbox.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using QVX::IR::IRPresetPillbox;

TEST(IRPresetPillbox, LayoutStacksTheArrowsBesideTheNameButton)
{
    const struct
    {
        int w, h;
        juce::Rectangle<int> previous, next, name;
    } cases[] = {
        // Arrow height (h - 4 - 2) / 2; the name button takes the rest after a 4 px gap.
        { 200, 20, { 2, 2, 25, 7 }, { 2, 11, 25, 7 }, { 31, 2, 167, 16 } },
        { 300, 44, { 2, 2, 25, 19 }, { 2, 23, 25, 19 }, { 31, 2, 267, 40 } },
        // Taller than 44: the inner height stops at 40.
        { 300, 80, { 2, 2, 25, 19 }, { 2, 23, 25, 19 }, { 31, 2, 267, 40 } },
        // Narrower than an arrow column: no gap is left for the name.
        { 20, 20, { 2, 2, 16, 7 }, { 2, 11, 16, 7 }, { 18, 2, 0, 16 } },
        { 4, 4, { 2, 2, 0, 0 }, { 2, 4, 0, 0 }, { 2, 2, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        IRPresetPillbox pill;
        pill.setSize(c.w, c.h);
        const auto label = juce::String(c.w) + "x" + juce::String(c.h);
        EXPECT_EQ(pill.getPreviousButton().getBounds(), c.previous) << label;
        EXPECT_EQ(pill.getNextButton().getBounds(), c.next) << label;
        EXPECT_EQ(pill.getNameButton().getBounds(), c.name) << label;
    }
}

TEST(IRPresetPillbox, ButtonsReportThroughTheirCallbacksAndTheNameShowsAPlaceholder)
{
    IRPresetPillbox pill;
    EXPECT_EQ(pill.getNameButton().getText(), "No IR");
    EXPECT_EQ(pill.getNameButton().getName(), "irPillbox");
    EXPECT_EQ(pill.getPreviousButton().getTooltip(), "Previous preset");
    EXPECT_EQ(pill.getNextButton().getTooltip(), "Next preset");
    EXPECT_EQ(pill.getNameButton().getTooltip(),
              "Click to choose an impulse response. Arrows step through all factory IRs.");

    // Unset callbacks: a click does nothing.
    pill.getNameButton().triggerClick();
    widget_test::pumpMessages();

    juce::StringArray calls;
    pill.onClick = [&] { calls.add("click"); };
    pill.onPrevious = [&] { calls.add("previous"); };
    pill.onNext = [&] { calls.add("next"); };
    pill.getNextButton().triggerClick();
    pill.getPreviousButton().triggerClick();
    pill.getNameButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(calls.joinIntoString(","), "next,previous,click");

    pill.setIrName("Greenback 4x12");
    EXPECT_EQ(pill.getNameButton().getText(), "Greenback 4x12");
    pill.setIrName({});
    EXPECT_EQ(pill.getNameButton().getText(), "No IR");
    EXPECT_EQ(pill.getIrName(), "");

    // An error stands in for the name: a refresh to the same name keeps it, a new name ends it.
    pill.setIrName("Room");
    pill.showError("Could not load bad.wav");
    EXPECT_EQ(pill.getNameButton().getText(), "Could not load bad.wav");
    pill.setIrName("Room");
    EXPECT_TRUE(pill.isShowingError());
    EXPECT_EQ(pill.getNameButton().getText(), "Could not load bad.wav");
    pill.setIrName("Hall");
    EXPECT_FALSE(pill.isShowingError());
    EXPECT_EQ(pill.getNameButton().getText(), "Hall");
}

TEST(IRPresetPillbox, TakesExactlyOneWavFileAndHighlightsWhileDragging)
{
    const auto folder = test_support::createUniqueTempFolder("qvx-ir-pillbox");
    const auto wav = folder.getChildFile("cab.wav"), upper = folder.getChildFile("ROOM.WAV"),
               text = folder.getChildFile("cab.wav.txt"), wavFolder = folder.getChildFile("folder.wav");
    for (const auto& f : { wav, upper, text })
        ASSERT_TRUE(f.replaceWithText("x"));
    ASSERT_TRUE(wavFolder.createDirectory());

    IRPresetPillbox pill;
    pill.setSize(200, 30);
    juce::Array<juce::File> dropped;
    pill.onFileDropped = [&](const juce::File& f) { dropped.add(f); };

    const struct
    {
        juce::StringArray files;
        bool interested;
        bool drops;
    } cases[] = {
        { { wav.getFullPathName() }, true, true },
        { { upper.getFullPathName() }, true, true },
        { { text.getFullPathName() }, false, false },
        { { wav.getFullPathName(), upper.getFullPathName() }, false, false },
        { {}, false, false },
        // Named like a response but a folder: offered, never passed on.
        { { wavFolder.getFullPathName() }, true, false },
        // Gone by the time it is dropped.
        { { folder.getChildFile("missing.wav").getFullPathName() }, true, false },
        { { "relative/cab.wav" }, false, false },
    };
    for (const auto& c : cases)
    {
        const auto label = c.files.joinIntoString("|");
        dropped.clear();
        EXPECT_EQ(pill.isInterestedInFileDrag(c.files), c.interested) << label;
        pill.fileDragEnter(c.files, 5, 5);
        EXPECT_TRUE(pill.isDragHovering());
        // The highlight's outline runs along the left edge, left of the arrows.
        EXPECT_GT(widget_test::paintToImage(pill).getPixelAt(1, 15).getAlpha(), 0) << label;
        pill.filesDropped(c.files, 5, 5);
        EXPECT_FALSE(pill.isDragHovering());
        EXPECT_EQ(widget_test::paintToImage(pill).getPixelAt(1, 15).getAlpha(), 0) << label;
        ASSERT_EQ(dropped.size(), c.drops ? 1 : 0) << label;
        if (c.drops)
            EXPECT_EQ(dropped[0].getFullPathName(), c.files[0]);
    }

    pill.fileDragEnter({ wav.getFullPathName() }, 5, 5);
    pill.fileDragExit({ wav.getFullPathName() });
    EXPECT_FALSE(pill.isDragHovering());
    folder.deleteRecursively();
}
